// MPEG audio frame headers (ISO/IEC 11172-3 and 13818-3): MPEG-1 and MPEG-2,
// Layers I-III; MPEG-2.5 is not taken. Shared by the MP3 reader's frame scan
// and the MPEG decoder's frame-by-frame feeding.
#pragma once

#include <cstdint>

namespace zb::codec {

struct MpegAudioHeader {
    int mpeg1;  // 1 MPEG-1, 0 MPEG-2
    int layer;  // 1, 2 or 3
    int kilobitsPerSecond;
    int sampleRate;
    int padding;
    int channels;
    int frameBytes;
    int samplesPerFrame;
};

// Parses the four bytes at `bytes`; false for anything that is not a valid header (no sync, MPEG-2.5,
// layer 0, bit-rate index 0 (free format) or 15, sample-rate index 3, a frame length of 0).
bool ParseMpegAudioHeader(const uint8_t bytes[4], MpegAudioHeader* header);

}  // namespace zb::codec
