// The converter itself: trying the readers in order, handing out PCM from
// the buffer, seeking by sample, sizes and the whole-sound conversion. The
// readers live in wav_reader.cpp, vorbis_reader.cpp and mp3_reader.cpp.
#include "sound/sound_converter.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"

namespace zb {
using namespace codec;

// Turns a stream of sound data into PCM by letting a list of readers try it, then driving the
// decoding method chosen by the one that accepts. Reads are served through one buffer: validBytes
// counts the bytes waiting in it, readOffset is where they start, and position is the PCM byte
// handed out next, so code that refills, skips or empties the buffer must keep the three in step.
// Running out of data sets atEnd, and a seek that moves clears it. Whole-sound conversion is built
// on the same size, seek and read calls.
int g_movieSoundFlag = 0;
int g_vorbisBytesPerSample = 2;

namespace {
using ReaderFunction = int (*)(SoundConverter* converter, int* bufferSize);
// The order matters: the first reader to return 0 wins and the later ones are not asked.
const ReaderFunction kReaders[] = {OpenPcmWavReader, OpenCompressedWavReader, OpenVorbisReader, OpenMp3Reader};

// Forgets the waiting bytes but leaves position alone; a caller that drops unread bytes must set
// position itself.
void EmptyBuffer(SoundConverter* converter) {
    converter->validBytes = 0;
    converter->readOffset = 0;
}

int DecodePcmPiece(SoundConverter* converter) {
    // Progress is taken from the stream, not from position, which lags behind by the bytes still
    // in the buffer. With dataOffset 44, dataSize 10000 and the stream at 8236, 8192 bytes are
    // consumed and 1808 are left, so the read stops there and does not run into chunks after the
    // data.
    int64_t consumed = converter->ops.tell(converter->stream) - converter->dataOffset;
    int64_t left = converter->dataSize - consumed;
    if (left <= 0) return 0;
    int bytes = left < converter->bufferSize ? static_cast<int>(left) : converter->bufferSize;
    size_t read = converter->ops.read(converter->buffer, 1, static_cast<size_t>(bytes), converter->stream);
    return static_cast<int>(read);
}

// Fills the buffer from its start and returns the byte count; the caller sets validBytes and
// readOffset.
int DecodeNextPiece(SoundConverter* converter) {
    switch (converter->method) {
        case SOUND_METHOD_PCM: return DecodePcmPiece(converter);
        case SOUND_METHOD_ACM: return DecodeAcmPiece(converter);
        default: return DecodeVorbisPiece(converter);
    }
}

// The decoder only runs forward, so a target behind position means starting again from byte 0 and
// decoding up to it. Target and position are both in PCM bytes.
void SeekAcm(SoundConverter* converter, int target) {
    if (target < converter->position) {
        RestartAcmDecoder(converter);
        converter->position = 0;
        EmptyBuffer(converter);
    }
    int bufferStart = converter->position - converter->readOffset;
    // The target is already decoded, so only the offsets move. With position 1000, readOffset 200,
    // validBytes 500 and target 1200, readOffset becomes 400 and validBytes 300.
    if (target < converter->position + converter->validBytes && target >= bufferStart) {
        int skip = target - converter->position;
        converter->readOffset += skip;
        converter->validBytes -= skip;
        converter->position = target;
        return;
    }
    // Forward: decode and discard pieces until the one holding the target.
    converter->position += converter->validBytes;
    // The unread bytes were just added to position, so position now matches what the decoder makes
    // next.
    EmptyBuffer(converter);
    while (converter->position < target) {
        int made = DecodeAcmPiece(converter);
        if (made <= 0) {
            converter->atEnd = 1;
            return;
        }
        // This piece holds the target. From position 5596, a piece of 4096 bytes and target 6000
        // give readOffset 404 and validBytes 3692. A piece ending exactly on the target is dropped
        // whole, and the next read decodes the one after it.
        if (converter->position + made > target) {
            converter->readOffset = target - converter->position;
            converter->validBytes = made - converter->readOffset;
            converter->position = target;
            return;
        }
        converter->position += made;
    }
}
}  // namespace

bool ReadExact(SoundConverter* converter, void* buffer, int bytes) {
    // Zero bytes succeed without touching the stream; a negative count fails here before the cast
    // could turn it into a huge size.
    if (bytes <= 0) return bytes == 0;
    return converter->ops.read(buffer, 1, static_cast<size_t>(bytes), converter->stream) == static_cast<size_t>(bytes);
}

// Measures by seeking to the end, then puts the stream back where it was; -1 when the end cannot
// be sought.
int64_t StreamSize(SoundConverter* converter) {
    int64_t here = converter->ops.tell(converter->stream);
    if (converter->ops.seek(converter->stream, 0, STREAM_SEEK_END) != 0) return -1;
    int64_t size = converter->ops.tell(converter->stream);
    converter->ops.seek(converter->stream, here, STREAM_SEEK_SET);
    return size;
}

int OpenSoundConverter(const StreamOps* ops, StreamHandle stream, SoundConverter* converter) {
    if (!ops || !converter) return -1;
    // Clears open as well, so a converter that no reader takes is refused by the read, seek and
    // close calls.
    memset(converter, 0, sizeof(*converter));
    converter->movieSound = g_movieSoundFlag;
    converter->ops = *ops;
    converter->stream = stream;
    int bufferSize = 0;
    bool taken = false;
    for (ReaderFunction reader : kReaders) {
        // The reader before may have moved the stream, so each one starts from the beginning.
        converter->ops.seek(stream, 0, STREAM_SEEK_SET);
        if (reader(converter, &bufferSize) == 0) {
            taken = true;
            break;
        }
    }
    if (!taken) return -1;
    if (bufferSize <= 0) bufferSize = 4096;
    converter->buffer = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bufferSize)));
    if (!converter->buffer) {
        // CloseSoundConverter refuses a converter that is not open, so the flag is set first to
        // let it free what the reader allocated.
        converter->open = 1;
        CloseSoundConverter(converter);
        return -1;
    }
    converter->bufferSize = bufferSize;
    EmptyBuffer(converter);
    converter->position = 0;
    converter->open = 1;
    return 0;
}

int ReadSoundConverter(SoundConverter* converter, void* buffer, int bytes) {
    if (!converter || !converter->open) return -1;
    if (converter->atEnd || bytes <= 0 || !buffer) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int delivered = 0;
    while (bytes > 0) {
        // Only with an empty buffer, or bytes decoded earlier would be overtaken. If 10000 bytes
        // are asked for, bufferSize is 4096 and each decode fills its piece, two pieces go
        // straight out and the last 1808 bytes come through the buffer, leaving 2288 waiting.
        if (converter->validBytes == 0 && converter->method == SOUND_METHOD_VORBIS && bytes >= converter->bufferSize) {
            // A whole piece or more is asked for: decoded straight into the caller's buffer.
            int made = DecodeVorbisInto(converter, out + delivered, converter->bufferSize);
            if (made <= 0) {
                converter->atEnd = 1;
                return delivered;
            }
            delivered += made;
            bytes -= made;
            converter->position += made;
            continue;
        }
        if (converter->validBytes == 0) {
            converter->readOffset = 0;
            int made = DecodeNextPiece(converter);
            if (made <= 0) {
                converter->atEnd = 1;
                return delivered;
            }
            converter->validBytes = made;
        }
        int take = bytes < converter->validBytes ? bytes : converter->validBytes;
        memcpy(out + delivered, converter->buffer + converter->readOffset, static_cast<size_t>(take));
        delivered += take;
        bytes -= take;
        converter->position += take;
        converter->readOffset += take;
        converter->validBytes -= take;
    }
    return delivered;
}

int SeekSoundConverter(SoundConverter* converter, int sample) {
    if (!converter || !converter->open) return -1;
    if (sample < 0) sample = 0;
    int64_t target64 = static_cast<int64_t>(sample) * converter->pcmFormat.nBlockAlign;
    // Clamped to a whole number of sample frames: with nBlockAlign 4 the highest target is
    // 2147483644.
    int target = target64 > INT_MAX ? INT_MAX / converter->pcmFormat.nBlockAlign * converter->pcmFormat.nBlockAlign
                                    : static_cast<int>(target64);
    // Moves of less than 16 bytes are ignored and leave all state as it was; with 4-byte frames
    // that is up to three samples.
    if (std::llabs(static_cast<long long>(target) - converter->position) < 16) return 0;
    converter->atEnd = 0;
    switch (converter->method) {
        case SOUND_METHOD_PCM: {
            int64_t offset = converter->dataOffset + static_cast<int64_t>(target);
            converter->ops.seek(converter->stream, offset, STREAM_SEEK_SET);
            converter->position = target;
            EmptyBuffer(converter);
            break;
        }
        case SOUND_METHOD_ACM: SeekAcm(converter, target); break;
        default:
            // SeekVorbis counts in samples, so the clamped byte target is divided back.
            SeekVorbis(converter, static_cast<int>(target / converter->pcmFormat.nBlockAlign));
            EmptyBuffer(converter);
            converter->position = target;
            break;
    }
    return 0;
}

int GetSoundConverterSize(const SoundConverter* converter) {
    if (!converter || !converter->open) return -1;
    switch (converter->method) {
        case SOUND_METHOD_PCM: return converter->dataSize;
        case SOUND_METHOD_ACM: {
            if (converter->acm.totalSamples >= 0) {
                int64_t bytes = static_cast<int64_t>(converter->acm.totalSamples) * converter->pcmFormat.nBlockAlign;
                return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
            }
            // The estimate is worked out from the compressed size. If the query fails the size is
            // 0, which ConvertWholeSound copes with by growing its block.
            uint32_t estimate = 0;
            if (acmStreamSize(converter->acm.working, static_cast<uint32_t>(converter->acm.sourceSize), &estimate,
                              ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR)
                return 0;
            return estimate > INT_MAX ? INT_MAX : static_cast<int>(estimate);
        }
        default: {
            // A stream whose end cannot be sought has no exact length: a second of margin covers it.
            int64_t margin =
                converter->vorbis.seekable ? 0 : static_cast<int64_t>(converter->pcmFormat.nBlockAlign) * 44100;
            int64_t bytes = converter->dataSize + margin;
            return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
        }
    }
}

int GetSoundConverterFormat(const SoundConverter* converter, WAVEFORMATEX* format) {
    if (!converter || !format) return -1;
    *format = converter->pcmFormat;
    return 0;
}

// On success the caller owns the block in *pcm, and *pcmSize is the number of bytes really made,
// not the size first reported.
int ConvertWholeSound(SoundConverter* converter, WAVEFORMATEX* format, void** pcm, int* pcmSize) {
    if (!converter || !converter->open || !pcm || !pcmSize) return -1;
    *pcm = nullptr;
    *pcmSize = 0;
    int size = GetSoundConverterSize(converter);
    if (size < 0) return -1;
    // At least one byte is allocated, so a sound of size 0 still yields a block.
    auto* data = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(size > 0 ? size : 1)));
    if (!data) return -1;
    SeekSoundConverter(converter, 0);
    int made = 0;
    if (converter->method == SOUND_METHOD_PCM) {
        // Plain PCM comes straight from the stream.
        converter->ops.seek(converter->stream, converter->dataOffset, STREAM_SEEK_SET);
        made = static_cast<int>(converter->ops.read(data, 1, static_cast<size_t>(size), converter->stream));
        converter->position = made;
        EmptyBuffer(converter);
    } else {
        // The size may be an estimate: the data decides where the sound ends. A full buffer is grown only
        // when a look past it finds more (an exact size costs no second allocation).
        int capacity = size;
        made = ReadSoundConverter(converter, data, capacity);
        if (made < 0) made = 0;
        constexpr int kProbeBytes = 4096;
        uint8_t probe[kProbeBytes];
        int more = made == capacity ? ReadSoundConverter(converter, probe, kProbeBytes) : 0;
        // Each round makes room for the probed bytes plus at least as much again as the old
        // capacity. From capacity 0 with 4096 bytes probed the block becomes 69632 bytes; if that
        // fills and 4096 more turn up, 143360.
        while (more > 0) {
            int64_t wanted = static_cast<int64_t>(made) + more + (capacity < 65536 ? 65536 : capacity);
            int grown = wanted > INT_MAX ? INT_MAX : static_cast<int>(wanted);
            if (grown - made < more) break;  // no room left in an int: the sound ends here
            auto* larger = static_cast<uint8_t*>(ZB_REALLOC(data, static_cast<size_t>(grown)));
            if (!larger) {
                FreeMemory(data);
                return -1;
            }
            data = larger;
            capacity = grown;
            memcpy(data + made, probe, static_cast<size_t>(more));
            made += more;
            int got = ReadSoundConverter(converter, data + made, capacity - made);
            if (got > 0) made += got;
            // Probing again is needed only when the block is full; a short read already means the
            // end.
            more = made == capacity ? ReadSoundConverter(converter, probe, kProbeBytes) : 0;
        }
    }
    if (format) *format = converter->pcmFormat;
    *pcm = data;
    *pcmSize = made;
    return 0;
}

// Frees the PCM buffer and what the ACM or Vorbis method holds; plain PCM has nothing more. A
// second call returns -1 because open is cleared.
int CloseSoundConverter(SoundConverter* converter) {
    if (!converter || !converter->open) return -1;
    if (converter->buffer) FreeMemory(converter->buffer);
    converter->buffer = nullptr;
    if (converter->method == SOUND_METHOD_ACM) CloseAcmMethod(converter);
    if (converter->method == SOUND_METHOD_VORBIS) CloseVorbisMethod(converter);
    converter->open = 0;
    return 0;
}

}  // namespace zb
