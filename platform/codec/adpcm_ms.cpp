// Microsoft ADPCM (format tag 2). A block starts with, per channel, the
// predictor index, the initial delta and the two newest samples (newest
// first in the file, played oldest first); then 4-bit codes, high nibble
// first, alternating channels in stereo. The format record carries the
// samples per block and the coefficient pairs (the standard seven, or the
// file's own).
#include <cstring>
#include <new>

#include "platform/codec/acm_codec.h"
#include "platform/codec/adpcm_blocks.h"

namespace {
constexpr int kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

struct MsAdpcmState {
    AdpcmBlockLayout layout;
    int coefficientCount;
    int16_t coefficients[256][2];
};

inline int16_t ReadInt16(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

inline int Clamp16(int64_t value) {
    return static_cast<int>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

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
    for (uint32_t i = 0; i < coefficientCount; ++i) {
        state->coefficients[i][0] = ReadInt16(extra + 4 + 4 * i);
        state->coefficients[i][1] = ReadInt16(extra + 6 + 4 * i);
    }
    return state;
}

uint32_t MsFramesOfBlock(const AdpcmBlockLayout& layout, uint32_t bytes) {
    if (bytes < layout.headerBytes) return 0;
    uint32_t frames = (bytes - layout.headerBytes) * 2 / layout.pcm.nChannels + 2;
    return std::min(frames, layout.framesPerBlock);
}

template <int Channels>
void DecodeMsBlockTyped(const MsAdpcmState& state, const uint8_t* block, uint32_t frames, int16_t* out) {
    int coefficient1[Channels], coefficient2[Channels], delta[Channels], sample1[Channels], sample2[Channels];
    for (int c = 0; c < Channels; ++c) {
        // A predictor past the table is damage: the last pair stands in, as the decoder cannot stop mid-block.
        int predictor = std::min<int>(block[c], state.coefficientCount - 1);
        coefficient1[c] = state.coefficients[predictor][0];
        coefficient2[c] = state.coefficients[predictor][1];
        delta[c] = ReadInt16(block + Channels + 2 * c);
        sample1[c] = ReadInt16(block + 3 * Channels + 2 * c);
        sample2[c] = ReadInt16(block + 5 * Channels + 2 * c);
        out[c] = static_cast<int16_t>(sample2[c]);
        if (frames > 1) out[Channels + c] = static_cast<int16_t>(sample1[c]);
    }
    const uint8_t* codes = block + 7 * Channels;
    uint32_t count = frames > 2 ? (frames - 2) * Channels : 0;
    int16_t* write = out + 2 * Channels;
    for (uint32_t i = 0; i < count; ++i) {
        int c = Channels == 2 ? static_cast<int>(i & 1) : 0;
        int code = (i & 1) ? codes[i >> 1] & 0x0F : codes[i >> 1] >> 4;
        int signedCode = code >= 8 ? code - 16 : code;
        int64_t predicted = (static_cast<int64_t>(sample1[c]) * coefficient1[c] +
                             static_cast<int64_t>(sample2[c]) * coefficient2[c]) >> 8;
        int sample = Clamp16(predicted + static_cast<int64_t>(signedCode) * delta[c]);
        sample2[c] = sample1[c];
        sample1[c] = sample;
        delta[c] = (kAdaptation[code] * delta[c]) >> 8;
        if (delta[c] < 16) delta[c] = 16;
        write[i] = static_cast<int16_t>(sample);
    }
}

void DecodeMsBlock(const void* opaque, const uint8_t* block, uint32_t, uint32_t frames, int16_t* out) {
    const auto& state = *static_cast<const MsAdpcmState*>(opaque);
    if (state.layout.pcm.nChannels == 2)
        DecodeMsBlockTyped<2>(state, block, frames, out);
    else
        DecodeMsBlockTyped<1>(state, block, frames, out);
}

void CloseMsAdpcm(void* state) { delete static_cast<MsAdpcmState*>(state); }
void MsPcm(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<MsAdpcmState*>(state)->layout.pcm; }
uint32_t MsPcmSize(void* state, uint32_t bytes) { return AdpcmPcmSizeOfSource(static_cast<MsAdpcmState*>(state)->layout, bytes); }
uint32_t MsSourceSize(void* state, uint32_t bytes) { return AdpcmSourceSizeOfPcm(static_cast<MsAdpcmState*>(state)->layout, bytes); }

void ConvertMsAdpcm(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                    uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<MsAdpcmState*>(opaque);
    AdpcmConvertBlocks(state->layout, state, MsFramesOfBlock, DecodeMsBlock, source, sourceBytes, used, pcm, pcmBytes,
                       made);
}
}  // namespace

const AcmCodec g_msAdpcmCodec = {WAVE_FORMAT_ADPCM, OpenMsAdpcm, CloseMsAdpcm, MsPcm, MsPcmSize, MsSourceSize,
                                 ConvertMsAdpcm};
