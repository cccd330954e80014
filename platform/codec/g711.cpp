// A-law and µ-law (ITU-T G.711): one byte per sample, expanded to 16-bit
// PCM through a 256-entry table.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/codec/acm_codec.h"

namespace zb::codec {

namespace {
// Expands each companded byte to one 16-bit sample by table lookup. Opening checks the source
// format and runs one of the two expanders over all 256 byte values, so converting is a plain
// lookup. The size functions and the converter work from the opened state and round down to whole
// frames, which keeps left and right in step.
int16_t ExpandALaw(uint8_t value) {
    value ^= 0x55;
    int magnitude = (value & 0x0F) << 4;
    int segment = (value & 0x70) >> 4;
    // Segment 0 is linear; later ones add the implied leading bit and double per segment. 0xD5
    // becomes 0x80 after the XOR and gives 8; 0xAA becomes 0xFF and gives (240 + 264) << 6 =
    // 32256.
    if (segment == 0)
        magnitude += 8;
    else
        magnitude = (magnitude + 0x108) << (segment - 1);
    return static_cast<int16_t>((value & 0x80) ? magnitude : -magnitude);
}

int16_t ExpandMuLaw(uint8_t value) {
    value = static_cast<uint8_t>(~value);
    // The 0x84 bias is added before the shift and taken off after it, so 0xFF gives 0 and 0x00
    // gives 132 - 32256 = -32124.
    int magnitude = (((value & 0x0F) << 3) + 0x84) << ((value & 0x70) >> 4);
    return static_cast<int16_t>((value & 0x80) ? 0x84 - magnitude : magnitude - 0x84);
}

struct G711State {
    WAVEFORMATEX pcm;
    int16_t table[256];
};

template <uint16_t Tag>
void* OpenG711(const WAVEFORMATEX* source) {
    if (source->wFormatTag != Tag || source->wBitsPerSample != 8 || source->nChannels < 1 || source->nChannels > 2 ||
        source->nBlockAlign != source->nChannels || source->nSamplesPerSec == 0 || source->nSamplesPerSec > 200000)
        return nullptr;
    auto* state = new (std::nothrow) G711State;
    if (!state) return nullptr;
    MakePcm16Format(source, &state->pcm);
    for (int i = 0; i < 256; ++i)
        state->table[i] =
            Tag == WAVE_FORMAT_ALAW ? ExpandALaw(static_cast<uint8_t>(i)) : ExpandMuLaw(static_cast<uint8_t>(i));
    return state;
}

void CloseG711(void* state) { delete static_cast<G711State*>(state); }
void G711Pcm(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<G711State*>(state)->pcm; }

uint32_t G711PcmSize(void* state, uint32_t sourceBytes) {
    uint32_t channels = static_cast<G711State*>(state)->pcm.nChannels;
    uint64_t bytes = static_cast<uint64_t>(sourceBytes / channels * channels) * 2;
    // The cap is a multiple of 4, so it still holds whole stereo frames.
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu & ~3u : static_cast<uint32_t>(bytes);
}

uint32_t G711SourceSize(void* state, uint32_t pcmBytes) {
    uint32_t channels = static_cast<G711State*>(state)->pcm.nChannels;
    return pcmBytes / (2 * channels) * channels;
}

void ConvertG711(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                 uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<G711State*>(opaque);
    uint32_t channels = state->pcm.nChannels;
    // Stereo with 7 source bytes and room for 10 PCM bytes: min(7, 5) is 5, cut to 4 samples, so 4
    // bytes are used and 8 made.
    uint32_t samples = std::min(sourceBytes, pcmBytes / 2) / channels * channels;
    int16_t* out = reinterpret_cast<int16_t*>(pcm);
    for (uint32_t i = 0; i < samples; ++i) out[i] = state->table[source[i]];
    *used = samples;
    *made = samples * 2;
}
}  // namespace

const AcmCodec g_alawCodec = {
    WAVE_FORMAT_ALAW, OpenG711<WAVE_FORMAT_ALAW>, CloseG711, G711Pcm, G711PcmSize, G711SourceSize, ConvertG711};
const AcmCodec g_mulawCodec = {
    WAVE_FORMAT_MULAW, OpenG711<WAVE_FORMAT_MULAW>, CloseG711, G711Pcm, G711PcmSize, G711SourceSize, ConvertG711};

}  // namespace zb::codec
