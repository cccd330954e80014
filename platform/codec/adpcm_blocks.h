// What the two ADPCM codecs share: sources made of fixed-size blocks, each
// decoding to a known number of frames, converted whole while their PCM
// fits; a short last block is decoded when it is all the source left.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/codec/wave_format.h"

namespace zb::codec {

struct AdpcmBlockLayout {
    WAVEFORMATEX pcm;
    uint32_t blockAlign;      // source bytes per block
    uint32_t framesPerBlock;  // frames a whole block decodes to
    uint32_t headerBytes;     // bytes of the block header (all channels)
};

inline uint32_t AdpcmPcmSizeOfSource(const AdpcmBlockLayout& layout, uint32_t sourceBytes) {
    uint64_t blocks = (static_cast<uint64_t>(sourceBytes) + layout.blockAlign - 1) / layout.blockAlign;
    uint64_t bytes = blocks * layout.framesPerBlock * layout.pcm.nBlockAlign;
    return bytes > 0x7FFFFFFFu ? 0x7FFFFFFFu / layout.pcm.nBlockAlign * layout.pcm.nBlockAlign
                               : static_cast<uint32_t>(bytes);
}

inline uint32_t AdpcmSourceSizeOfPcm(const AdpcmBlockLayout& layout, uint32_t pcmBytes) {
    uint64_t blockPcm = static_cast<uint64_t>(layout.framesPerBlock) * layout.pcm.nBlockAlign;
    return static_cast<uint32_t>(std::min<uint64_t>(pcmBytes / blockPcm * layout.blockAlign, 0xFFFFFFFFu));
}

// Frames a block of `bytes` (a whole block, or a short last one) decodes to; 0 when it has no full header.
using AdpcmFramesOfBlock = uint32_t (*)(const AdpcmBlockLayout& layout, uint32_t bytes);
// Decodes one block of `bytes` into `frames` frames of interleaved 16-bit PCM.
using AdpcmDecodeBlock = void (*)(const void* state, const uint8_t* block, uint32_t bytes, uint32_t frames,
                                  int16_t* out);

inline void AdpcmConvertBlocks(const AdpcmBlockLayout& layout, const void* state, AdpcmFramesOfBlock framesOf,
                               AdpcmDecodeBlock decode, const uint8_t* source, uint32_t sourceBytes, uint32_t* used,
                               uint8_t* pcm, uint32_t pcmBytes, uint32_t* made) {
    uint32_t consumed = 0, produced = 0;
    while (consumed < sourceBytes) {
        uint32_t bytes = std::min(layout.blockAlign, sourceBytes - consumed);
        uint32_t frames = framesOf(layout, bytes);
        uint32_t out = frames * layout.pcm.nBlockAlign;
        if (frames == 0) {
            consumed += bytes;  // a last block too short for its header holds nothing
            continue;
        }
        if (out > pcmBytes - produced) break;
        decode(state, source + consumed, bytes, frames, reinterpret_cast<int16_t*>(pcm + produced));
        consumed += bytes;
        produced += out;
    }
    *used = consumed;
    *made = produced;
}

}  // namespace zb::codec
