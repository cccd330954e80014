// The contract between the compression-manager calls (acm.cpp) and each
// codec. Private to platform/codec/.
#pragma once

#include <cstdint>

#include "platform/codec/wave_format.h"

namespace zb::codec {

struct AcmCodec {
    uint16_t formatTag;
    // The codec's state for a source format (18 + cbSize bytes); null when the format is not one it reads.
    void* (*open)(const WAVEFORMATEX* source);
    void (*close)(void* state);
    // The PCM it decodes to.
    void (*pcmFormat)(void* state, WAVEFORMATEX* pcm);
    // Bytes of PCM `sourceBytes` make at most, and source bytes whose PCM fits in `pcmBytes`.
    uint32_t (*pcmSizeOfSource)(void* state, uint32_t sourceBytes);
    uint32_t (*sourceSizeOfPcm)(void* state, uint32_t pcmBytes);
    // Block-aligned conversion (see acmStreamConvert).
    void (*convert)(void* state, const uint8_t* source, uint32_t sourceBytes, uint32_t* used, uint8_t* pcm,
                    uint32_t pcmBytes, uint32_t* made);
};

extern const AcmCodec g_msAdpcmCodec;
extern const AcmCodec g_imaAdpcmCodec;
extern const AcmCodec g_alawCodec;
extern const AcmCodec g_mulawCodec;
extern const AcmCodec g_mpegLayer3Codec;
extern const AcmCodec g_mpegCodec;
extern const AcmCodec g_pcmCodec;
extern const AcmCodec g_floatCodec;
extern const AcmCodec g_extensibleCodec;

// 16-bit PCM with the source's channels and rate.
void MakePcm16Format(const WAVEFORMATEX* source, WAVEFORMATEX* pcm);

}  // namespace zb::codec
