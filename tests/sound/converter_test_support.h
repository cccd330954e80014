// A converter opened over bytes in memory, for the converter and decoder tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "sound/sound_converter.h"
#include "tests/sound/sound_fixtures.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/test_support.h"

namespace zb {
using codec::WAVEFORMATEX;

// Opens a sound converter over a file image held in memory and closes it again with the object's
// lifetime. Tests look at result first, where 0 means the converter opened, and then call
// WholeSamples for the decoded PCM.
struct OpenedConverter {
    SoundBytes bytes;
    StreamHandle stream = 0;
    SoundConverter converter{};
    int result = -1;

    explicit OpenedConverter(SoundBytes file) : bytes(std::move(file)) {
        // Uses the member, since the parameter has been moved from.
        stream = OpenMemoryStream(bytes.data(), bytes.size());
        result = OpenSoundConverter(GetMemoryStreamOps(), stream, &converter);
    }
    ~OpenedConverter() {
        // The converter reads from the stream, so it closes first.
        if (result == 0) CloseSoundConverter(&converter);
        if (stream) GetMemoryStreamOps()->close(stream);
    }
    // The whole PCM as ConvertWholeSound makes it.
    std::vector<int16_t> WholeSamples() {
        WAVEFORMATEX format{};
        void* pcm = nullptr;
        int size = 0;
        if (ConvertWholeSound(&converter, &format, &pcm, &size) != 0) return {};
        // The size is in bytes; samples of all channels stay interleaved.
        std::vector<int16_t> samples(static_cast<const int16_t*>(pcm), static_cast<const int16_t*>(pcm) + size / 2);
        FreeMemory(pcm);
        return samples;
    }
};

}  // namespace zb
