// zbsound: shows how the library sees a sound file, and plays it.
//
//   zbsound info FILE           the reader that accepted it (PCM WAV, compressed
//                               WAV with its codec, Ogg Vorbis, MP3), the PCM
//                               format it decodes to, samples and length
//   zbsound towav FILE OUT.wav  decodes FILE through the library's converter as
//                               a memory sound would and writes that PCM as WAV
//   zbsound play FILE           plays it through the library on the default
//                               output (ZBLIB_AUDIO) as a stream sound, then ends
//
// A file the library refuses prints why and exits with status 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "platform/audio/audio_device.h"
#include "platform/codec/mpeg_audio_header.h"
#include "platform/os/os.h"
#include "sound/sound_converter.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace codec;

namespace {
int Usage() {
    fprintf(stderr,
            "usage: zbsound info FILE\n"
            "       zbsound towav FILE OUT.wav\n"
            "       zbsound play FILE\n");
    return 2;
}

const char* CodecName(uint16_t tag) {
    switch (tag) {
        case WAVE_FORMAT_ADPCM: return "Microsoft ADPCM";
        case WAVE_FORMAT_IMA_ADPCM: return "IMA ADPCM";
        case WAVE_FORMAT_ALAW: return "A-law";
        case WAVE_FORMAT_MULAW: return "mu-law";
        case WAVE_FORMAT_MPEG: return "MPEG audio";
        case WAVE_FORMAT_MPEGLAYER3: return "MPEG Layer III";
        case WAVE_FORMAT_PCM: return "PCM of more than 16 bits";
        case WAVE_FORMAT_IEEE_FLOAT: return "floating-point PCM";
        case WAVE_FORMAT_EXTENSIBLE: return "extensible";
        default: return "unknown";
    }
}

// A converter over the whole file in memory; the bytes stay with the caller.
struct OpenedFile {
    std::string bytes;
    StreamHandle stream = 0;
    SoundConverter converter{};
    bool open = false;
    ~OpenedFile() {
        if (open) CloseSoundConverter(&converter);
        if (stream) GetMemoryStreamOps()->close(stream);
    }
};

// Why a file is refused, from its first bytes.
int Refuse(const char* fileName, const std::string& bytes) {
    const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.empty())
        fprintf(stderr, "zbsound: %s: refused: the file is empty\n", fileName);
    else if (bytes.size() >= 12 && memcmp(head, "RIFF", 4) == 0 && memcmp(head + 8, "WAVE", 4) == 0)
        fprintf(stderr,
                "zbsound: %s: refused: a WAV file whose chunks are damaged (\"fmt \" must follow \"WAVE\", a "
                "\"data\" chunk must follow) or whose format no decoder reads\n",
                fileName);
    else if (bytes.size() >= 4 && memcmp(head, "OggS", 4) == 0)
        fprintf(stderr, "zbsound: %s: refused: an Ogg file without a Vorbis stream libvorbisfile can open\n", fileName);
    else if (zb::HoldsMpeg25Frames(head, bytes.size()))
        fprintf(stderr,
                "zbsound: %s: refused: MPEG-2.5 audio (sample rates of 8,000 to 12,000 Hz), which the library does "
                "not read\n",
                fileName);
    else
        fprintf(stderr, "zbsound: %s: refused: not a WAV, Ogg Vorbis or MP3 file (no MPEG audio frames found)\n",
                fileName);
    return 1;
}

int Open(const char* fileName, OpenedFile* file) {
    FILE* in = fopen(fileName, "rb");
    if (!in) {
        fprintf(stderr, "zbsound: %s: cannot be opened\n", fileName);
        return 1;
    }
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), in)) > 0) file->bytes.append(buffer, got);
    fclose(in);
    file->stream = OpenMemoryStream(file->bytes.data(), file->bytes.size());
    if (!file->stream || OpenSoundConverter(GetMemoryStreamOps(), file->stream, &file->converter) != 0)
        return Refuse(fileName, file->bytes);
    file->open = true;
    return 0;
}

int Info(const char* fileName) {
    OpenedFile file;
    if (int status = Open(fileName, &file)) return status;
    const SoundConverter& converter = file.converter;
    const WAVEFORMATEX& pcm = converter.pcmFormat;
    std::string reader;
    int64_t bytes = GetSoundConverterSize(&converter);
    if (converter.method == SOUND_METHOD_PCM) {
        reader = "PCM WAV";
    } else if (converter.method == SOUND_METHOD_VORBIS) {
        reader = "Ogg Vorbis";
        bytes = converter.dataSize;  // the size the converter reports has a second of margin
    } else if (converter.formatSize == 0) {
        reader = std::string("MP3 (") + CodecName(converter.acm.sourceFormat->wFormatTag) + ")";
    } else {
        reader = std::string("compressed WAV (") + CodecName(converter.acm.sourceFormat->wFormatTag) + ")";
    }
    int64_t samples = pcm.nBlockAlign ? bytes / pcm.nBlockAlign : 0;
    printf("reader:   %s\n", reader.c_str());
    printf("format:   PCM %d-bit\n", pcm.wBitsPerSample);
    printf("rate:     %u Hz\n", pcm.nSamplesPerSec);
    printf("channels: %d\n", pcm.nChannels);
    printf("samples:  %lld\n", static_cast<long long>(samples));
    printf("length:   %lld ms\n",
           pcm.nSamplesPerSec ? static_cast<long long>(samples * 1000 / pcm.nSamplesPerSec) : 0LL);
    return 0;
}

void Put32(FILE* out, uint32_t value) {
    unsigned char bytes[4] = {static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
                              static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    fwrite(bytes, 1, 4, out);
}

int ToWav(const char* fileName, const char* outName) {
    OpenedFile file;
    if (int status = Open(fileName, &file)) return status;
    WAVEFORMATEX format{};
    void* pcm = nullptr;
    int size = 0;
    if (ConvertWholeSound(&file.converter, &format, &pcm, &size) != 0) {
        fprintf(stderr, "zbsound: %s: not enough memory for its PCM\n", fileName);
        return 1;
    }
    FILE* out = fopen(outName, "wb");
    if (!out) {
        FreeMemory(pcm);
        fprintf(stderr, "zbsound: %s: cannot be written\n", outName);
        return 1;
    }
    fwrite("RIFF", 1, 4, out);
    Put32(out, static_cast<uint32_t>(36 + size));
    fwrite("WAVEfmt ", 1, 8, out);
    Put32(out, 16);
    fwrite(&format, 1, 16, out);
    fwrite("data", 1, 4, out);
    Put32(out, static_cast<uint32_t>(size));
    fwrite(pcm, 1, static_cast<size_t>(size), out);
    bool written = fclose(out) == 0;
    FreeMemory(pcm);
    if (!written) {
        fprintf(stderr, "zbsound: %s: cannot be written\n", outName);
        return 1;
    }
    printf("%s: %d bytes of PCM (%u Hz, %d channels, %d-bit)\n", outName, size, format.nSamplesPerSec, format.nChannels,
           format.wBitsPerSample);
    return 0;
}

int Play(const char* fileName) {
    {
        OpenedFile file;
        if (int status = Open(fileName, &file)) return status;
    }
    // No window is needed: the library runs windowless, and no window system is asked for one.
#if defined(_WIN32)
    if (!getenv("ZBLIB_WINDOW")) _putenv_s("ZBLIB_WINDOW", "headless");
#else
    setenv("ZBLIB_WINDOW", "headless", 0);
#endif
    SetWindowlessMode(1);
    SetNoGraphics(1);
    SetNoInput(1);
    SetLogDisabled(1);
    SetStringEncoding(ZB_ENCODING_UTF8);  // the command line's names, and the error texts for the terminal
    if (InitializeLibrary() != 0) {
        fprintf(stderr, "zbsound: the library did not start: %s\n", GetLastErrorMessage());
        return 1;
    }
    // When no device opens, the library itself says so on standard error.
    AudioOutputInfo output;
    GetAudioOutputInfo(&output);
    SetSoundDataType(3);
    int sound = LoadSoundFile(fileName, 1, -1);
    if (sound == -1) {
        fprintf(stderr, "zbsound: %s: the library could not load it as a sound: %s\n", fileName, GetLastErrorMessage());
        TerminateLibrary();
        return 1;
    }
    printf("playing %s: %d ms on %s (%s)\n", fileName, GetSoundLengthMs(sound), output.output, output.description);
    // Played in the background while the pump refills it, so that waiting costs no processor time.
    PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1);
    while (CheckSoundPlaying(sound) == 1 && ProcessWindowMessages() == 0) OsSleep(5);
    DeleteSound(sound);
    TerminateLibrary();
    return 0;
}
}  // namespace

}  // namespace zb

using namespace zb;

int main(int argc, char** argv) {
    if (argc == 3 && strcmp(argv[1], "info") == 0) return Info(argv[2]);
    if (argc == 4 && strcmp(argv[1], "towav") == 0) return ToWav(argv[2], argv[3]);
    if (argc == 3 && strcmp(argv[1], "play") == 0) return Play(argv[2]);
    return Usage();
}
