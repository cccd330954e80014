// The MP3 reader: skips an ID3v2 tag at the start and an ID3v1 tag at the
// end, scans the MPEG audio frames between them (counting their samples),
// and hands the audio from the first frame to the end of the last to the
// MPEG decoder in one block. The first frame must be followed by a frame (or
// the end of the audio); bytes between later frames that are not a frame are
// skipped; a frame cut off by the end of the file is not counted.
//
// An encoder's info frame (Xing/LAME) opening the stream is no audio and is
// left out; the delay and padding LAME's tag gives are trimmed from the PCM,
// so a loop of the sound has no gap (the padding only when the file still
// has the frames the tag counts: a cut file keeps what it has).
#include <cstring>

#include "core/memory.h"
#include "platform/codec/mpeg_audio_header.h"
#include "sound/sound_converter.h"

namespace zb {
using namespace codec;

namespace {
// Bytes the ID3v2 tag at the start takes (0 when there is none).
int64_t Id3v2TagSize(const uint8_t* bytes, int64_t size) {
    if (size < 10 || memcmp(bytes, "ID3", 3) != 0) return 0;
    int version = bytes[3];
    int flags = bytes[5];
    int64_t tag = 10 + ((static_cast<int64_t>(bytes[6] & 0x7F) << 21) | ((bytes[7] & 0x7F) << 14) |
                        ((bytes[8] & 0x7F) << 7) | (bytes[9] & 0x7F));
    if (version == 4 && (flags & 0x10)) tag += 10;  // the footer
    return tag;
}
}  // namespace

bool ScanMpegAudio(const uint8_t* bytes, int64_t start, int64_t audioEnd, MpegAudioScan* scan) {
    scan->first = -1;
    scan->end = start;
    scan->samples = 0;
    scan->leadInSamples = 0;
    MpegInfoFrame info{};
    bool hasInfo = false;
    int64_t frames = 0;
    int64_t at = start;
    while (at + 4 <= audioEnd) {
        if (bytes[at] != 0xFF || (bytes[at + 1] & 0xF0) != 0xF0) {
            ++at;
            continue;
        }
        MpegAudioHeader header;
        bool valid = ParseMpegAudioHeader(bytes + at, &header);
        bool opening = scan->first < 0 && !hasInfo;
        // The first frame must be followed by another (or by the end): a lone header-like pair of bytes in
        // other data (a movie, a picture) is no MP3.
        if (valid && opening) {
            int64_t next = at + header.frameBytes;
            MpegAudioHeader following;
            valid = next + 4 <= audioEnd ? ParseMpegAudioHeader(bytes + next, &following) : next <= audioEnd;
        }
        if (!valid) {
            if (opening) return false;  // what looks like the first frame is not one
            ++at;                       // junk between frames
            continue;
        }
        if (at + header.frameBytes > audioEnd) break;  // cut off by the end of the file
        if (opening && ParseMpegInfoFrame(bytes + at, header, &info)) {
            hasInfo = true;
            at += header.frameBytes;
            scan->end = at;
            continue;
        }
        if (scan->first < 0) {
            scan->first = at;
            scan->firstHeader = header;
        }
        scan->samples += header.samplesPerFrame;
        frames += 1;
        at += header.frameBytes;
        scan->end = at;
    }
    if (scan->first < 0) return false;
    if (hasInfo && info.encoderDelay >= 0) {
        // The decoder's PCM runs the encoder's delay plus its own late; the audio ends before the padding,
        // or, in a file cut short, where the decoder's output ends.
        bool whole = info.frames < 0 || info.frames == frames;
        int64_t tail = whole && info.padding > kMpegDecoderDelay ? info.padding : kMpegDecoderDelay;
        int64_t samples = scan->samples - info.encoderDelay - tail;
        scan->samples = samples > 0 ? samples : 0;
        scan->leadInSamples = info.encoderDelay + kMpegDecoderDelay;
    }
    return true;
}

int OpenMp3Reader(SoundConverter* converter, int* bufferSize) {
    int64_t size = StreamSize(converter);
    if (size < 4 || size > 0x7FFFFFFF) return -1;
    auto* bytes = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(size)));
    if (!bytes) return -1;
    converter->ops.seek(converter->stream, 0, STREAM_SEEK_SET);
    if (!ReadExact(converter, bytes, static_cast<int>(size))) {
        FreeMemory(bytes);
        return -1;
    }
    int64_t audioStart = Id3v2TagSize(bytes, size);
    int64_t audioEnd = size;
    if (size > 128 && memcmp(bytes + size - 128, "TAG", 3) == 0) audioEnd -= 128;
    zb::MpegAudioScan scan;
    if (audioStart >= audioEnd || !zb::ScanMpegAudio(bytes, audioStart, audioEnd, &scan) || scan.samples > 0x7FFFFFFF) {
        FreeMemory(bytes);
        return -1;
    }
    const MpegAudioHeader& first = scan.firstHeader;
    uint32_t formatSize = 0;
    acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &formatSize);
    if (formatSize < sizeof(MPEGLAYER3WAVEFORMAT)) formatSize = sizeof(MPEGLAYER3WAVEFORMAT);
    auto* format = static_cast<MPEGLAYER3WAVEFORMAT*>(ZB_ALLOC_ZEROED(formatSize));
    if (!format) {
        FreeMemory(bytes);
        return -1;
    }
    format->wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
    format->wfx.nChannels = static_cast<uint16_t>(first.channels);
    format->wfx.nSamplesPerSec = static_cast<uint32_t>(first.sampleRate);
    format->wfx.nAvgBytesPerSec = static_cast<uint32_t>(first.kilobitsPerSecond * 1000 / 8);
    format->wfx.nBlockAlign = 1;
    format->wfx.wBitsPerSample = 0;
    format->wfx.cbSize = 12;
    format->wID = MPEGLAYER3_ID_MPEG;
    format->fdwFlags = static_cast<uint32_t>(first.padding);
    format->nBlockSize = static_cast<uint16_t>(first.frameBytes);
    format->nFramesPerBlock = 1;
    format->nCodecDelay = 700;
    // The audio alone, moved to the front of the block.
    int audioBytes = static_cast<int>(scan.end - scan.first);
    memmove(bytes, bytes + scan.first, static_cast<size_t>(audioBytes));
    converter->formatOffset = converter->formatSize = 0;  // no "fmt " chunk (a WAV reader may have set them)
    converter->dataOffset = static_cast<int>(scan.first);
    converter->dataSize = audioBytes;
    if (OpenAcmMethod(converter, &format->wfx, bytes, audioBytes, static_cast<int>(scan.samples), scan.leadInSamples) !=
        0)
        return -1;
    *bufferSize = static_cast<int>(4LL * converter->pcmFormat.nAvgBytesPerSec / 3);
    return 0;
}

}  // namespace zb
