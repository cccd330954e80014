// The PCM converter: PCM the device cannot play as it stands (24- and 32-bit
// integers, 32- and 64-bit floats, and the WAVE_FORMAT_EXTENSIBLE records
// that carry them) to 16-bit PCM, mono or stereo. Integers keep their top 16
// bits; floats are scaled by 32,768, rounded and clamped.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/codec/acm_codec.h"

namespace zb::codec {

namespace {
// Converts whole frames of integer or float samples to 16-bit ones. Opening accepts a record only
// under the codec's own tag, resolves an extensible record to the tag inside it, and stores the
// sample kind and sizes in a state that the other functions read. The size functions and the
// converter count in whole frames, so a partial frame at the end is left unused.
enum class SampleKind { Integer, Float };

struct PcmState {
    WAVEFORMATEX pcm;
    SampleKind kind;
    uint32_t bytesPerSample;
    // Bytes of one source frame. It is a divisor later; the checks in OpenPcm keep it at 1 or
    // more.
    uint32_t blockAlign;
};

// The sub-format GUID of an extensible record: KSDATAFORMAT_SUBTYPE_PCM (1) or _IEEE_FLOAT (3).
bool ReadSubFormat(const WAVEFORMATEX* source, uint16_t* tag) {
    // The extension is 6 bytes of other fields and then the 16-byte GUID, 22 in all; a shorter one
    // would put the GUID reads past the record.
    if (source->cbSize < 22) return false;
    const uint8_t* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
    static const uint8_t kTail[12] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38};
    const uint8_t* guid = extra + 6;
    // Only the first two GUID bytes carry the format tag; the other fourteen must match exactly,
    // or the sub-format is refused.
    if (memcmp(guid + 2, kTail, sizeof(kTail)) != 0 || guid[14] != 0x9B || guid[15] != 0x71) return false;
    *tag = static_cast<uint16_t>(guid[0] | guid[1] << 8);
    return true;
}

template <uint16_t Tag>
void* OpenPcm(const WAVEFORMATEX* source) {
    uint16_t tag = source->wFormatTag;
    if (tag != Tag) return nullptr;
    // Replaces tag with the inner one, so the checks below treat plain and extensible records
    // alike. An inner tag other than PCM or float fails them.
    if (tag == WAVE_FORMAT_EXTENSIBLE && !ReadSubFormat(source, &tag)) return nullptr;
    uint32_t bits = source->wBitsPerSample;
    bool integer = tag == WAVE_FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    bool floating = tag == WAVE_FORMAT_IEEE_FLOAT && (bits == 32 || bits == 64);
    // The block size must agree with the sample size because the converter steps by samples but
    // counts by frames: 24-bit stereo must state 2 * 24 / 8 = 6.
    if ((!integer && !floating) || source->nChannels < 1 || source->nChannels > 2 || source->nSamplesPerSec < 100 ||
        source->nSamplesPerSec > 200000 || source->nBlockAlign != source->nChannels * bits / 8)
        return nullptr;
    auto* state = new (std::nothrow) PcmState;
    if (!state) return nullptr;
    MakePcm16Format(source, &state->pcm);
    state->kind = integer ? SampleKind::Integer : SampleKind::Float;
    state->bytesPerSample = bits / 8;
    state->blockAlign = source->nBlockAlign;
    return state;
}

void ClosePcm(void* state) { delete static_cast<PcmState*>(state); }
void PcmFormat(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<PcmState*>(state)->pcm; }

uint32_t PcmSizeOfSource(void* opaque, uint32_t sourceBytes) {
    auto* state = static_cast<PcmState*>(opaque);
    // Widened to 64 bits because 8-bit sources double in size. The cap is a multiple of 4, a whole
    // number of mono or stereo frames.
    uint64_t bytes = static_cast<uint64_t>(sourceBytes / state->blockAlign) * state->pcm.nBlockAlign;
    return bytes > 0x7FFFFFFF ? 0x7FFFFFFF & ~3u : static_cast<uint32_t>(bytes);
}

uint32_t SourceSizeOfPcm(void* opaque, uint32_t pcmBytes) {
    auto* state = static_cast<PcmState*>(opaque);
    uint64_t bytes = static_cast<uint64_t>(pcmBytes / state->pcm.nBlockAlign) * state->blockAlign;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

int16_t ToSample16(const PcmState& state, const uint8_t* in) {
    if (state.kind == SampleKind::Integer) {
        switch (state.bytesPerSample) {
            // 8-bit PCM is unsigned with silence at 128: 0 gives -32768, 128 gives 0 and 255 gives
            // 32512.
            case 1: return static_cast<int16_t>((in[0] - 128) << 8);
            case 2: return static_cast<int16_t>(in[0] | in[1] << 8);
            default: {
                // The two most significant bytes of a little-endian sample.
                const uint8_t* top = in + state.bytesPerSample - 2;
                // The low bytes are dropped without rounding: 24-bit 0x123456 is stored as 56 34
                // 12 and gives 0x1234.
                return static_cast<int16_t>(top[0] | top[1] << 8);
            }
        }
    }
    double value;
    if (state.bytesPerSample == 4) {
        float single;
        memcpy(&single, in, 4);
        value = single;
    } else {
        memcpy(&value, in, 8);
    }
    // NaN would pass both clamp comparisons below and reach the integer cast, whose result is then
    // undefined.
    if (!(value == value)) return 0;  // NaN
    double scaled = std::round(value * 32768.0);
    // Clamped before the cast, since full scale does not fit: 1.0 scales to 32768 and gives 32767,
    // while -1.0 gives exactly -32768.
    return static_cast<int16_t>(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
}

void ConvertPcm(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<PcmState*>(opaque);
    // The smaller side decides. For 24-bit stereo, 20 source bytes hold 3 frames and 8 PCM bytes
    // hold 2, so 2 are converted: 12 bytes used, 8 made.
    uint32_t frames = std::min(sourceBytes / state->blockAlign, pcmBytes / state->pcm.nBlockAlign);
    uint32_t samples = frames * state->pcm.nChannels;
    auto* out = reinterpret_cast<int16_t*>(pcm);
    for (uint32_t i = 0; i < samples; ++i) out[i] = ToSample16(*state, source + i * state->bytesPerSample);
    *used = frames * state->blockAlign;
    *made = frames * state->pcm.nBlockAlign;
}
}  // namespace

const AcmCodec g_pcmCodec = {WAVE_FORMAT_PCM, OpenPcm<WAVE_FORMAT_PCM>, ClosePcm,  PcmFormat,
                             PcmSizeOfSource, SourceSizeOfPcm,          ConvertPcm};
const AcmCodec g_floatCodec = {WAVE_FORMAT_IEEE_FLOAT,
                               OpenPcm<WAVE_FORMAT_IEEE_FLOAT>,
                               ClosePcm,
                               PcmFormat,
                               PcmSizeOfSource,
                               SourceSizeOfPcm,
                               ConvertPcm};
const AcmCodec g_extensibleCodec = {WAVE_FORMAT_EXTENSIBLE,
                                    OpenPcm<WAVE_FORMAT_EXTENSIBLE>,
                                    ClosePcm,
                                    PcmFormat,
                                    PcmSizeOfSource,
                                    SourceSizeOfPcm,
                                    ConvertPcm};

}  // namespace zb::codec
