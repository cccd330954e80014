// The frame-header tables of MPEG-1, MPEG-2 and MPEG-2.5 audio, and the
// encoder's info frame.
#include "platform/codec/mpeg_audio_header.h"

#include <cstring>
namespace zb::codec {

namespace {
// kbit/s by bit-rate index 1..14: MPEG-1 Layers I, II, III; MPEG-2 Layer I; MPEG-2 Layers II and III.
constexpr int kBitrates[5][14] = {
    {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
    {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
    {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
    {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
    {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
};
// Hz by sample-rate index: MPEG-2.5, MPEG-2, MPEG-1.
constexpr int kRates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};

uint32_t ReadBe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// Any version's header; *mpeg25 tells MPEG-2.5 (the version bits 00) apart.
bool ParseAnyVersion(const uint8_t bytes[4], MpegAudioHeader* header, bool* mpeg25) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
    int version = (bytes[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    if (version == 1) return false;
    int mpeg1 = version == 3;
    int layerBits = (bytes[1] >> 1) & 3;
    if (layerBits == 0) return false;
    int layer = 4 - layerBits;
    int bitrateIndex = bytes[2] >> 4;
    int rateIndex = (bytes[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    int kbps = kBitrates[table][bitrateIndex - 1];
    int rate = kRates[version == 0 ? 0 : version - 1][rateIndex];
    int padding = (bytes[2] >> 1) & 1;
    int frameBytes, samples;
    if (layer == 1) {
        frameBytes = (12000 * kbps / rate + padding) * 4;
        samples = 384;
    } else if (layer == 2 || mpeg1) {
        frameBytes = 144000 * kbps / rate + padding;
        samples = 1152;
    } else {
        frameBytes = 72000 * kbps / rate + padding;
        samples = 576;
    }
    if (frameBytes <= 0) return false;
    header->mpeg1 = mpeg1;
    header->layer = layer;
    header->kilobitsPerSecond = kbps;
    header->sampleRate = rate;
    header->padding = padding;
    header->channels = (bytes[3] >> 6) == 3 ? 1 : 2;
    header->frameBytes = frameBytes;
    header->samplesPerFrame = samples;
    *mpeg25 = version == 0;
    return true;
}
}  // namespace

bool ParseMpegAudioHeader(const uint8_t bytes[4], MpegAudioHeader* header) {
    MpegAudioHeader parsed;
    bool mpeg25 = false;
    if (!ParseAnyVersion(bytes, &parsed, &mpeg25) || mpeg25) return false;
    *header = parsed;
    return true;
}

bool ParseMpegInfoFrame(const uint8_t* frame, const MpegAudioHeader& header, MpegInfoFrame* info) {
    if (header.layer != 3) return false;
    // The tag follows the side information: 32 or 17 bytes for MPEG-1, 17 or 9 for MPEG-2 (stereo or mono).
    int sideInfo = header.mpeg1 ? (header.channels == 1 ? 17 : 32) : (header.channels == 1 ? 9 : 17);
    int at = 4 + sideInfo;
    const int end = header.frameBytes;
    if (at + 8 > end || (memcmp(frame + at, "Xing", 4) != 0 && memcmp(frame + at, "Info", 4) != 0)) return false;
    uint32_t flags = ReadBe32(frame + at + 4);
    at += 8;
    info->frames = -1;
    info->encoderDelay = -1;
    info->padding = 0;
    if (flags & 1) {
        if (at + 4 > end) return true;
        uint32_t frames = ReadBe32(frame + at);
        info->frames = frames > 0x7FFFFFF ? -1 : static_cast<int>(frames);
        at += 4;
    }
    if (flags & 2) at += 4;    // the stream's bytes
    if (flags & 4) at += 100;  // the seek table
    if (flags & 8) at += 4;    // the quality
    // LAME's extension (also written by FFmpeg's muxer): the delay and padding, 12 bits each, at its byte 21.
    if (at + 24 > end) return true;
    const uint8_t* tag = frame + at;
    if (memcmp(tag, "LAME", 4) != 0 && memcmp(tag, "Lavf", 4) != 0 && memcmp(tag, "Lavc", 4) != 0) return true;
    info->encoderDelay = tag[21] << 4 | tag[22] >> 4;
    info->padding = (tag[22] & 0x0F) << 8 | tag[23];
    return true;
}

bool HoldsMpeg25Frames(const uint8_t* bytes, size_t size) {
    for (size_t at = 0; at + 4 <= size; ++at) {
        MpegAudioHeader header, next;
        bool mpeg25 = false, nextMpeg25 = false;
        if (!ParseAnyVersion(bytes + at, &header, &mpeg25) || !mpeg25) continue;
        size_t following = at + static_cast<size_t>(header.frameBytes);
        if (following + 4 <= size && ParseAnyVersion(bytes + following, &next, &nextMpeg25) && nextMpeg25) return true;
    }
    return false;
}

}  // namespace zb::codec
