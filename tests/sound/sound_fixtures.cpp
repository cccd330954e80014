// The sound fixture writers.
#include "tests/sound/sound_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zb {

// Builds sound files in memory, so tests can compare a decoder's output with known samples. Sample
// makers give 16-bit interleaved PCM, the encoders turn it into block or byte codes, and the
// Make...Wav functions wrap the result in a format record and RIFF chunks. All multi-byte fields
// go through the little-endian writers, so the bytes do not depend on the host. The ADPCM encoders
// also track what a decoder should reconstruct and hand it out through decoded, because lossy
// codes do not give back the input.
void PutLe16(SoundBytes* out, uint32_t value) {
    out->push_back(static_cast<uint8_t>(value));
    out->push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(SoundBytes* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each chunk states its size without the pad byte, while the RIFF size counts the pads and the
// WAVE id but not its own 8-byte header. An 18-byte fmt and a 3-byte data chunk give 4 + 26 + 12 =
// 42. With pad false an odd chunk is followed directly by the next. Ids need at least four
// characters.
SoundBytes MakeRiffWave(const std::vector<WavChunk>& chunks, bool pad) {
    SoundBytes body = {'W', 'A', 'V', 'E'};
    for (const WavChunk& chunk : chunks) {
        body.insert(body.end(), chunk.id.begin(), chunk.id.begin() + 4);
        PutLe32(&body, static_cast<uint32_t>(chunk.data.size()));
        body.insert(body.end(), chunk.data.begin(), chunk.data.end());
        if (pad && (chunk.data.size() & 1)) body.push_back(0);
    }
    SoundBytes file = {'R', 'I', 'F', 'F'};
    PutLe32(&file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

SoundBytes MakeFormatRecord(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytesPerSecond,
                            uint16_t blockAlign, uint16_t bits, bool withCbSize, const SoundBytes& extra) {
    SoundBytes out;
    PutLe16(&out, tag);
    PutLe16(&out, channels);
    PutLe32(&out, rate);
    PutLe32(&out, bytesPerSecond);
    PutLe16(&out, blockAlign);
    PutLe16(&out, bits);
    // Without cbSize the record is the bare 16 bytes and extra is dropped; with it, 18 bytes plus
    // extra.
    if (withCbSize) {
        PutLe16(&out, static_cast<uint32_t>(extra.size()));
        out.insert(out.end(), extra.begin(), extra.end());
    }
    return out;
}

// All channels carry the same value. The amplitude must stay within 32,767, as the rounded value
// is narrowed to 16 bits without clamping.
std::vector<int16_t> SineSamples(int channels, int rate, int frames, double frequency, double amplitude) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        auto value = static_cast<int16_t>(std::lround(amplitude * std::sin(2.0 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = value;
    }
    return samples;
}

// Neighbouring frames differ by 7 and channels by 1, so a shifted or swapped sample shows up:
// frame 3 in stereo is 21, 22. The mask keeps values from 0 to 32,767; in one channel they repeat
// only after 32,768 frames.
std::vector<int16_t> CountingSamples(int channels, int frames) {
    std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>((i * 7 + c) & 0x7FFF);
    return samples;
}

SoundBytes SamplesAsBytes(const std::vector<int16_t>& samples) {
    SoundBytes out;
    for (int16_t sample : samples) PutLe16(&out, static_cast<uint16_t>(sample));
    return out;
}

SoundBytes MakePcmWav(int channels, int rate, int bits, const std::vector<int16_t>& samples, bool fmt16) {
    int blockAlign = channels * bits / 8;
    SoundBytes data;
    if (bits == 8) {
        // 8-bit WAV samples are unsigned with silence at 128: -32,768 becomes 0, 0 becomes 128 and
        // 32,767 becomes 255. Any other depth is written as 16-bit words, so bits should be 8 or
        // 16.
        for (int16_t sample : samples) data.push_back(static_cast<uint8_t>((sample >> 8) + 128));
    } else {
        data = SamplesAsBytes(samples);
    }
    SoundBytes format = MakeFormatRecord(1, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                         static_cast<uint32_t>(rate * blockAlign), static_cast<uint16_t>(blockAlign),
                                         static_cast<uint16_t>(bits), !fmt16);
    return MakeRiffWave({{"fmt ", format}, {"data", data}});
}

namespace {
const int kImaSteps[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
                           25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
                           88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
                           307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
                           1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
                           3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
                           12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
const int kImaIndex[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaEncoder {
    int predictor = 0;
    int index = 0;
    // Quantizes the difference to a sign bit and three magnitude bits worth step, step/2 and
    // step/4, then moves the predictor exactly as a decoder would, so errors do not pile up. From
    // predictor 0 and step 7, sample 10 sets bits 4 and 2: decoded is 0 + 7 + 3 = 10, the code is
    // 6 and the index rises by 6. The clamp keeps the index inside the 89 steps.
    int Encode(int sample) {
        int step = kImaSteps[index];
        int difference = sample - predictor;
        int code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        int decoded = step >> 3;
        if (difference >= step) {
            code |= 4;
            difference -= step;
            decoded += step;
        }
        if (difference >= step >> 1) {
            code |= 2;
            difference -= step >> 1;
            decoded += step >> 1;
        }
        if (difference >= step >> 2) {
            code |= 1;
            decoded += step >> 2;
        }
        predictor += (code & 8) ? -decoded : decoded;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kImaIndex[code], 0, 88);
        return code;
    }
};

// Silence past the end lets the encoders fill up a last, short block.
int16_t At(const std::vector<int16_t>& samples, size_t index) { return index < samples.size() ? samples[index] : 0; }
}  // namespace

SoundBytes EncodeImaAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign, int* samplesPerBlock,
                          std::vector<int16_t>* decoded) {
    // Each channel has a 4-byte header that carries one frame, then 4-byte groups of 8 codes. A
    // mono block of 256 bytes holds 252 / 4 * 8 + 1 = 505 frames.
    int perBlock = (blockAlign - 4 * channels) / (4 * channels) * 8 + 1;
    *samplesPerBlock = perBlock;
    size_t frames = samples.size() / channels;
    SoundBytes out;
    std::vector<ImaEncoder> encoders(channels);
    std::vector<int16_t> made;
    for (size_t first = 0; first < frames; first += perBlock) {
        size_t left = std::min<size_t>(perBlock, frames - first);
        // Codes come in whole groups of 8, so a short block is rounded up: 10 frames left become 1
        // + 16 = 17, in the bytes and in decoded alike.
        size_t blockFrames = 1 + (left - 1 + 7) / 8 * 8;
        std::vector<int16_t> block(blockFrames * channels);
        for (int c = 0; c < channels; ++c) {
            int16_t sample = At(samples, first * channels + c);
            // The predictor restarts from the true sample in each block, but the step index
            // carries over from the block before and is stored in the header.
            encoders[c].predictor = sample;
            block[c] = sample;
            PutLe16(&out, static_cast<uint16_t>(sample));
            out.push_back(static_cast<uint8_t>(encoders[c].index));
            out.push_back(0);
        }
        for (size_t group = 1; group < left; group += 8) {
            for (int c = 0; c < channels; ++c) {
                uint8_t bytes[4] = {0, 0, 0, 0};
                for (int k = 0; k < 8; ++k) {
                    int code = encoders[c].Encode(At(samples, (first + group + k) * channels + c));
                    // The earlier sample goes in the low nibble, the opposite of the MS coder
                    // below.
                    bytes[k >> 1] |= static_cast<uint8_t>((k & 1) ? code << 4 : code);
                    block[(group + k) * channels + c] = static_cast<int16_t>(encoders[c].predictor);
                }
                out.insert(out.end(), bytes, bytes + 4);
            }
        }
        made.insert(made.end(), block.begin(), block.end());
    }
    if (decoded) *decoded = made;
    return out;
}

namespace {
// Factors in 256ths, indexed by the raw nibble: small codes shrink the delta to about 0.9, and
// nibble 8, which is code -8, triples it.
const int kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
const int kMsCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
}  // namespace

SoundBytes EncodeMsAdpcm(const std::vector<int16_t>& samples, int channels, int blockAlign, int* samplesPerBlock,
                         std::vector<int16_t>* decoded) {
    // The 7-byte header per channel carries two frames and every later byte two codes: a mono
    // block of 256 bytes holds 249 * 2 + 2 = 500 frames.
    int perBlock = (blockAlign - 7 * channels) * 2 / channels + 2;
    *samplesPerBlock = perBlock;
    size_t frames = samples.size() / channels;
    SoundBytes out;
    std::vector<int16_t> made;
    for (size_t first = 0; first < frames; first += perBlock) {
        size_t left = std::min<size_t>(perBlock, frames - first);
        // A short block's codes fill whole bytes: in mono an odd count gains one frame.
        size_t blockFrames = left;
        if (channels == 1 && left > 2 && (left - 2) % 2) ++blockFrames;
        // Predictor 1 (512, -256) follows a smooth signal well; the delta starts small.
        int predictor = 1;
        std::vector<int> delta(channels, 16), sample1(channels), sample2(channels);
        for (int c = 0; c < channels; ++c) out.push_back(static_cast<uint8_t>(predictor));
        for (int c = 0; c < channels; ++c) PutLe16(&out, static_cast<uint16_t>(delta[c]));
        // The header stores the second frame before the first, though decoded gets them in playing
        // order. With a single frame left, the second is silence and stays out of decoded.
        for (int c = 0; c < channels; ++c) {
            sample1[c] = At(samples, (first + 1) * channels + c);
            PutLe16(&out, static_cast<uint16_t>(sample1[c]));
        }
        for (int c = 0; c < channels; ++c) {
            sample2[c] = At(samples, first * channels + c);
            PutLe16(&out, static_cast<uint16_t>(sample2[c]));
        }
        for (int c = 0; c < channels; ++c) made.push_back(static_cast<int16_t>(sample2[c]));
        if (blockFrames > 1)
            for (int c = 0; c < channels; ++c) made.push_back(static_cast<int16_t>(sample1[c]));
        int nibbleCount = 0;
        uint8_t pending = 0;
        for (size_t i = 2; i < blockFrames; ++i) {
            for (int c = 0; c < channels; ++c) {
                int target = At(samples, (first + i) * channels + c);
                int predicted =
                    (sample1[c] * kMsCoefficients[predictor][0] + sample2[c] * kMsCoefficients[predictor][1]) >> 8;
                // With samples 90 then 100, predictor 1 expects 2 * 100 - 90 = 110. For a target
                // of 150 and delta 16 the code is 40 / 16 rounded, 3, which reconstructs 158.
                // History takes the reconstructed value and not the target, since that is all a
                // decoder has.
                int code = static_cast<int>(std::lround(static_cast<double>(target - predicted) / delta[c]));
                code = std::clamp(code, -8, 7);
                int reconstructed = std::clamp(predicted + code * delta[c], -32768, 32767);
                int nibble = code & 0x0F;
                sample2[c] = sample1[c];
                sample1[c] = reconstructed;
                // The floor of 16 also keeps the division above from meeting a zero delta.
                delta[c] = std::max(16, (kMsAdaptation[nibble] * delta[c]) >> 8);
                made.push_back(static_cast<int16_t>(reconstructed));
                if (nibbleCount++ & 1)
                    out.push_back(static_cast<uint8_t>(pending | nibble));
                else
                    pending = static_cast<uint8_t>(nibble << 4);
            }
        }
        if (nibbleCount & 1) out.push_back(pending);
    }
    if (decoded) *decoded = made;
    return out;
}

SoundBytes MakeImaAdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                           std::vector<int16_t>* decoded) {
    int perBlock = 0;
    SoundBytes data = EncodeImaAdpcm(samples, channels, blockAlign, &perBlock, decoded);
    SoundBytes extra;
    PutLe16(&extra, static_cast<uint32_t>(perBlock));
    SoundBytes format = MakeFormatRecord(0x11, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                         static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign / perBlock),
                                         static_cast<uint16_t>(blockAlign), 4, true, extra);
    // The fact chunk gives the true frame count, without the padding in the last block: 10 mono
    // frames are stated as 10 while decoded holds 17.
    SoundBytes fact;
    PutLe32(&fact, static_cast<uint32_t>(samples.size() / channels));
    return MakeRiffWave({{"fmt ", format}, {"fact", fact}, {"data", data}});
}

SoundBytes MakeMsAdpcmWav(const std::vector<int16_t>& samples, int channels, int rate, int blockAlign,
                          std::vector<int16_t>* decoded) {
    int perBlock = 0;
    SoundBytes data = EncodeMsAdpcm(samples, channels, blockAlign, &perBlock, decoded);
    SoundBytes extra;
    PutLe16(&extra, static_cast<uint32_t>(perBlock));
    PutLe16(&extra, 7);
    // The coefficient table travels in the format record, so it has to be the one the encoder
    // used. Negative values are stored as two's complement: -256 becomes 0xFF00.
    for (const auto& pair : kMsCoefficients) {
        PutLe16(&extra, static_cast<uint16_t>(pair[0]));
        PutLe16(&extra, static_cast<uint16_t>(pair[1]));
    }
    SoundBytes format = MakeFormatRecord(2, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                                         static_cast<uint32_t>(static_cast<int64_t>(rate) * blockAlign / perBlock),
                                         static_cast<uint16_t>(blockAlign), 4, true, extra);
    return MakeRiffWave({{"fmt ", format}, {"data", data}});
}

namespace {
uint8_t CompressALaw(int sample) {
    int sign = sample >= 0 ? 0x80 : 0;
    // Negative samples are shifted by one, so -1 has magnitude 0 and -32,768 fits in 32,767. The
    // exponent is the position of the top set bit, with 0 for magnitudes below 256, and the XOR
    // flips alternate bits: 0 encodes as 0xD5, -1 as 0x55.
    int magnitude = sample >= 0 ? sample : -sample - 1;
    if (magnitude > 32767) magnitude = 32767;
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && !(magnitude & mask); mask >>= 1) --exponent;
    int mantissa = exponent == 0 ? (magnitude >> 4) & 0x0F : (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>((sign | exponent << 4 | mantissa) ^ 0x55);
}

uint8_t CompressMuLaw(int sample) {
    const int bias = 0x84;
    int sign = sample < 0 ? 0x80 : 0;
    // Clipping at 32,635 leaves room for the bias of 132, making 32,767 at most. The bias also
    // guarantees a set bit at or above bit 7, so exponent 0 needs no case of its own. Silence
    // encodes as 0xFF after the inversion.
    int magnitude = std::min(sample < 0 ? -sample : sample, 32635) + bias;
    int exponent = 7;
    for (int mask = 0x4000; exponent > 0 && !(magnitude & mask); mask >>= 1) --exponent;
    int mantissa = (magnitude >> (exponent + 3)) & 0x0F;
    return static_cast<uint8_t>(~(sign | exponent << 4 | mantissa));
}
}  // namespace

SoundBytes MakeG711Wav(const std::vector<int16_t>& samples, int channels, int rate, bool alaw) {
    SoundBytes data;
    for (int16_t sample : samples) data.push_back(alaw ? CompressALaw(sample) : CompressMuLaw(sample));
    SoundBytes format =
        MakeFormatRecord(alaw ? 6 : 7, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                         static_cast<uint32_t>(rate * channels), static_cast<uint16_t>(channels), 8, true);
    return MakeRiffWave({{"fmt ", format}, {"data", data}});
}

// Only the four header bytes, with no frame body; the low bit of the second byte says no checksum
// follows. Version 1, layer 3, bit rate index 9, rate index 0 in stereo gives FF FB 90 00. Any
// version other than 1 is written as MPEG-2. Fields are not masked, so an index out of range would
// spill into its neighbours.
SoundBytes MpegFrameHeader(int version, int layer, int bitrateIndex, int rateIndex, int padding, bool mono) {
    uint8_t byte1 = static_cast<uint8_t>(0xF0 | (version == 1 ? 0x08 : 0) | ((4 - layer) << 1) | 1);
    uint8_t byte2 = static_cast<uint8_t>(bitrateIndex << 4 | rateIndex << 2 | padding << 1);
    uint8_t byte3 = mono ? 0xC0 : 0x00;
    return {0xFF, byte1, byte2, byte3};
}

}  // namespace zb
