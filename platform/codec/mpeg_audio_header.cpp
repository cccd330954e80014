// The frame-header tables of MPEG-1 and MPEG-2 audio.
#include "platform/codec/mpeg_audio_header.h"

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
constexpr int kRates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
}  // namespace

bool ParseMpegAudioHeader(const uint8_t bytes[4], MpegAudioHeader* header) {
    if (bytes[0] != 0xFF || (bytes[1] & 0xF0) != 0xF0) return false;
    int mpeg1 = (bytes[1] >> 3) & 1;
    int layerBits = (bytes[1] >> 1) & 3;
    if (layerBits == 0) return false;
    int layer = 4 - layerBits;
    int bitrateIndex = bytes[2] >> 4;
    int rateIndex = (bytes[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    int kbps = kBitrates[table][bitrateIndex - 1];
    int rate = kRates[mpeg1][rateIndex];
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
    return true;
}

}  // namespace zb::codec
