// The two RIFF WAVE readers. Both walk the same chunks: "RIFF", "WAVE", a
// "fmt " chunk right after "WAVE", then chunks up to "data" (odd sizes
// padded). The PCM reader takes format tag 1 of 8 or 16 bits and reads the
// data from the stream as it goes; the compressed reader takes any other
// format its decoders know (24- and 32-bit and floating-point PCM among them)
// and holds the data whole.
//
// Sizes from the file are checked against the stream: a "data" chunk that
// claims more than the file holds ends where the file ends, and PCM data
// ends at its last whole sample. MPEG audio in WAV has its frames counted
// as in an MP3 file: the format's block size is not the frames' (FFmpeg
// writes 1,152 for frames of 417 bytes), so nothing is estimated from it.
#include <cstring>

#include "core/memory.h"
#include "sound/sound_converter.h"

namespace zb {
using namespace codec;

namespace {
uint32_t ReadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Reads up to "fmt " and its size; the stream is then at the format's first byte.
bool ReadWavHeader(SoundConverter* converter, uint32_t* formatSize) {
    uint8_t header[20];
    if (!ReadExact(converter, header, sizeof(header))) return false;
    if (memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0 || memcmp(header + 12, "fmt ", 4) != 0)
        return false;
    *formatSize = ReadLe32(header + 16);
    converter->formatOffset = static_cast<int>(converter->ops.tell(converter->stream));
    return *formatSize >= 16 && *formatSize <= 0x10000;
}

// After the format: skips its pad byte, walks to "data" and records where it lies.
bool FindDataChunk(SoundConverter* converter, uint32_t formatSize) {
    int64_t size = StreamSize(converter);
    int64_t at = converter->formatOffset + static_cast<int64_t>(formatSize) + (formatSize & 1);
    while (true) {
        if (at + 8 > size || converter->ops.seek(converter->stream, at, STREAM_SEEK_SET) != 0) return false;
        uint8_t chunk[8];
        if (!ReadExact(converter, chunk, sizeof(chunk))) return false;
        uint32_t chunkSize = ReadLe32(chunk + 4);
        at += 8;
        if (memcmp(chunk, "data", 4) == 0) {
            int64_t present = size - at;
            int64_t bytes = chunkSize < present ? chunkSize : present;
            if (bytes > 0x7FFFFFFF) bytes = 0x7FFFFFFF;
            converter->dataOffset = static_cast<int>(at);
            converter->dataSize = static_cast<int>(bytes);
            return at <= 0x7FFFFFFF;
        }
        at += static_cast<int64_t>(chunkSize) + (chunkSize & 1);
    }
}

// A 16-byte PCM format has no cbSize and may leave wBitsPerSample unset: both come from the block.
void CompleteShortPcmFormat(WAVEFORMATEX* format, uint32_t formatSize) {
    if (formatSize != 16 || format->wFormatTag != WAVE_FORMAT_PCM) return;
    if (format->nChannels) format->wBitsPerSample = static_cast<uint16_t>(format->nBlockAlign / format->nChannels * 8);
    format->cbSize = 0;
}
}  // namespace

int OpenPcmWavReader(SoundConverter* converter, int* bufferSize) {
    uint32_t formatSize = 0;
    if (!ReadWavHeader(converter, &formatSize)) return -1;
    WAVEFORMATEX format{};
    if (!ReadExact(converter, &format, formatSize < 18 ? static_cast<int>(formatSize) : 18)) return -1;
    if (format.wFormatTag != WAVE_FORMAT_PCM) return -1;
    CompleteShortPcmFormat(&format, formatSize);
    if (format.nChannels == 0 || format.nBlockAlign == 0) return -1;
    // Deeper PCM goes to the compressed-WAV reader, whose PCM converter makes 16 bits of it.
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return -1;
    converter->formatSize = static_cast<int>(formatSize);
    if (!FindDataChunk(converter, formatSize)) return -1;
    // A file cut inside a sample ends at the sample before: a loop must start on a whole sample again.
    converter->dataSize -= converter->dataSize % format.nBlockAlign;
    format.cbSize = 0;
    converter->pcmFormat = format;
    converter->method = SOUND_METHOD_PCM;
    // One second of the format, whole blocks; at least one block.
    uint32_t second = format.nAvgBytesPerSec / format.nBlockAlign * format.nBlockAlign;
    if (second == 0 || second > (1u << 24)) second = format.nSamplesPerSec * format.nBlockAlign;
    if (second == 0 || second > (1u << 24)) second = format.nBlockAlign * 4096u;
    *bufferSize = static_cast<int>(second);
    converter->ops.seek(converter->stream, converter->dataOffset, STREAM_SEEK_SET);
    return 0;
}

int OpenCompressedWavReader(SoundConverter* converter, int* bufferSize) {
    uint32_t formatSize = 0;
    if (!ReadWavHeader(converter, &formatSize)) return -1;
    // The decoders read 18 + cbSize bytes: the block is at least 18, and cbSize never points past it.
    uint32_t blockSize = formatSize < 18 ? 18 : formatSize;
    auto* format = static_cast<WAVEFORMATEX*>(ZB_ALLOC_ZEROED(blockSize));
    if (!format) return -1;
    if (!ReadExact(converter, format, static_cast<int>(formatSize))) {
        FreeMemory(format);
        return -1;
    }
    CompleteShortPcmFormat(format, formatSize);
    if (formatSize < 18) format->cbSize = 0;
    if (format->cbSize > blockSize - 18) format->cbSize = static_cast<uint16_t>(blockSize - 18);
    converter->formatSize = static_cast<int>(formatSize);
    if (!FindDataChunk(converter, formatSize)) {
        FreeMemory(format);
        return -1;
    }
    auto* data =
        static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(converter->dataSize > 0 ? converter->dataSize : 1)));
    if (!data) {
        FreeMemory(format);
        return -1;
    }
    converter->ops.seek(converter->stream, converter->dataOffset, STREAM_SEEK_SET);
    if (!ReadExact(converter, data, converter->dataSize)) {
        FreeMemory(format);
        FreeMemory(data);
        return -1;
    }
    int audioBytes = converter->dataSize, totalSamples = -1, leadInSamples = 0;
    zb::MpegAudioScan scan;
    if ((format->wFormatTag == WAVE_FORMAT_MPEGLAYER3 || format->wFormatTag == WAVE_FORMAT_MPEG) &&
        zb::ScanMpegAudio(data, 0, audioBytes, &scan) && scan.samples <= 0x7FFFFFFF) {
        audioBytes = static_cast<int>(scan.end - scan.first);
        memmove(data, data + scan.first, static_cast<size_t>(audioBytes));
        totalSamples = static_cast<int>(scan.samples);
        leadInSamples = scan.leadInSamples;
    }
    if (OpenAcmMethod(converter, format, data, audioBytes, totalSamples, leadInSamples) != 0) return -1;
    *bufferSize = static_cast<int>(converter->pcmFormat.nAvgBytesPerSec);
    return 0;
}

}  // namespace zb
