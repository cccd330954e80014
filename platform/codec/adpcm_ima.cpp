// IMA ADPCM (format tag 0x11, the DVI/Intel form of WAV files). A block
// starts with, per channel, the first sample and the step index; then groups
// of four bytes per channel, eight 4-bit codes each, low nibble first.
#include <new>

#include "platform/codec/acm_codec.h"
#include "platform/codec/adpcm_blocks.h"

namespace zb::codec {

namespace {
// Decodes 4-bit IMA codes to 16-bit samples, block by block. OpenImaAdpcm checks the format and
// fixes the block layout; ConvertIma passes that layout, ImaFramesOfBlock and a mono or stereo
// decoder to AdpcmConvertBlocks, which walks the source. Each block header resets predictor and
// step index, so nothing carries over between blocks or calls. The table below gives the step for
// each index, and indices must stay within 0 to 88.
constexpr int16_t kSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Bit 3 of a code is the sign, so both halves are alike: magnitudes 0 to 3 move the index down by
// one, 4 to 7 raise it by 2 to 8.
constexpr int kIndexChange[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaAdpcmState {
    AdpcmBlockLayout layout;
};

void* OpenImaAdpcm(const WAVEFORMATEX* source) {
    uint32_t channels = source->nChannels;
    // The block must hold at least its header: the subtraction below would otherwise wrap, and the
    // size estimates divide by the block size.
    if (source->wFormatTag != WAVE_FORMAT_IMA_ADPCM || channels < 1 || channels > 2 || source->wBitsPerSample != 4 ||
        source->nSamplesPerSec == 0 || source->nSamplesPerSec > 200000 || source->nBlockAlign < 4 * channels)
        return nullptr;
    // One frame comes from the header and eight from each whole group; the division drops a
    // partial group. A mono block of 256 bytes gives 252 / 4 * 8 + 1 = 505.
    uint32_t framesInBlock = (source->nBlockAlign - 4 * channels) / (4 * channels) * 8 + 1;
    uint32_t samplesPerBlock = framesInBlock;
    if (source->cbSize >= 2) {
        const uint8_t* extra = reinterpret_cast<const uint8_t*>(source) + sizeof(WAVEFORMATEX);
        uint32_t declared = extra[0] | extra[1] << 8;
        // The declared count may only lower the result, since a larger one would read codes beyond
        // the block.
        if (declared >= 1 && declared < framesInBlock) samplesPerBlock = declared;
    }
    auto* state = new (std::nothrow) ImaAdpcmState;
    if (!state) return nullptr;
    MakePcm16Format(source, &state->layout.pcm);
    state->layout.blockAlign = source->nBlockAlign;
    state->layout.framesPerBlock = samplesPerBlock;
    state->layout.headerBytes = 4 * channels;
    return state;
}

uint32_t ImaFramesOfBlock(const AdpcmBlockLayout& layout, uint32_t bytes) {
    uint32_t channels = layout.pcm.nChannels;
    if (bytes < layout.headerBytes) return 0;
    uint32_t frames = (bytes - layout.headerBytes) / (4 * channels) * 8 + 1;
    return std::min(frames, layout.framesPerBlock);
}

struct ImaChannel {
    int predictor;
    int index;
};

// The next step index for every index and code, clamped to 0..88 once here rather than per sample.
struct NextIndexTable {
    uint8_t next[89][16];
    NextIndexTable() {
        for (int index = 0; index < 89; ++index)
            for (int code = 0; code < 16; ++code) {
                int value = index + kIndexChange[code];
                next[index][code] = static_cast<uint8_t>(value < 0 ? 0 : value > 88 ? 88 : value);
            }
    }
};
// Filled during static initialisation, so a decode run from another file's initialiser could find
// it still zero.
const NextIndexTable kNextIndex;

// With index 8 (step 16) and code 5, the difference is 2 + 4 + 16 = 22 and the index moves to 12.
// Code 13 gives -22 and the same index.
inline int16_t DecodeImaCode(ImaChannel* channel, int code) {
    int step = kSteps[channel->index];
    // Each shift truncates by itself and must stay separate: step 7 with code 3 gives 0 + 1 + 3 =
    // 4, while 7 * 7 / 8 would give 6.
    int difference = step >> 3;
    difference += (code & 1) ? step >> 2 : 0;
    difference += (code & 2) ? step >> 1 : 0;
    difference += (code & 4) ? step : 0;
    int predictor = channel->predictor + ((code & 8) ? -difference : difference);
    predictor = predictor < -32768 ? -32768 : predictor > 32767 ? 32767 : predictor;
    channel->predictor = predictor;
    channel->index = kNextIndex.next[channel->index][code];
    return static_cast<int16_t>(predictor);
}

template <int Channels>
void DecodeImaBlockTyped(const uint8_t* block, uint32_t frames, int16_t* out) {
    ImaChannel channels[Channels];
    for (int c = 0; c < Channels; ++c) {
        channels[c].predictor = static_cast<int16_t>(block[4 * c] | block[4 * c + 1] << 8);
        // The byte comes from the data and may exceed 88, which would index past both tables.
        channels[c].index = block[4 * c + 2] > 88 ? 88 : block[4 * c + 2];
        // The header sample is itself frame 0, so the codes start at frame 1 and frames must be at
        // least 1.
        out[c] = static_cast<int16_t>(channels[c].predictor);
    }
    const uint8_t* group = block + 4 * Channels;
    uint32_t first = 1;
    // Whole groups: four bytes per channel, eight samples, low nibble first.
    for (; first + 8 <= frames; first += 8, group += 4 * Channels) {
        int16_t* at = out + first * Channels;
        for (int c = 0; c < Channels; ++c) {
            // In stereo, bytes 0 to 3 of a group belong to the first channel and 4 to 7 to the
            // second; the output index interleaves them.
            const uint8_t* codes = group + 4 * c;
            for (int k = 0; k < 4; ++k) {
                at[(2 * k) * Channels + c] = DecodeImaCode(&channels[c], codes[k] & 0x0F);
                at[(2 * k + 1) * Channels + c] = DecodeImaCode(&channels[c], codes[k] >> 4);
            }
        }
    }
    // The last group of a block whose sample count is not 1 + a multiple of 8.
    if (first < frames) {
        // Between 1 and 7 codes per channel remain: 500 mono frames leave 3 after 1 + 62 * 8 =
        // 497.
        uint32_t count = frames - first;
        for (int c = 0; c < Channels; ++c) {
            const uint8_t* codes = group + 4 * c;
            for (uint32_t k = 0; k < count; ++k) {
                int code = (k & 1) ? codes[k >> 1] >> 4 : codes[k >> 1] & 0x0F;
                out[(first + k) * Channels + c] = DecodeImaCode(&channels[c], code);
            }
        }
    }
}

void DecodeImaMono(const void*, const uint8_t* block, uint32_t, uint32_t frames, int16_t* out) {
    DecodeImaBlockTyped<1>(block, frames, out);
}
void DecodeImaStereo(const void*, const uint8_t* block, uint32_t, uint32_t frames, int16_t* out) {
    DecodeImaBlockTyped<2>(block, frames, out);
}

void CloseIma(void* state) { delete static_cast<ImaAdpcmState*>(state); }
void ImaPcm(void* state, WAVEFORMATEX* pcm) { *pcm = static_cast<ImaAdpcmState*>(state)->layout.pcm; }
uint32_t ImaPcmSize(void* state, uint32_t bytes) {
    return AdpcmPcmSizeOfSource(static_cast<ImaAdpcmState*>(state)->layout, bytes);
}
uint32_t ImaSourceSize(void* state, uint32_t bytes) {
    return AdpcmSourceSizeOfPcm(static_cast<ImaAdpcmState*>(state)->layout, bytes);
}

void ConvertIma(void* opaque, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                uint32_t pcmBytes, uint32_t* made) {
    auto* state = static_cast<ImaAdpcmState*>(opaque);
    AdpcmConvertBlocks(state->layout, state, ImaFramesOfBlock,
                       state->layout.pcm.nChannels == 2 ? DecodeImaStereo : DecodeImaMono, source, sourceBytes, used,
                       pcm, pcmBytes, made);
}
}  // namespace

// Filled by position: the two size functions have the same signature, so swapping them would still
// compile.
const AcmCodec g_imaAdpcmCodec = {WAVE_FORMAT_IMA_ADPCM, OpenImaAdpcm, CloseIma, ImaPcm, ImaPcmSize,
                                  ImaSourceSize,         ConvertIma};

}  // namespace zb::codec
