// The converter's ACM method (compressed WAV and MP3): the whole compressed
// data in memory, decoded about a second at a time by the platform's
// sound-data decoders; a spare decoder stream stands ready so that a
// backward seek restarts at once. For MPEG audio the decoded lead-in (the
// encoder's and decoder's delay) is dropped and nothing is handed out past
// the counted length, so the PCM is the sound the encoder was given.
#include <cstring>

#include "core/memory.h"
#include "sound/sound_converter.h"

namespace zb {
using namespace codec;

namespace {
// Both formats in the converter must be set before this runs. A failed open gives null, which
// DecodeAcmPiece takes as the end of the data.
HACMSTREAM OpenDecoder(SoundConverter* converter) {
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, converter->acm.sourceFormat, &converter->pcmFormat, nullptr, 0, 0,
                      ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
        return nullptr;
    return stream;
}
}  // namespace

int OpenAcmMethod(SoundConverter* converter, WAVEFORMATEX* sourceFormat, uint8_t* data, int dataSize, int totalSamples,
                  int leadInSamples) {
    converter->acm.sourceFormat = sourceFormat;
    converter->acm.sourceData = data;
    converter->acm.sourceSize = dataSize;
    converter->acm.totalSamples = totalSamples;
    converter->acm.consumed = 0;
    converter->acm.decodedBytes = 0;
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, sourceFormat, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG) == MMSYSERR_NOERROR) {
        converter->pcmFormat = pcm;
        converter->acm.leadInBytes = leadInSamples > 0 ? leadInSamples * pcm.nBlockAlign : 0;
        converter->acm.working = OpenDecoder(converter);
        converter->acm.spare = OpenDecoder(converter);
    }
    if (!converter->acm.working || !converter->acm.spare) {
        CloseAcmMethod(converter);
        return -1;
    }
    converter->method = SOUND_METHOD_ACM;
    return 0;
}

// The streams close before the format they were opened with is freed. The final clearing leaves
// null pointers, so a second call finds nothing to release.
void CloseAcmMethod(SoundConverter* converter) {
    if (converter->acm.working) acmStreamClose(converter->acm.working, 0);
    if (converter->acm.spare) acmStreamClose(converter->acm.spare, 0);
    if (converter->acm.sourceFormat) FreeMemory(converter->acm.sourceFormat);
    if (converter->acm.sourceData) FreeMemory(converter->acm.sourceData);
    memset(&converter->acm, 0, sizeof(converter->acm));
}

void RestartAcmDecoder(SoundConverter* converter) {
    HACMSTREAM old = converter->acm.working;
    converter->acm.working = converter->acm.spare;
    converter->acm.spare = nullptr;
    if (old) acmStreamClose(old, 0);
    converter->acm.spare = OpenDecoder(converter);
    converter->acm.consumed = 0;
    converter->acm.decodedBytes = 0;
}

namespace {
int DecodeRawPiece(SoundConverter* converter) {
    int left = converter->acm.sourceSize - converter->acm.consumed;
    if (left <= 0 || !converter->acm.working) return 0;
    uint32_t sourceBytes = 0;
    if (acmStreamSize(converter->acm.working, static_cast<uint32_t>(converter->bufferSize), &sourceBytes,
                      ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR)
        sourceBytes = 0;
    if (sourceBytes == 0 || sourceBytes > static_cast<uint32_t>(left)) sourceBytes = static_cast<uint32_t>(left);
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = converter->acm.sourceData + converter->acm.consumed;
    header.cbSrcLength = sourceBytes;
    header.pbDst = converter->buffer;
    header.cbDstLength = static_cast<uint32_t>(converter->bufferSize);
    if (acmStreamPrepareHeader(converter->acm.working, &header, 0) != MMSYSERR_NOERROR) {
        converter->acm.consumed = converter->acm.sourceSize;
        return 0;
    }
    acmStreamConvert(converter->acm.working, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
    acmStreamUnprepareHeader(converter->acm.working, &header, 0);
    converter->acm.consumed += static_cast<int>(header.cbSrcLengthUsed);
    if (header.cbDstLengthUsed == 0) {
        converter->acm.consumed = converter->acm.sourceSize;
        return 0;
    }
    return static_cast<int>(header.cbDstLengthUsed);
}
}  // namespace

// The decoder's pieces with the lead-in dropped and nothing handed out past the sound's length.
int DecodeAcmPiece(SoundConverter* converter) {
    while (true) {
        int made = DecodeRawPiece(converter);
        if (made <= 0) return 0;
        int64_t start = converter->acm.decodedBytes;
        converter->acm.decodedBytes += made;
        int64_t drop = converter->acm.leadInBytes - start;
        if (drop < 0) drop = 0;
        if (drop >= made) continue;
        int64_t keep = made - drop;
        if (converter->acm.totalSamples >= 0) {
            int64_t room = static_cast<int64_t>(converter->acm.totalSamples) * converter->pcmFormat.nBlockAlign -
                           (start + drop - converter->acm.leadInBytes);
            if (room <= 0) {
                converter->acm.consumed = converter->acm.sourceSize;
                return 0;
            }
            if (keep > room) keep = room;
        }
        if (drop > 0) memmove(converter->buffer, converter->buffer + drop, static_cast<size_t>(keep));
        return static_cast<int>(keep);
    }
}

}  // namespace zb
