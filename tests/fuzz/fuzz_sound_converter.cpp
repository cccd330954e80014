// Fuzzes the sound converter's reader chain (PCM WAV, compressed WAV, Ogg
// Vorbis, MP3) on a memory stream, then reads what it accepted in pieces of
// several sizes with seeks forward, backward and near, and converts it whole.
// A refused input and a closed converter must leave no memory-manager block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "sound/sound_converter.h"

using namespace zb;
using namespace zb::codec;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int blocks = GetMemoryBlockCount();
    StreamHandle stream = OpenMemoryStream(data, size);
    if (!stream) return 0;
    SoundConverter converter;
    if (OpenSoundConverter(GetMemoryStreamOps(), stream, &converter) == 0) {
        std::vector<uint8_t> piece(5000);
        int total = GetSoundConverterSize(&converter);
        // Bounded work per input: at most a few megabytes of PCM.
        int budget = 4 << 20;
        const int sizes[] = {1, 7, 4096, 5000};
        for (int round = 0; budget > 0 && round < 64; ++round) {
            int got = ReadSoundConverter(&converter, piece.data(), sizes[round % 4]);
            if (got < 0 || got > sizes[round % 4]) abort();
            if (got == 0) break;
            budget -= got;
        }
        int blockAlign = converter.pcmFormat.nBlockAlign ? converter.pcmFormat.nBlockAlign : 1;
        for (int sample : {total / blockAlign / 2, 3, 0, total / blockAlign + 10, 1}) {
            SeekSoundConverter(&converter, sample);
            int got = ReadSoundConverter(&converter, piece.data(), static_cast<int>(piece.size()));
            if (got < 0 || got > static_cast<int>(piece.size())) abort();
        }
        if (total >= 0 && total <= (8 << 20)) {
            WAVEFORMATEX format;
            void* pcm = nullptr;
            int pcmSize = 0;
            if (ConvertWholeSound(&converter, &format, &pcm, &pcmSize) == 0) {
                // Whole conversion reads on past the reported size (an estimate for some formats), so the
                // size it gives may exceed it; it is still whole samples.
                int align = format.nBlockAlign ? format.nBlockAlign : 1;
                if (pcmSize < 0 || pcmSize % align != 0) abort();
                FreeMemory(pcm);
            }
        }
        CloseSoundConverter(&converter);
    }
    GetMemoryStreamOps()->close(stream);
    if (GetMemoryBlockCount() != blocks) abort();
    return 0;
}
