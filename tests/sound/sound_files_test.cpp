// The converter on files that common tools wrote at build time (sox, oggenc,
// lame, ffmpeg): their decodes against sox's own, the sizes the converter
// reports, MP3 files with tags, junk and damage, gapless MP3 and MP3 in WAV.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/sound/converter_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
std::string SoundFile(const char* name) { return std::string(SOUND_FILES_DIR) + "/" + name; }

SoundBytes Id3v2Tag(const uint8_t size[4], size_t bodyBytes) {
    SoundBytes tag = {'I', 'D', '3', 3, 0, 0, size[0], size[1], size[2], size[3]};
    // The body is full of bytes that look like frame syncs: a scan that starts inside it goes wrong.
    for (size_t i = 0; i < bodyBytes; ++i) tag.push_back(i & 1 ? 0xFB : 0xFF);
    return tag;
}
}  // namespace

// ADPCM, A-law, µ-law, 24-bit and floating-point PCM as sox writes them decode to what sox decodes them to
// (sox rounds deep samples where the converter keeps their top 16 bits: one step apart at most).
TEST(SoundFiles, CompressedWavMatchesTheReferenceDecode) {
    for (const char* name : {"ima", "ms", "ima22", "ms22", "alaw", "ulaw", "deep24", "float"}) {
        const int tolerance = std::string(name) == "deep24" || std::string(name) == "float" ? 1 : 0;
        OpenedConverter compressed(ReadSoundFile(SoundFile((std::string(name) + ".wav").c_str())));
        OpenedConverter reference(ReadSoundFile(SoundFile((std::string(name) + ".ref.wav").c_str())));
        ASSERT_EQ(compressed.result, 0) << name;
        ASSERT_EQ(reference.result, 0) << name;
        EXPECT_EQ(compressed.converter.method, SOUND_METHOD_ACM) << name;
        std::vector<int16_t> ours = compressed.WholeSamples();
        std::vector<int16_t> theirs = reference.WholeSamples();
        ASSERT_EQ(ours.size(), theirs.size()) << name;
        size_t differing = 0;
        for (size_t i = 0; i < ours.size(); ++i) differing += std::abs(ours[i] - theirs[i]) > tolerance;
        EXPECT_EQ(differing, 0u) << name;
    }
}

TEST(SoundFiles, VorbisSizesAreExactWhenTheStreamSeeks) {
    OpenedConverter opened(ReadSoundFile(SoundFile("v100000.ogg")));
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.converter.method, SOUND_METHOD_VORBIS);
    EXPECT_EQ(opened.converter.pcmFormat.nChannels, 2);
    EXPECT_EQ(opened.converter.pcmFormat.nBlockAlign, 4);
    EXPECT_EQ(opened.converter.dataSize, 400000);
    EXPECT_EQ(GetSoundConverterSize(&opened.converter), 400000);
    std::vector<int16_t> samples = opened.WholeSamples();
    EXPECT_EQ(samples.size(), 200000u);
    // Seeking lands where the whole decode has the sample.
    SeekSoundConverter(&opened.converter, 54321);
    int16_t read[4];
    ASSERT_EQ(ReadSoundConverter(&opened.converter, read, sizeof(read)), 8);
    EXPECT_EQ(memcmp(read, &samples[54321 * 2], sizeof(read)), 0);
}

TEST(SoundFiles, VorbisWithBadChecksumsIsRefusedOrPlaysWhatItCan) {
    SoundBytes file = ReadSoundFile(SoundFile("tone.ogg"));
    ASSERT_GT(file.size(), 4000u);
    SoundBytes firstPage = file;
    firstPage[22] ^= 0xFF;  // the first page's checksum
    // Not Vorbis any more; the MP3 reader, last in line, may still find frame syncs in it.
    OpenedConverter refused(firstPage);
    EXPECT_TRUE(refused.result != 0 || refused.converter.method != SOUND_METHOD_VORBIS);
    SoundBytes laterPage = file;
    for (size_t i = file.size() * 3 / 4; i < file.size() * 3 / 4 + 64; ++i) laterPage[i] ^= 0x5A;
    OpenedConverter damaged(laterPage);
    ASSERT_EQ(damaged.result, 0);
    // libvorbisfile decides how much of a damaged file it plays; never more than the file had.
    std::vector<int16_t> samples = damaged.WholeSamples();
    EXPECT_LE(samples.size(), 2u * 88200);
}

TEST(SoundFiles, Mp3FramesAreCountedBetweenTheTags) {
    SoundBytes plain = ReadSoundFile(SoundFile("tone.mp3"));
    OpenedConverter reference(plain);
    ASSERT_EQ(reference.result, 0);
    const int samples = reference.converter.acm.totalSamples;
    EXPECT_EQ(samples, 88200);  // the encoder's info frame, delay and padding left out
    EXPECT_EQ(GetSoundConverterSize(&reference.converter), samples * 4);
    EXPECT_EQ(static_cast<int>(reference.WholeSamples().size()), samples * 2);

    // An ID3v2 tag of syncsafe size 0x00 0x00 0x02 0x01 (257 bytes) puts the first frame (the info frame) at 267.
    const uint8_t size257[4] = {0x00, 0x00, 0x02, 0x01};
    SoundBytes tagged = Id3v2Tag(size257, 257);
    tagged.insert(tagged.end(), plain.begin(), plain.end());
    // A trailing ID3v1 block full of sync-like bytes is not audio.
    SoundBytes trailer = {'T', 'A', 'G'};
    for (int i = 0; i < 125; ++i) trailer.push_back(i & 1 ? 0xFB : 0xFF);
    tagged.insert(tagged.end(), trailer.begin(), trailer.end());
    OpenedConverter opened(tagged);
    ASSERT_EQ(opened.result, 0);
    EXPECT_EQ(opened.converter.dataOffset, 267 + reference.converter.dataOffset);
    EXPECT_EQ(opened.converter.acm.totalSamples, samples);

    // Junk between frames is skipped: the same frames, the same samples. The junk goes in right after the
    // tenth frame (128 kbit/s at 44.1 kHz: 417 bytes, one more with the padding bit), not inside one.
    size_t afterTenthFrame = 0;
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_LT(afterTenthFrame + 2, plain.size());
        ASSERT_EQ(plain[afterTenthFrame], 0xFF);
        afterTenthFrame += 417 + ((plain[afterTenthFrame + 2] >> 1) & 1);
    }
    SoundBytes junk = plain;
    junk.insert(junk.begin() + afterTenthFrame, {0x00, 0x12, 0xFF, 0x00, 0x34});
    OpenedConverter skipped(junk);
    ASSERT_EQ(skipped.result, 0);
    EXPECT_LE(skipped.converter.acm.totalSamples, samples);
    EXPECT_GE(skipped.converter.acm.totalSamples, samples - 2 * 1152);

    // A lone header-like pair of bytes in other data is no MP3: the first frame must have a follower.
    SoundBytes lone(1000, 0x11);
    SoundBytes header = MpegFrameHeader(1, 3, 9, 0, 0, false);
    lone.insert(lone.begin() + 300, header.begin(), header.end());
    EXPECT_NE(OpenedConverter(lone).result, 0);

    // A tag that claims more than the file holds leaves no audio.
    const uint8_t huge[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    SoundBytes pastEnd = Id3v2Tag(huge, 16);
    pastEnd.insert(pastEnd.end(), plain.begin(), plain.end());
    EXPECT_NE(OpenedConverter(pastEnd).result, 0);

    // A file cut inside its last frame plays the whole frames before it: its length is what they decode to
    // (the padding the tag gives belongs to the frames lost).
    SoundBytes cut(plain.begin(), plain.end() - 100);
    OpenedConverter shortened(cut);
    ASSERT_EQ(shortened.result, 0);
    const int cutSamples = shortened.converter.acm.totalSamples;
    EXPECT_LT(cutSamples, samples);
    EXPECT_GT(cutSamples, samples - 2 * 1152);
    EXPECT_EQ(static_cast<int>(shortened.WholeSamples().size()), cutSamples * 2);
}

namespace {
// Mean square of a - b over mean square of b, b's frames from `from` on, compared with a's from 0.
double RelativeError(const std::vector<int16_t>& a, const std::vector<int16_t>& b, size_t from, size_t count) {
    double error = 0, energy = 0;
    for (size_t i = 0; i < count && i < a.size() && from + i < b.size(); ++i) {
        double difference = static_cast<double>(a[i]) - b[from + i];
        error += difference * difference;
        energy += static_cast<double>(b[from + i]) * b[from + i];
    }
    return energy > 0 ? error / energy : 1.0;
}
}  // namespace

// lame's files: the info frame is left out, the encoder's delay and padding are trimmed, so the PCM is the
// encoded sound sample for sample, from its first sample (a loop has no gap).
TEST(SoundFiles, Mp3FromLameIsGapless) {
    struct Case {
        const char* mp3;
        const char* source;
        int samples;
    };
    const Case cases[] = {{"tone.mp3", "tone.wav", 88200}, {"mono22.mp3", "tone22.wav", 44100}};
    for (const Case& c : cases) {
        OpenedConverter mp3(ReadSoundFile(SoundFile(c.mp3)));
        OpenedConverter source(ReadSoundFile(SoundFile(c.source)));
        ASSERT_EQ(mp3.result, 0) << c.mp3;
        ASSERT_EQ(source.result, 0) << c.source;
        EXPECT_EQ(mp3.converter.acm.totalSamples, c.samples) << c.mp3;
        std::vector<int16_t> decoded = mp3.WholeSamples();
        std::vector<int16_t> original = source.WholeSamples();
        const size_t channels = mp3.converter.pcmFormat.nChannels;
        ASSERT_EQ(decoded.size(), c.samples * channels) << c.mp3;
        ASSERT_EQ(original.size(), decoded.size()) << c.mp3;
        // The first 10 ms (silence before) and the whole sound follow the source.
        const size_t tenMs = mp3.converter.pcmFormat.nSamplesPerSec / 100 * channels;
        EXPECT_LT(RelativeError(decoded, original, 0, tenMs), 0.05) << c.mp3;
        EXPECT_LT(RelativeError(decoded, original, 0, decoded.size()), 0.05) << c.mp3;
    }
}

TEST(SoundFiles, Mpeg2MonoAndId3TaggedFilesDecode) {
    OpenedConverter mono(ReadSoundFile(SoundFile("mono22.mp3")));
    ASSERT_EQ(mono.result, 0);
    EXPECT_EQ(mono.converter.pcmFormat.nChannels, 1);
    EXPECT_EQ(mono.converter.pcmFormat.nSamplesPerSec, 22050u);
    std::vector<int16_t> samples = mono.WholeSamples();
    EXPECT_EQ(static_cast<int>(samples.size()), mono.converter.acm.totalSamples);
    int peak = 0;
    for (int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    EXPECT_GT(peak, 10000);  // a -6 dB tone
    OpenedConverter tagged(ReadSoundFile(SoundFile("tagged.mp3")));
    ASSERT_EQ(tagged.result, 0);
    EXPECT_GT(tagged.converter.dataOffset, 10);
}

namespace {
// A RIFF file's chunks in order (no checks beyond the bytes present: the files come from ffmpeg).
std::vector<WavChunk> RiffChunks(const SoundBytes& file) {
    std::vector<WavChunk> chunks;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size =
            file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | static_cast<uint32_t>(file[at + 7]) << 24;
        size_t end = std::min(file.size(), at + 8 + size);
        chunks.push_back({std::string(file.begin() + at, file.begin() + at + 4),
                          SoundBytes(file.begin() + at + 8, file.begin() + end)});
        at = end + (size & 1);
    }
    return chunks;
}
}  // namespace

// ffmpeg writes MPEG Layer III in WAV with a block size of 1,152 while its frames are 417 bytes: the frames are
// counted, the decoder's estimate is an upper bound, and a conversion goes on past an estimate that falls short.
TEST(SoundFiles, Mp3InsideWavAsFfmpegWritesIt) {
    SoundBytes file = ReadSoundFile(SoundFile("mp3.wav"));
    OpenedConverter opened(file);
    ASSERT_EQ(opened.result, 0);
    ASSERT_EQ(opened.converter.method, SOUND_METHOD_ACM);
    ASSERT_EQ(opened.converter.acm.sourceFormat->wFormatTag, WAVE_FORMAT_MPEGLAYER3);
    EXPECT_EQ(reinterpret_cast<const MPEGLAYER3WAVEFORMAT*>(opened.converter.acm.sourceFormat)->nBlockSize, 1152);
    const int samples = opened.converter.acm.totalSamples;
    EXPECT_EQ(samples % 1152, 0);  // no encoder tag: whole frames
    EXPECT_GE(samples, 134064);    // 3.04 seconds went in
    EXPECT_LE(samples, 134064 + 3 * 1152);
    EXPECT_EQ(GetSoundConverterSize(&opened.converter), samples * 4);
    uint32_t estimate = 0;
    ASSERT_EQ(acmStreamSize(opened.converter.acm.working, static_cast<uint32_t>(opened.converter.acm.sourceSize),
                            &estimate, ACM_STREAMSIZEF_SOURCE),
              MMSYSERR_NOERROR);
    EXPECT_GE(estimate, static_cast<uint32_t>(samples) * 4);
    EXPECT_EQ(static_cast<int>(opened.WholeSamples().size()), samples * 2);

    // The same frames with a byte after the first (so they are not counted) and a bit rate stated four times
    // too high (so the estimate is a quarter of the PCM): the whole sound still comes out.
    std::vector<WavChunk> chunks = RiffChunks(file);
    for (WavChunk& chunk : chunks) {
        if (chunk.id == "fmt ") {
            uint32_t stated = chunk.data[8] | chunk.data[9] << 8 | chunk.data[10] << 16;
            for (int i = 0; i < 4; ++i) chunk.data[8 + i] = static_cast<uint8_t>((stated * 4) >> (8 * i));
        }
        if (chunk.id == "data") chunk.data.insert(chunk.data.begin() + 417, 0x00);
    }
    OpenedConverter uncounted(MakeRiffWave(chunks));
    ASSERT_EQ(uncounted.result, 0);
    EXPECT_EQ(uncounted.converter.acm.totalSamples, -1);
    EXPECT_LT(GetSoundConverterSize(&uncounted.converter), samples * 2);
    EXPECT_EQ(static_cast<int>(uncounted.WholeSamples().size()), samples * 2);
}
}  // namespace zb
