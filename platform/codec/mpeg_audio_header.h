// MPEG audio frame headers (ISO/IEC 11172-3 and 13818-3): MPEG-1 and MPEG-2,
// Layers I-III; MPEG-2.5 is not taken. Shared by the MP3 reader's frame scan
// and the MPEG decoder's frame-by-frame feeding. Also the encoder's info
// frame (Xing/LAME) that opens many Layer III files, and a look for MPEG-2.5
// frames so that a refusal can say what the file is.
#pragma once

#include <cstddef>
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

// The Layer III synthesis makes its PCM 529 samples late: what an encoder's delay does not count.
constexpr int kMpegDecoderDelay = 529;

// What a Xing/Info frame says of the stream it opens.
struct MpegInfoFrame {
    int frames;        // audio frames after it, -1 when not given
    int encoderDelay;  // samples of the encoder's lead-in, -1 when no encoder tag (LAME's) gives it
    int padding;       // samples the encoder appended after the audio
};

// True when the Layer III frame at `frame` (frameBytes long, its header parsed) is an encoder's info frame
// ("Xing" or "Info" after the side information): silence that is not part of the audio.
bool ParseMpegInfoFrame(const uint8_t* frame, const MpegAudioHeader& header, MpegInfoFrame* info);

// True when the bytes hold two MPEG-2.5 frames in a row (sample rates of 8,000 to 12,000 Hz), which the
// readers do not take.
bool HoldsMpeg25Frames(const uint8_t* bytes, size_t size);
}  // namespace zb::codec
