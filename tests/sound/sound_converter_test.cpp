// The converter over fixtures made here: the WAV chunk walk, reading and
// seeking, the ADPCM and G.711 decoders, MPEG headers and the MP3 scan.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/codec/mpeg_audio_header.h"
#include "tests/sound/converter_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
// The block align and byte rate follow from the arguments: two channels of 16 bits give 4 bytes a
// frame and 176,400 bytes a second. withCbSize chooses between the 16-byte record and the 18-byte
// one that ends in cbSize.
SoundBytes PcmFormat(int channels, int bits, bool withCbSize) {
    int align = channels * bits / 8;
    return MakeFormatRecord(1, static_cast<uint16_t>(channels), 44100, 44100u * align, static_cast<uint16_t>(align),
                            static_cast<uint16_t>(bits), withCbSize);
}

// Compares only the length both vectors share, so a missing tail does not show here. Callers check
// the sizes first. The subtraction is done in int, so opposite extremes do not overflow.
int MaxDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}
}  // namespace

TEST(WavReaders, ChunkLayouts) {
    // 100 stereo frames of 4 bytes make the 400 bytes that the intact cases expect.
    const SoundBytes data = SamplesAsBytes(CountingSamples(2, 100));
    SoundBytes oddChunk = {1, 2, 3};
    SoundBytes shortFormat = PcmFormat(2, 16, false);
    // Byte 14 is the low byte of the bit count, 16 here, so clearing it makes the field 0. A block
    // align of 4 over two channels still gives 16 bits.
    shortFormat[14] = 0;  // wBitsPerSample left unset: it comes from the block align
    SoundBytes truncated = MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"data", data}});
    // The chunk header still claims 400 bytes, but only 360 are left, and the size reported must
    // be what the file really holds.
    truncated.resize(truncated.size() - 40);
    SoundBytes sizePastEnd = MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"data", data}});
    // The RIFF header takes 12 bytes and the fmt chunk 24, so the data chunk starts at 36 and its
    // size field at 40. Setting bytes 0 and 2 turns 400 into 0x1001FF, or 1,049,087.
    sizePastEnd[40] = 0xFF;  // the data chunk's size byte 0: claims more than the file holds
    sizePastEnd[42] = 0x10;
    SoundBytes midSample = MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"data", data}});
    // The 359 bytes left are rounded down to 89 whole frames, or 356 bytes, so that no read ends
    // inside a frame.
    midSample.resize(midSample.size() - 41);  // 359 bytes left: three bytes into the 90th frame
    struct Case {
        const char* name;
        SoundBytes file;
        bool accepted;
        int dataBytes;
    };
    // The fmt chunk must come first, and chunks between it and the data are passed over. A chunk
    // of odd size is followed by a pad byte, so the 3-byte one takes up 4; a walk that forgot the
    // pad would miss the data chunk's header.
    const Case cases[] = {
        {"16-byte fmt", MakeRiffWave({{"fmt ", shortFormat}, {"data", data}}), true, 400},
        {"18-byte fmt", MakeRiffWave({{"fmt ", PcmFormat(2, 16, true)}, {"data", data}}), true, 400},
        {"LIST before data",
         MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"LIST", SoundBytes(10, 'x')}, {"data", data}}), true, 400},
        {"odd chunk with pad", MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"junk", oddChunk}, {"data", data}}),
         true, 400},
        {"chunk before fmt",
         MakeRiffWave({{"LIST", SoundBytes(4, 'x')}, {"fmt ", PcmFormat(2, 16, false)}, {"data", data}}), false, 0},
        {"no data chunk", MakeRiffWave({{"fmt ", PcmFormat(2, 16, false)}, {"LIST", SoundBytes(8, 'x')}}), false, 0},
        {"fmt of 14 bytes", MakeRiffWave({{"fmt ", SoundBytes(14, 1)}, {"data", data}}), false, 0},
        {"not RIFF", SoundBytes(64, 'R'), false, 0},
        {"data cut short", truncated, true, 360},
        {"data size past the end", sizePastEnd, true, 400},
        {"data cut inside a sample", midSample, true, 356},
    };
    for (const Case& c : cases) {
        OpenedConverter opened(c.file);
        EXPECT_EQ(opened.result == 0, c.accepted) << c.name;
        // A refused file gives no converter to look into, so the checks below apply to accepted
        // files only.
        if (opened.result != 0) continue;
        EXPECT_EQ(opened.converter.method, SOUND_METHOD_PCM) << c.name;
        EXPECT_EQ(opened.converter.pcmFormat.wBitsPerSample, 16) << c.name;
        // cbSize must read 0 even for the 16-byte record, which has no such field in the file.
        EXPECT_EQ(opened.converter.pcmFormat.cbSize, 0) << c.name;
        // The size is announced before any reading, and the samples read below must add up to the
        // same number of bytes.
        EXPECT_EQ(GetSoundConverterSize(&opened.converter), c.dataBytes) << c.name;
        std::vector<int16_t> samples = opened.WholeSamples();
        ASSERT_EQ(static_cast<int>(samples.size()) * 2, c.dataBytes) << c.name;
        EXPECT_EQ(samples[0], 0) << c.name;
        EXPECT_EQ(samples[3], 8) << c.name;  // frame 1, right channel: 7 + 1
    }
}

TEST(SoundConverter, ReadingPastTheEndGivesWhatIsLeftThenNothing) {
    // Ten mono samples are 20 bytes: the first read takes 12, the second gets the 8 left although
    // it asks for 64, and the third gets 0.
    OpenedConverter opened(MakePcmWav(1, 8000, 16, CountingSamples(1, 10)));
    ASSERT_EQ(opened.result, 0);
    char buffer[64];
    EXPECT_EQ(ReadSoundConverter(&opened.converter, buffer, 12), 12);
    EXPECT_EQ(ReadSoundConverter(&opened.converter, buffer, 64), 8);
    EXPECT_EQ(ReadSoundConverter(&opened.converter, buffer, 64), 0);
    // A seek clears the end.
    SeekSoundConverter(&opened.converter, 0);
    EXPECT_EQ(ReadSoundConverter(&opened.converter, buffer, 64), 20);
}

// Seeking by sample lands on the same PCM as reading from the start, for each method.
TEST(SoundConverter, SeekingBySampleMatchesTheWholeDecode) {
    std::vector<int16_t> tone = SineSamples(2, 22050, 30000, 330, 9000);
    const std::vector<std::pair<const char*, SoundBytes>> files = {
        {"pcm", MakePcmWav(2, 22050, 16, tone)},
        {"ima adpcm", MakeImaAdpcmWav(tone, 2, 22050, 1024)},
        {"ms adpcm", MakeMsAdpcmWav(tone, 2, 22050, 1024)},
    };
    for (const auto& [name, file] : files) {
        OpenedConverter opened(file);
        ASSERT_EQ(opened.result, 0) << name;
        std::vector<int16_t> whole = opened.WholeSamples();
        // Two values for each frame. The ADPCM files may decode to more than was encoded, since
        // they are made of blocks, so this is a lower bound.
        ASSERT_GE(whole.size(), 2u * 30000) << name;
        // Forward far, backward (restarts the decoder), forward within what is buffered, then a tiny move.
        for (int sample : {25000, 1000, 1010, 1013, 17}) {
            SeekSoundConverter(&opened.converter, sample);
            int16_t read[8];
            ASSERT_EQ(ReadSoundConverter(&opened.converter, read, sizeof(read)), static_cast<int>(sizeof(read)))
                << name;
            // Each read takes 16 bytes, or 4 stereo frames, so the read at 1010 leaves the
            // position at 1014. Going to 1013 would move it by one frame, 4 bytes, and is skipped.
            // From 1004 to 1010 is 6 frames, 24 bytes, so that move is made.
            int expectedFrom = sample == 1013 ? 1014 : sample;  // a move under 16 bytes is not made
            EXPECT_EQ(memcmp(read, &whole[expectedFrom * 2], sizeof(read)), 0)
                << name << " at " << sample << ": " << read[0] << " " << whole[expectedFrom * 2] << " pos "
                << opened.converter.position;
        }
    }
}

// The decoders make exactly what the encoders' own decoding loop made, the short last block included.
TEST(AdpcmDecoders, DecodeWhatTheEncoderPredicted) {
    struct Case {
        const char* name;
        int channels;
        int blockAlign;
        bool ms;
    };
    const Case cases[] = {
        {"ima mono", 1, 512, false},
        {"ima stereo", 2, 2048, false},
        {"ms mono", 1, 256, true},
        {"ms stereo", 2, 1024, true},
    };
    for (const Case& c : cases) {
        // 10,007 frames: the last block is short.
        std::vector<int16_t> tone = SineSamples(c.channels, 22050, 10007, 440, 12000);
        // The encoder fills this with the samples its own prediction reached. The decoder is
        // compared with these and not with the tone, which ADPCM only approximates.
        std::vector<int16_t> expected;
        SoundBytes file = c.ms ? MakeMsAdpcmWav(tone, c.channels, 22050, c.blockAlign, &expected)
                               : MakeImaAdpcmWav(tone, c.channels, 22050, c.blockAlign, &expected);
        OpenedConverter opened(file);
        ASSERT_EQ(opened.result, 0) << c.name;
        EXPECT_EQ(opened.converter.method, SOUND_METHOD_ACM) << c.name;
        EXPECT_EQ(opened.converter.pcmFormat.nChannels, c.channels) << c.name;
        EXPECT_EQ(opened.converter.pcmFormat.wBitsPerSample, 16) << c.name;
        std::vector<int16_t> decoded = opened.WholeSamples();
        ASSERT_EQ(decoded.size(), expected.size()) << c.name;
        // No tolerance is given: ADPCM predicts each sample from earlier ones, so one rounding
        // difference would carry on through the rest of the block.
        EXPECT_EQ(MaxDifference(decoded, expected), 0) << c.name;
        EXPECT_GE(decoded.size(), tone.size()) << c.name;
    }
}

TEST(AdpcmDecoders, FormatRecordsThatDoNotFitAreRefused) {
    std::vector<int16_t> tone = SineSamples(1, 8000, 1000, 440, 8000);
    SoundBytes good = MakeMsAdpcmWav(tone, 1, 8000, 256);
    // Offsets in the file: fmt data from 20; nBlockAlign at 32, cbSize 36, samples per block 38, coefficients 40.
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> value;
    };
    // Each case changes one field of a copy of the good file. An MS ADPCM block header takes 7
    // bytes a channel, so an align of 6 cannot hold it. Values are little-endian: {1, 1} is 257
    // coefficient pairs. A cbSize of 4 covers just the samples per block and the pair count,
    // leaving no room for a table.
    const Case cases[] = {
        {"block align below the header", 32, {6, 0}},
        {"no coefficients", 40, {0, 0}},
        {"more coefficients than the record holds", 40, {8, 0}},
        {"more than 256 coefficients", 40, {1, 1}},
        {"cbSize too small for the table", 36, {4, 0}},
        {"three channels", 22, {3, 0}},
    };
    // Counted before and after the refusals, so memory that a failed open took and did not give
    // back would show as a higher count.
    int blocks = GetMemoryBlockCount();
    for (const Case& c : cases) {
        SoundBytes file = good;
        memcpy(&file[c.offset], c.value.data(), c.value.size());
        OpenedConverter opened(file);
        EXPECT_NE(opened.result, 0) << c.name;
    }
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    SoundBytes ima = MakeImaAdpcmWav(tone, 1, 8000, 256);
    ima[32] = 3;  // block align 3: below a channel's 4-byte header
    ima[33] = 0;
    EXPECT_NE(OpenedConverter(ima).result, 0);
}

TEST(G711Decoders, ExpandWithinTheirStep) {
    std::vector<int16_t> tone = SineSamples(1, 8000, 2000, 300, 20000);
    for (bool alaw : {true, false}) {
        OpenedConverter opened(MakeG711Wav(tone, 1, 8000, alaw));
        ASSERT_EQ(opened.result, 0);
        std::vector<int16_t> decoded = opened.WholeSamples();
        // G.711 codes each sample as one byte, so the lengths must match exactly, without the
        // padding that ADPCM blocks can add.
        ASSERT_EQ(decoded.size(), tone.size());
        // The largest step of either law is 1,024 (A-law) or 2,048 (µ-law) at the top segment.
        EXPECT_LE(MaxDifference(decoded, tone), alaw ? 1024 : 1100) << (alaw ? "A-law" : "mu-law");
    }
}

TEST(MpegHeaders, BitRatesLengthsAndRefusals) {
    struct Case {
        int version, layer, bitrateIndex, rateIndex, padding;
        bool valid;
        int kbps, rate, frameBytes, samples;
    };
    const Case cases[] = {
        {1, 3, 9, 0, 0, true, 128, 44100, 417, 1152}, {1, 3, 9, 0, 1, true, 128, 44100, 418, 1152},
        {2, 3, 13, 0, 0, true, 144, 22050, 470, 576},  // MPEG-2 Layer III index 13 is 144 kbit/s
        {2, 3, 8, 2, 0, true, 64, 16000, 288, 576},   {1, 2, 14, 1, 0, true, 384, 48000, 1152, 1152},
        {1, 1, 14, 0, 0, true, 448, 44100, 484, 384}, {2, 1, 9, 1, 0, true, 144, 24000, 288, 384},
        {1, 3, 15, 0, 0, false, 0, 0, 0, 0},  // bit-rate index 15
        {1, 3, 0, 0, 0, false, 0, 0, 0, 0},   // free format
        {1, 3, 9, 3, 0, false, 0, 0, 0, 0},   // rate index 3
    };
    for (const Case& c : cases) {
        SoundBytes bytes = MpegFrameHeader(c.version, c.layer, c.bitrateIndex, c.rateIndex, c.padding, false);
        MpegAudioHeader header{};
        ASSERT_EQ(ParseMpegAudioHeader(bytes.data(), &header), c.valid)
            << c.version << " " << c.layer << " " << c.bitrateIndex;
        // The header's fields are compared only when the parse succeeded.
        if (!c.valid) continue;
        EXPECT_EQ(header.kilobitsPerSecond, c.kbps);
        EXPECT_EQ(header.sampleRate, c.rate);
        EXPECT_EQ(header.frameBytes, c.frameBytes);
        EXPECT_EQ(header.samplesPerFrame, c.samples);
    }
    // Both headers have a good sync and ordinary rate fields, so only the bits under test can
    // refuse them. In 0xF9 the layer bits are 00, which is reserved. In 0xE3 the version bits are
    // 00, which stands for MPEG-2.5.
    const uint8_t layerZero[4] = {0xFF, 0xF9, 0x90, 0x00};
    const uint8_t mpeg25[4] = {0xFF, 0xE3, 0x90, 0x00};
    MpegAudioHeader header{};
    EXPECT_FALSE(ParseMpegAudioHeader(layerZero, &header));
    EXPECT_FALSE(ParseMpegAudioHeader(mpeg25, &header));
}

// PCM of more than 16 bits and floating-point PCM, plain and in extensible records, become 16-bit PCM.
TEST(PcmConverter, DeepAndFloatingPointPcmBecomeSixteenBits) {
    // The set holds both extremes and both signs, so clipping, wrapping and sign errors each
    // change a value.
    const std::vector<int16_t> expected = {0, 1000, -1000, 32767, -32768, 12345};
    // Samples are little-endian, so the extra low bytes go in first. The negative ones need an
    // arithmetic shift: -1000 with 0x7F below it is -255873 in 24 bits, which shifts down to
    // -1000, while a division rounding toward zero would give -999.
    auto deep = [&](int bits) {
        SoundBytes data;
        for (int16_t sample : expected) {
            for (int i = 0; i < bits / 8 - 2; ++i) data.push_back(0x7F);  // lower bytes: dropped
            PutLe16(&data, static_cast<uint16_t>(sample));
        }
        return data;
    };
    auto floats = [&](bool wide) {
        SoundBytes data;
        for (int16_t sample : expected) {
            // Dividing by 32768, a power of two, is exact in both float and double, so the way
            // back can be held to exact equality. -32768 becomes -1.0 and 32767 stays just below
            // 1.0.
            double value = sample / 32768.0;
            if (wide) {
                uint8_t bytes[8];
                memcpy(bytes, &value, 8);
                data.insert(data.end(), bytes, bytes + 8);
            } else {
                float single = static_cast<float>(value);
                uint8_t bytes[4];
                memcpy(bytes, &single, 4);
                data.insert(data.end(), bytes, bytes + 4);
            }
        }
        return data;
    };
    // Builds the 22 bytes that follow cbSize in an extensible record: valid bits (2), channel mask
    // (4) and sub-format GUID (16). The GUID's first byte carries the plain format tag, 1 for PCM
    // and 3 for floating point, and the rest is the fixed tail shared by such GUIDs. Only the
    // tag's low byte is stored, which is enough for the values used here.
    auto extensible = [](uint16_t subFormat, int bits) {
        SoundBytes extra;
        PutLe16(&extra, static_cast<uint32_t>(bits));
        PutLe32(&extra, 4);  // front centre
        const uint8_t guid[16] = {
            static_cast<uint8_t>(subFormat), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        extra.insert(extra.end(), guid, guid + 16);
        return MakeFormatRecord(0xFFFE, 1, 48000, 48000u * bits / 8, static_cast<uint16_t>(bits / 8),
                                static_cast<uint16_t>(bits), true, extra);
    };
    struct Case {
        const char* name;
        SoundBytes format;
        SoundBytes data;
    };
    const Case cases[] = {
        {"24-bit", MakeFormatRecord(1, 1, 48000, 144000, 3, 24, false), deep(24)},
        {"32-bit", MakeFormatRecord(1, 1, 48000, 192000, 4, 32, false), deep(32)},
        {"float", MakeFormatRecord(3, 1, 48000, 192000, 4, 32, true), floats(false)},
        {"double", MakeFormatRecord(3, 1, 48000, 384000, 8, 64, true), floats(true)},
        {"extensible 24-bit", extensible(1, 24), deep(24)},
        {"extensible float", extensible(3, 32), floats(false)},
    };
    for (const Case& c : cases) {
        OpenedConverter opened(MakeRiffWave({{"fmt ", c.format}, {"data", c.data}}));
        ASSERT_EQ(opened.result, 0) << c.name;
        // These files hold PCM but do not take the plain PCM method: they need a conversion, so
        // they go the same way as ADPCM.
        EXPECT_EQ(opened.converter.method, SOUND_METHOD_ACM) << c.name;
        EXPECT_EQ(opened.converter.pcmFormat.wBitsPerSample, 16) << c.name;
        EXPECT_EQ(opened.converter.pcmFormat.nSamplesPerSec, 48000u) << c.name;
        EXPECT_EQ(opened.WholeSamples(), expected) << c.name;
    }
    // Six channels and an unknown sub-format are not read.
    SoundBytes sixChannels = MakeFormatRecord(1, 6, 48000, 48000u * 18, 18, 24, false);
    EXPECT_NE(OpenedConverter(MakeRiffWave({{"fmt ", sixChannels}, {"data", SoundBytes(36, 0)}})).result, 0);
    // The same record with sub-format 1 was accepted above, so only the tag in the GUID differs.
    EXPECT_NE(OpenedConverter(MakeRiffWave({{"fmt ", extensible(2, 24)}, {"data", deep(24)}})).result, 0);
}

}  // namespace zb
