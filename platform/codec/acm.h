// Sound-data decoders in the vocabulary of the audio compression manager:
// a PCM format suggested for a source format, a conversion stream from the
// source format to that PCM (non-real-time), its size estimate, and
// block-aligned conversion of a source range into a destination buffer that
// reports the source bytes used and the destination bytes made.
//
// Codecs (one file each): Microsoft ADPCM and IMA ADPCM, written from their
// published formats; A-law and µ-law; MPEG audio Layers I-III through
// libmpg123; PCM the device does not play as it is (24 and 32 bits, floats,
// extensible records). Every codec decodes to 16-bit PCM with the source's channels and
// rate. Source formats are read within 18 + cbSize bytes: a caller holding a
// shorter format block clamps cbSize first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codec/wave_format.h"

namespace zb::codec {

using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0, MMSYSERR_ERROR = 1, MMSYSERR_INVALHANDLE = 5, MMSYSERR_NOMEM = 7,
                   MMSYSERR_INVALFLAG = 10, MMSYSERR_INVALPARAM = 11, ACMERR_NOTPOSSIBLE = 512, ACMERR_UNPREPARED = 514;

using HACMDRIVER = void*;
struct AcmStream;
using HACMSTREAM = AcmStream*;

constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000, ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000,
                   ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000, ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;
constexpr uint32_t ACM_STREAMOPENF_QUERY = 0x1, ACM_STREAMOPENF_NONREALTIME = 0x4;
constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x0, ACM_STREAMSIZEF_DESTINATION = 0x1;
constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x4, ACM_STREAMCONVERTF_START = 0x10, ACM_STREAMCONVERTF_END = 0x20;
constexpr uint32_t ACM_METRIC_MAX_SIZE_FORMAT = 50;
constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000, ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;

struct ACMSTREAMHEADER {
    uint32_t cbStruct;
    uint32_t fdwStatus;
    uintptr_t dwUser;
    const uint8_t* pbSrc;
    uint32_t cbSrcLength;
    uint32_t cbSrcLengthUsed;
    uintptr_t dwSrcUser;
    uint8_t* pbDst;
    uint32_t cbDstLength;
    uint32_t cbDstLengthUsed;
    uintptr_t dwDstUser;
};

// The PCM format a source decodes to; with ACM_FORMATSUGGESTF_WFORMATTAG the destination's tag
// (PCM) is kept. ACMERR_NOTPOSSIBLE when no codec reads the source.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const WAVEFORMATEX* source, WAVEFORMATEX* destination,
                          uint32_t destinationSize, uint32_t flags);
// A stream from source to destination (the suggested PCM); undone by acmStreamClose.
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const WAVEFORMATEX* source,
                       const WAVEFORMATEX* destination, void* filter, uintptr_t callback, uintptr_t instance,
                       uint32_t flags);
MMRESULT acmStreamClose(HACMSTREAM stream, uint32_t flags);
// ACM_STREAMSIZEF_SOURCE: the destination bytes `input` source bytes make at most;
// ACM_STREAMSIZEF_DESTINATION: the source bytes that fill at most `input` destination bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags);
MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
// Decodes whole source blocks (frames) while their PCM fits; a short last block is decoded when it
// is all the source left. Sets cbSrcLengthUsed and cbDstLengthUsed.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
// ACM_METRIC_MAX_SIZE_FORMAT: the largest format record any codec takes (uint32_t).
MMRESULT acmMetrics(void* object, uint32_t metric, void* value);

}  // namespace zb::codec
