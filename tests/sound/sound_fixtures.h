// Writers of small sound files for the sound tests and the fuzz seeds: RIFF
// WAVE with any format record and extra chunks, PCM tones, IMA and Microsoft
// ADPCM encoders (simple, valid streams a decoder must read back within the
// codec's error), A-law and µ-law, and MPEG audio frame headers. Plain
// standard containers; nothing here uses the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zb {

using SoundBytes = std::vector<uint8_t>;

void PutLe16(SoundBytes* out, uint32_t value);
void PutLe32(SoundBytes* out, uint32_t value);

struct WavChunk {
    std::string id;  // four characters
    SoundBytes data;
};

// "RIFF" size "WAVE", then the chunks as given (pad bytes after odd ones unless pad is false).
SoundBytes MakeRiffWave(const std::vector<WavChunk>& chunks, bool pad = true);
// A "fmt " chunk's data: the 16 bytes of a PCM record, or 18 + extra with cbSize.
SoundBytes MakeFormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                            uint16_t blockAlign, uint16_t bits, bool withCbSize, const SoundBytes& extra = {});

// Interleaved 16-bit samples of a sine of `frequency` Hz at `amplitude` (0..32767) on every channel.
std::vector<int16_t> SineSamples(int channels, int rate, int frames, double frequency, double amplitude);
// Samples whose value encodes the frame number (frame * 7 + channel, wrapping), for exact position checks.
std::vector<int16_t> CountingSamples(int channels, int frames);
SoundBytes SamplesAsBytes(const std::vector<int16_t>& samples);

// A plain PCM WAV: 16-bit samples, or 8-bit (samples >> 8, offset by 128) when bits is 8.
SoundBytes MakePcmWav(int channels, int rate, int bits, const std::vector<int16_t>& samples, bool fmt16 = true);

// ADPCM encoders: blocks of `blockAlign` bytes; the last block may be short. `decoded` gets what a
// correct decoder makes of them, frame for frame (a short last block decodes whole code groups).
SoundBytes EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign, int* samplesPerBlock,
                          std::vector<int16_t>* decoded = nullptr);
SoundBytes EncodeMsAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign, int* samplesPerBlock,
                         std::vector<int16_t>* decoded = nullptr);
// Whole WAV files around them (the format records as encoders write them; MS ADPCM with the seven
// standard coefficient pairs).
SoundBytes MakeImaAdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                           std::vector<int16_t>* decoded = nullptr);
SoundBytes MakeMsAdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                          std::vector<int16_t>* decoded = nullptr);
SoundBytes MakeG711Wav(const std::vector<int16_t>& samples, int channels, int rate, bool alaw);

// An MPEG audio frame header: version 1 (MPEG-1) or 2 (MPEG-2), layer 1-3, bit-rate and rate indices.
SoundBytes MpegFrameHeader(int version, int layer, int bitrateIndex, int rateIndex, int padding, bool mono);

}  // namespace zb
