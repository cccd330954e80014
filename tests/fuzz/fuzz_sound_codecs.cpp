// Fuzzes the sound-data decoders directly: the input is a format record (its
// cbSize says how long) followed by source data. Any format a decoder takes
// is converted in ranges of several sizes into destinations of several sizes;
// every conversion must stay within both and report what it used and made.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codec/acm.h"

using namespace zb;
using namespace zb::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < sizeof(WAVEFORMATEX)) return 0;
    WAVEFORMATEX head;
    memcpy(&head, data, sizeof(head));
    size_t formatBytes = sizeof(WAVEFORMATEX) + head.cbSize;
    if (formatBytes > size) return 0;
    // The record in a block of exactly its size, so a read past cbSize is caught.
    std::vector<uint8_t> format(data, data + formatBytes);
    const auto* source = reinterpret_cast<const WAVEFORMATEX*>(format.data());
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return 0;
    HACMSTREAM stream = nullptr;
    if (acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME) != MMSYSERR_NOERROR)
        return 0;
    std::vector<uint8_t> input(data + formatBytes, data + size);
    uint32_t consumed = 0;
    const uint32_t outputs[] = {4096, 1, 65536, 700};
    for (int round = 0; consumed < input.size() && round < 256; ++round) {
        uint32_t outputSize = outputs[round % 4];
        uint32_t range = 0;
        if (acmStreamSize(stream, outputSize, &range, ACM_STREAMSIZEF_DESTINATION) != MMSYSERR_NOERROR || range == 0)
            range = outputSize;
        uint32_t left = static_cast<uint32_t>(input.size()) - consumed;
        if (range > left) range = left;
        std::vector<uint8_t> sourceRange(input.begin() + consumed, input.begin() + consumed + range);
        std::vector<uint8_t> output(outputSize);
        ACMSTREAMHEADER header{};
        header.cbStruct = sizeof(header);
        header.pbSrc = sourceRange.data();
        header.cbSrcLength = range;
        header.pbDst = output.data();
        header.cbDstLength = outputSize;
        if (acmStreamPrepareHeader(stream, &header, 0) != MMSYSERR_NOERROR) break;
        acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
        acmStreamUnprepareHeader(stream, &header, 0);
        if (header.cbSrcLengthUsed > range || header.cbDstLengthUsed > outputSize) abort();
        if (header.cbDstLengthUsed % pcm.nBlockAlign) abort();
        if (header.cbSrcLengthUsed == 0 && header.cbDstLengthUsed == 0 && outputSize >= 65536) break;
        consumed += header.cbSrcLengthUsed ? header.cbSrcLengthUsed : 1;
    }
    uint32_t estimate = 0;
    acmStreamSize(stream, static_cast<uint32_t>(input.size()), &estimate, ACM_STREAMSIZEF_SOURCE);
    acmStreamClose(stream, 0);
    return 0;
}
