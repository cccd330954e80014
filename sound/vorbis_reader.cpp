// The Ogg Vorbis reader: libvorbisfile over the converter's stream through
// callbacks, decoding 4,096 bytes of 16-bit PCM at a time. Streams of three
// to eight channels come out in WAV's channel order (front left, front
// right, centre, LFE, back, side), not Vorbis's (centre second, LFE last).
#include <vorbis/vorbisfile.h>

#include <climits>
#include <cstring>

#include "core/memory.h"
#include "sound/sound_converter.h"

namespace zb {
using namespace codec;

// Decodes Ogg Vorbis to PCM by letting libvorbisfile pull bytes through callbacks that reach the
// converter's stream. Opening checks the stream's format and length and publishes the PCM format
// that later decoding is held to. Decoding and seeking then work on the same decoder state, which
// the converter owns from a successful open until the close. Decoding returns a byte count, with 0
// for the end.
struct SoundVorbisFile {
    OggVorbis_File file;
};

namespace {
constexpr int kPieceBytes = 4096;
// Holes and damaged packets in a row before the data counts as ended.
constexpr int kMaxBadReads = 64;

size_t VorbisRead(void* buffer, size_t size, size_t count, void* source) {
    auto* converter = static_cast<SoundConverter*>(source);
    return converter->ops.read(buffer, size, count, converter->stream);
}

// Keeping the low 32 bits with their sign lets backward seeks through: -10 becomes 0xFFFFFFF6 and
// then -10 again.
int VorbisSeek(void* source, ogg_int64_t offset, int origin) {
    auto* converter = static_cast<SoundConverter*>(source);
    // The stream seeks with 32-bit offsets, as the library's streams always have.
    int64_t low = static_cast<int32_t>(static_cast<uint32_t>(offset & 0xFFFFFFFF));
    return converter->ops.seek(converter->stream, low, origin);
}

// ov_clear calls this. Doing nothing leaves the stream open, since it belongs to the converter.
int VorbisClose(void*) { return 0; }

// For 3 to 8 channels, the Vorbis channel each WAV channel takes (the comments give Vorbis's order).
constexpr int kWavFromVorbis[9][8] = {
    {},
    {},
    {},
    {0, 2, 1},                 // L C R
    {0, 1, 2, 3},              // FL FR BL BR, as in WAV
    {0, 2, 1, 3, 4},           // FL C FR BL BR
    {0, 2, 1, 5, 3, 4},        // FL C FR BL BR LFE
    {0, 2, 1, 6, 5, 3, 4},     // FL C FR SL SR BC LFE
    {0, 2, 1, 7, 5, 6, 3, 4},  // FL C FR SL SR BL BR LFE
};

void ToWavChannelOrder(uint8_t* pcm, long bytes, int channels, int bytesPerSample) {
    if (channels < 3 || channels > 8 || bytesPerSample < 1 || bytesPerSample > 2) return;
    const int frameBytes = channels * bytesPerSample;
    uint8_t frame[16];
    for (long at = 0; at + frameBytes <= bytes; at += frameBytes) {
        memcpy(frame, pcm + at, static_cast<size_t>(frameBytes));
        for (int channel = 0; channel < channels; ++channel)
            memcpy(pcm + at + channel * bytesPerSample, frame + kWavFromVorbis[channels][channel] * bytesPerSample,
                   static_cast<size_t>(bytesPerSample));
    }
}

long VorbisTell(void* source) {
    auto* converter = static_cast<SoundConverter*>(source);
    return static_cast<long>(converter->ops.tell(converter->stream));
}
}  // namespace

int OpenVorbisReader(SoundConverter* converter, int* bufferSize) {
    auto* vorbis = static_cast<SoundVorbisFile*>(ZB_ALLOC_ZEROED(sizeof(SoundVorbisFile)));
    if (!vorbis) return -1;
    ov_callbacks callbacks{VorbisRead, VorbisSeek, VorbisClose, VorbisTell};
    if (ov_open_callbacks(converter, &vorbis->file, nullptr, 0, callbacks) != 0) {
        FreeMemory(vorbis);
        return -1;
    }
    vorbis_info* info = ov_info(&vorbis->file, -1);
    ogg_int64_t samples = ov_pcm_total(&vorbis->file, -1);
    int bytesPerSample = g_vorbisBytesPerSample;
    bool usable = info && info->channels >= 1 && info->channels <= 255 && info->rate > 0 && info->rate <= 1000000 &&
                  samples >= 0 &&
                  samples * info->channels * bytesPerSample + 44100LL * info->channels * bytesPerSample <= INT_MAX;
    if (!usable) {
        ov_clear(&vorbis->file);
        FreeMemory(vorbis);
        return -1;
    }
    // After opening a seekable file beside other streams (a movie's Vorbis track ending well before its
    // pictures), vorbisfile can be left past its data, so the first read would find the end: start at 0.
    if (ov_seekable(&vorbis->file)) ov_pcm_seek(&vorbis->file, 0);
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<uint16_t>(info->channels);
    format.nSamplesPerSec = static_cast<uint32_t>(info->rate);
    format.wBitsPerSample = static_cast<uint16_t>(bytesPerSample * 8);
    format.nBlockAlign = static_cast<uint16_t>(info->channels * bytesPerSample);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    converter->pcmFormat = format;
    converter->dataSize = static_cast<int>(samples * format.nBlockAlign);
    converter->vorbis.file = vorbis;
    converter->vorbis.fileOpen = 1;
    converter->vorbis.bytesPerSample = bytesPerSample;
    converter->vorbis.seekable = ov_seekable(&vorbis->file) ? 1 : 0;
    converter->method = SOUND_METHOD_VORBIS;
    *bufferSize = kPieceBytes;
    return 0;
}

int DecodeVorbisPiece(SoundConverter* converter) {
    return DecodeVorbisInto(converter, converter->buffer, converter->bufferSize);
}

int DecodeVorbisInto(SoundConverter* converter, uint8_t* out, int size) {
    if (!converter->vorbis.fileOpen) return 0;
    OggVorbis_File* file = &converter->vorbis.file->file;
    for (int bad = 0; bad < kMaxBadReads;) {
        int section = 0;
        long result = ov_read(file, reinterpret_cast<char*>(out), size < kPieceBytes ? size : kPieceBytes, 0,
                              converter->vorbis.bytesPerSample, 1, &section);
        if (result == 0) return 0;
        if (result < 0) {
            // A hole or a damaged packet is not data: read on, a bounded number of times.
            ++bad;
            continue;
        }
        // A chained file whose next part has another format ends here: its PCM would not fit the sound.
        vorbis_info* info = ov_info(file, section);
        if (!info || info->channels != converter->pcmFormat.nChannels ||
            info->rate != static_cast<long>(converter->pcmFormat.nSamplesPerSec))
            return 0;
        ToWavChannelOrder(out, result, info->channels, converter->vorbis.bytesPerSample);
        return static_cast<int>(result);
    }
    return 0;
}

int SeekVorbis(SoundConverter* converter, int sample) {
    if (!converter->vorbis.fileOpen) return -1;
    return ov_pcm_seek(&converter->vorbis.file->file, sample) == 0 ? 0 : -1;
}

// ov_clear must run before the block holding its state is freed. Resetting both fields makes a
// second call harmless.
void CloseVorbisMethod(SoundConverter* converter) {
    if (converter->vorbis.fileOpen) ov_clear(&converter->vorbis.file->file);
    if (converter->vorbis.file) FreeMemory(converter->vorbis.file);
    converter->vorbis.file = nullptr;
    converter->vorbis.fileOpen = 0;
}

}  // namespace zb
