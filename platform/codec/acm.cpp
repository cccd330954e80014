// The compression-manager calls over the table of codecs.
#include "platform/codec/acm.h"

#include <cstring>
#include <new>

#include "platform/codec/acm_codec.h"

namespace zb::codec {

// Every call on an open stream reaches a codec through its function table. The source's format tag
// picks the codec, whose open call yields an opaque state; a stream ties the two together and owns
// that state until acmStreamClose. A caller opens a stream, prepares a header, converts as often
// as needed, then unprepares and closes. acmFormatSuggest follows the same opening path but closes
// the state at once, as it only wants the PCM format.
struct AcmStream {
    const AcmCodec* codec;
    void* state;
    WAVEFORMATEX pcm;
};

namespace {
// The table stores addresses only, so it does not depend on the codec objects being initialised
// first. The first entry with a matching tag wins, and a codec not listed here is never found.
const AcmCodec* const kCodecs[] = {&g_msAdpcmCodec, &g_imaAdpcmCodec,   &g_alawCodec,
                                   &g_mulawCodec,   &g_mpegLayer3Codec, &g_mpegCodec,
                                   &g_pcmCodec,     &g_floatCodec,      &g_extensibleCodec};

const AcmCodec* FindCodec(uint16_t tag) {
    for (const AcmCodec* codec : kCodecs)
        if (codec->formatTag == tag) return codec;
    return nullptr;
}

// The codec that reads a source format, its state and the PCM it decodes to; false when none does.
bool OpenCodec(const WAVEFORMATEX* source, const AcmCodec** codec, void** state, WAVEFORMATEX* pcm) {
    *codec = FindCodec(source->wFormatTag);
    *state = *codec ? (*codec)->open(source) : nullptr;
    // A null state covers both an unknown tag and a codec that refused the format; either way
    // nothing is left to close.
    if (!*state) return false;
    (*codec)->pcmFormat(*state, pcm);
    return true;
}

// Size of the largest format record a codec reads: WAVEFORMATEX + the MS ADPCM coefficient table.
constexpr uint32_t kMaxFormatSize = 18 + 4 + 256 * 4;
}  // namespace

void MakePcm16Format(const WAVEFORMATEX* source, WAVEFORMATEX* pcm) {
    *pcm = WAVEFORMATEX{};
    pcm->wFormatTag = WAVE_FORMAT_PCM;
    pcm->nChannels = source->nChannels;
    pcm->nSamplesPerSec = source->nSamplesPerSec;
    pcm->wBitsPerSample = 16;
    pcm->nBlockAlign = static_cast<uint16_t>(2 * source->nChannels);
    // Needs the rate and block size set above: stereo at 44,100 Hz gives 4 bytes a frame and
    // 176,400 bytes a second.
    pcm->nAvgBytesPerSec = pcm->nSamplesPerSec * pcm->nBlockAlign;
    pcm->cbSize = 0;
}

MMRESULT acmFormatSuggest(HACMDRIVER, const WAVEFORMATEX* source, WAVEFORMATEX* destination, uint32_t destinationSize,
                          uint32_t flags) {
    // 16 bytes reach through wBitsPerSample; only cbSize may be left out of the destination.
    if (!source || !destination || destinationSize < 16) return MMSYSERR_INVALPARAM;
    if ((flags & ACM_FORMATSUGGESTF_WFORMATTAG) && destination->wFormatTag != WAVE_FORMAT_PCM)
        return ACMERR_NOTPOSSIBLE;
    const AcmCodec* codec = nullptr;
    void* state = nullptr;
    WAVEFORMATEX pcm;
    if (!OpenCodec(source, &codec, &state, &pcm)) return ACMERR_NOTPOSSIBLE;
    codec->close(state);
    memcpy(destination, &pcm, destinationSize < sizeof(pcm) ? destinationSize : sizeof(pcm));
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER, const WAVEFORMATEX* source, const WAVEFORMATEX* destination,
                       void* filter, uintptr_t callback, uintptr_t, uint32_t flags) {
    if (stream) *stream = nullptr;
    if (!source || !destination || filter || callback) return MMSYSERR_INVALPARAM;
    // Past this check a null stream pointer means a query, which returns before the handle is
    // stored.
    if (!stream && !(flags & ACM_STREAMOPENF_QUERY)) return MMSYSERR_INVALPARAM;
    const AcmCodec* codec = nullptr;
    void* state = nullptr;
    WAVEFORMATEX pcm;
    if (!OpenCodec(source, &codec, &state, &pcm)) return ACMERR_NOTPOSSIBLE;
    // The destination must equal what the codec produces, as no step here resamples or remixes.
    // nAvgBytesPerSec and cbSize are not compared.
    if (destination->wFormatTag != WAVE_FORMAT_PCM || destination->nChannels != pcm.nChannels ||
        destination->nSamplesPerSec != pcm.nSamplesPerSec || destination->wBitsPerSample != pcm.wBitsPerSample ||
        destination->nBlockAlign != pcm.nBlockAlign) {
        // The state is open from here on, so each early return has to close it.
        codec->close(state);
        return ACMERR_NOTPOSSIBLE;
    }
    if (flags & ACM_STREAMOPENF_QUERY) {
        codec->close(state);
        return MMSYSERR_NOERROR;
    }
    auto* opened = new (std::nothrow) AcmStream{codec, state, pcm};
    if (!opened) {
        codec->close(state);
        return MMSYSERR_NOMEM;
    }
    *stream = opened;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM stream, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    stream->codec->close(stream->state);
    delete stream;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!output) return MMSYSERR_INVALPARAM;
    // ACM_STREAMSIZEF_SOURCE is 0 and cannot be tested as a bit, hence the comparison of the whole
    // value.
    if (flags == ACM_STREAMSIZEF_SOURCE)
        *output = stream->codec->pcmSizeOfSource(stream->state, input);
    else if (flags == ACM_STREAMSIZEF_DESTINATION)
        *output = stream->codec->sourceSizeOfPcm(stream->state, input);
    else
        return MMSYSERR_INVALFLAG;
    // Zero counts as failure: an ADPCM destination smaller than one decoded block has room for no
    // whole block.
    return *output ? MMSYSERR_NOERROR : ACMERR_NOTPOSSIBLE;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || header->cbStruct < sizeof(ACMSTREAMHEADER) || !header->pbSrc || !header->pbDst)
        return MMSYSERR_INVALPARAM;
    // Assigned rather than or-ed, which also clears the done flag of an earlier conversion.
    header->fdwStatus = ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    if (!header || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t) {
    if (!stream) return MMSYSERR_INVALHANDLE;
    // The flag stands for the pointer checks made in acmStreamPrepareHeader, which are not
    // repeated here.
    if (!header || !(header->fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED)) return ACMERR_UNPREPARED;
    uint32_t used = 0, made = 0;
    stream->codec->convert(stream->state, header->pbSrc, header->cbSrcLength, &used, header->pbDst, header->cbDstLength,
                           &made);
    // Success is returned even when nothing was decoded; the caller has to go by these two counts
    // to advance.
    header->cbSrcLengthUsed = used;
    header->cbDstLengthUsed = made;
    header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
    return MMSYSERR_NOERROR;
}

MMRESULT acmMetrics(void*, uint32_t metric, void* value) {
    if (!value) return MMSYSERR_INVALPARAM;
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT) return MMSYSERR_INVALPARAM;
    *static_cast<uint32_t*>(value) = kMaxFormatSize;
    return MMSYSERR_NOERROR;
}

}  // namespace zb::codec
