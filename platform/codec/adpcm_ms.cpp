// Microsoft ADPCM (format tag 2). A block starts with, per channel, the
// predictor index, the initial delta and the two newest samples (newest
// first in the file, played oldest first); then 4-bit codes, high nibble
// first, alternating channels in stereo. The format record carries the
// samples per block and the coefficient pairs (the standard seven, or the
// file's own).
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/codec/acm_codec.h"
#include "platform/codec/adpcm_blocks.h"

namespace zb::codec {

namespace {
constexpr int kMaxDelta = 0x7FFFFFFF / 768;
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct MsAdpcmState {
    AdpcmBlockLayout layout;
    int coefficientCount;
    int16_t coefficients[256][2];
    bool wide;  // some pair could overflow a 32-bit prediction (|c1| + |c2| of 65,536)
};

inline int16_t ReadInt16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

inline int Clamp16(int64_t value) { return static_cast<int>(value < -32768 ? -32768 : value > 32767 ? 32767 : value); }

void* OpenMsAdpcm(const WAVEFORMATEX* source) {
    uint32_t channels = source->nChannels;
    if (source->wFormatTag != WAVE_FORMAT_ADPCM || channels < 1 || channels > 2 || source->wBitsPerSample != 4 ||
        source->nSamplesPerSec == 0 || source->nSamplesPerSec > 200000 || source->nBlockAlign < 7 * channels ||
        source->cbSize < 4)
        return nullptr;
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
    uint32_t samplesPerBlock = static_cast<uint16_t>(ReadInt16(extra));
    uint32_t coefficientCount = static_cast<uint16_t>(ReadInt16(extra + 2));
    if (coefficientCount < 1 || coefficientCount > 256 || source->cbSize < 4 + 4 * coefficientCount) return nullptr;
    uint32_t framesInBlock = (source->nBlockAlign - 7 * channels) * 2 / channels + 2;
    if (samplesPerBlock < 2 || samplesPerBlock > framesInBlock) samplesPerBlock = framesInBlock;
    auto* state = new (std::nothrow) MsAdpcmState;
    if (!state) return nullptr;
    MakePcm16Format(source, &state->layout.pcm);
    state->layout.blockAlign = source->nBlockAlign;
    state->layout.framesPerBlock = samplesPerBlock;
    state->layout.headerBytes = 7 * channels;
    state->coefficientCount = static_cast<int>(coefficientCount);
    state->wide = false;
    for (uint32_t i = 0; i < coefficientCount; ++i) {
        state->coefficients[i][0] = ReadInt16(extra + 4 + 4 * i);
        state->coefficients[i][1] = ReadInt16(extra + 6 + 4 * i);
        // |sample| <= 32,768: the sum of both products fits 32 bits while |c1| + |c2| < 65,536.
        if (std::abs(state->coefficients[i][0]) + std::abs(state->coefficients[i][1]) >= 65536) state->wide = true;
    }
    return state;
}

uint32_t MsFramesOfBlock(const AdpcmBlockLayout& layout, uint32_t bytes) {
    if (bytes < layout.headerBytes) return 0;
    uint32_t frames = (bytes - layout.headerBytes) * 2 / layout.pcm.nChannels + 2;
    return std::min(frames, layout.framesPerBlock);
}

struct MsChannel {
    int coefficient1, coefficient2, delta, sample1, sample2;
};

// Wide: 64-bit prediction, for coefficient pairs whose products could overflow 32 bits.
template <bool Wide>
inline int16_t DecodeMsCode(MsChannel* channel, int code) {
    int signedCode = code >= 8 ? code - 16 : code;
    int sample;
    if constexpr (Wide) {
        int64_t predicted = (static_cast<int64_t>(channel->sample1) * channel->coefficient1 +
                             static_cast<int64_t>(channel->sample2) * channel->coefficient2) >>
                            8;
        sample = Clamp16(predicted + signedCode * channel->delta);
    } else {
        // Below 2^23 + 2^25: 32 bits hold the whole sum.
        int predicted = (channel->sample1 * channel->coefficient1 + channel->sample2 * channel->coefficient2) >> 8;
        int value = predicted + signedCode * channel->delta;
        sample = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
    }
    channel->sample2 = channel->sample1;
    channel->sample1 = sample;
    int delta = (kAdaptation[code] * channel->delta) >> 8;
    // Damaged codes can grow the step without bound: it stops where the next product still fits.
    channel->delta = delta < 16 ? 16 : delta > kMaxDelta ? kMaxDelta : delta;
    return static_cast<int16_t>(sample);
}

template <int Channels, bool Wide>
void DecodeMsBlockTyped(const MsAdpcmState& state, const uint8_t* block, uint32_t frames, int16_t* out) {
    MsChannel channels[Channels];
    for (int c = 0; c < Channels; ++c) {
        // A predictor past the table is damage: the last pair stands in, as the decoder cannot stop mid-block.
        int predictor = std::min<int>(block[c], state.coefficientCount - 1);
        channels[c].coefficient1 = state.coefficients[predictor][0];
        channels[c].coefficient2 = state.coefficients[predictor][1];
        channels[c].delta = ReadInt16(block + Channels + 2 * c);
        channels[c].sample1 = ReadInt16(block + 3 * Channels + 2 * c);
        channels[c].sample2 = ReadInt16(block + 5 * Channels + 2 * c);
        out[c] = static_cast<int16_t>(channels[c].sample2);
        if (frames > 1) out[Channels + c] = static_cast<int16_t>(channels[c].sample1);
    }
    const uint8_t* codes = block + 7 * Channels;
    uint32_t count = frames > 2 ? (frames - 2) * Channels : 0;
    int16_t* write = out + 2 * Channels;
    // Each byte holds two codes, high nibble first: left then right in stereo, two samples in mono.
    uint32_t pairs = count / 2;
    for (uint32_t i = 0; i < pairs; ++i) {
        uint8_t byte = codes[i];
        write[2 * i] = DecodeMsCode<Wide>(&channels[0], byte >> 4);
        write[2 * i + 1] = DecodeMsCode<Wide>(&channels[Channels - 1], byte & 0x0F);
    }
    if (count & 1) write[count - 1] = DecodeMsCode<Wide>(&channels[0], codes[pairs] >> 4);
}

void DecodeMsBlock(const void* opaque, const uint8_t* block, uint32_t, uint32_t frames, int16_t* out) {
    const auto& state = *static_cast<const MsAdpcmState*>(opaque);
    bool stereo = state.layout.pcm.nChannels == 2;
    if (state.wide)
        stereo ? DecodeMsBlockTyped<2, true>(state, block, frames, out)
               : DecodeMsBlockTyped<1, true>(state, block, frames, out);
    else
        stereo ? DecodeMsBlockTyped<2, false>(state, block, frames, out)
               : DecodeMsBlockTyped<1, false>(state, block, frames, out);
}

void CloseMsAdpcm(void* state) { delete static_cast<MsAdpcmState*>(state); }
void MsPcm(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<MsAdpcmState*>(state)->layout.pcm; }
uint32_t MsPcmSize(void* state, uint32_t bytes) {
    return AdpcmPcmSizeOfSource(static_cast<MsAdpcmState*>(state)->layout, bytes);
}
uint32_t MsSourceSize(void* state, uint32_t bytes) {
    return AdpcmSourceSizeOfPcm(static_cast<MsAdpcmState*>(state)->layout, bytes);
}

void ConvertMsAdpcm(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                    uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<MsAdpcmState*>(opaque);
    AdpcmConvertBlocks(state->layout, state, MsFramesOfBlock, DecodeMsBlock, source, sourceBytes, used, pcm, pcmBytes,
                       made);
}
}  // namespace

const AcmCodec g_msAdpcmCodec = {WAVE_FORMAT_ADPCM, OpenMsAdpcm,  CloseMsAdpcm,  MsPcm,
                                 MsPcmSize,         MsSourceSize, ConvertMsAdpcm};

}  // namespace zb::codec
