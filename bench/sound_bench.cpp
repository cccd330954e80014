// Sound: the mixer against SDL2's SDL_MixAudioFormat on the same buffers,
// the converter against bare libvorbisfile and libmpg123 on the same files,
// the ADPCM decoders against FFmpeg's, and one steady-state refill of a
// playing stream sound.
//
// BM_Mix/N and BM_Mix_SDL2/N: CPU time per second of 44.1 kHz output with N
// playing 16-bit stereo 44.1 kHz buffers, each with its own volume and pan;
// BM_Mix_Resampled/N the same with every buffer at 48 kHz.
#include <benchmark/benchmark.h>
#include <mpg123.h>
#include <SDL.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "platform/audio/audio_device.h"
#include "platform/codec/acm.h"
#include "sound/sound_converter.h"
#include "tests/sound/sound_fixtures.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace codec;

namespace {
// Sets each workload up outside the benchmark loop and runs it inside, so that the reported time
// is mostly mixing, decoding or refilling. The mixer and refill runs select the null output and a
// manual clock, and then output advances by explicit calls instead of by real time. Those settings
// and environment variables belong to the whole process, so they are set before the device or
// library starts, and the device settings are reset at the end. The conversion pairs count PCM
// bytes produced while the ADPCM pairs count compressed bytes read, so byte rates compare within a
// pair and not across the two groups.
constexpr int kRate = 44100;
constexpr int kPass = 256;  // frames per mixer pass, as the outputs ask

// The third argument counts frames, not values: 10 seconds gives 441,000 frames, which is 882,000
// interleaved 16-bit values.
std::vector<int16_t> Tone(int seconds, double frequency) {
    return SineSamples(2, kRate, seconds * kRate, frequency, 6000);
}

// ---------------------------------------------------------------- the mixer

// Buffers at sourceRate playing on the device under the manual clock: each iteration mixes one second of
// output.
void MixOnTheDevice(benchmark::State& state, int sourceRate) {
    const int count = static_cast<int>(state.range(0));
    AudioDeviceSettings settings;
    // The current settings are read first so that writing them back changes nothing but the clock.
    GetAudioDeviceSettings(&settings);
    settings.manualClock = 1;
    SetAudioDeviceSettings(&settings);
    // The last argument of 1 replaces a value already in the environment, so the run does not
    // depend on the caller's audio choice.
    setenv("ZBLIB_AUDIO", "null", 1);
    IDirectSound* device = nullptr;
    CreateDirectSoundObject(&device);
    device->Initialize(nullptr);
    device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY);
    // One stereo 16-bit frame takes 4 bytes, hence the block alignment of 4 and a byte rate of
    // four times the sample rate: 176,400 at 44.1 kHz.
    WAVEFORMATEX format{
        WAVE_FORMAT_PCM, 2, static_cast<uint32_t>(sourceRate), static_cast<uint32_t>(sourceRate) * 4, 4, 16, 0};
    std::vector<IDirectSoundBuffer*> buffers;
    for (int i = 0; i < count; ++i) {
        // Two seconds per buffer, each at its own frequency, so the buffers do not hold identical
        // data.
        std::vector<int16_t> samples = SineSamples(2, sourceRate, 2 * sourceRate, 200.0 + 37 * i, 6000);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY,
                          static_cast<uint32_t>(samples.size() * 2), 0, &format};
        IDirectSoundBuffer* buffer = nullptr;
        device->CreateSoundBuffer(&desc, &buffer, nullptr);
        void* region = nullptr;
        uint32_t bytes = 0;
        // The lock starts at 0 and spans the whole buffer, so it cannot wrap and the second region
        // is passed as null.
        buffer->Lock(0, desc.dwBufferBytes, &region, &bytes, nullptr, nullptr, 0);
        memcpy(region, samples.data(), bytes);
        buffer->Unlock(region, bytes, nullptr, 0);
        // Hundredths of a decibel: i = 0 gives -300 and i = 7 gives -650, then the volumes repeat.
        // BM_Mix_SDL2 uses the same two formulas, so a change here must be made there too.
        buffer->SetVolume(-300 - 50 * (i % 8));
        // Runs from -2000 (right side lowered) through 0 at i = 4 to 2000 at i = 8 (left side
        // lowered).
        buffer->SetPan(-2000 + 500 * (i % 9));
        // Looping keeps all the buffers sounding however many iterations the benchmark chooses.
        // Without it they would run out after two seconds of output and later iterations would mix
        // less.
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    for (auto _ : state) AdvanceNullAudioOutput(kRate);
    // The buffers are released before the device that created them.
    for (IDirectSoundBuffer* buffer : buffers) buffer->Release();
    device->Release();
    ResetAudioDeviceSettings();
}

void BM_Mix(benchmark::State& state) { MixOnTheDevice(state, kRate); }
// Every buffer at 48 kHz, so each goes through the band-limited resampler into the 44.1 kHz output.
void BM_Mix_Resampled(benchmark::State& state) { MixOnTheDevice(state, 48000); }

// The same buffers through SDL2: a volume and pan pass per buffer, then SDL_MixAudioFormat into the output.
void BM_Mix_SDL2(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> sources;
    std::vector<float> left, right;
    for (int i = 0; i < count; ++i) {
        sources.push_back(Tone(2, 200.0 + 37 * i));
        // Hundredths of a decibel become a linear gain by dividing by 2000 in the exponent: -300
        // gives 10^-0.15, about 0.708.
        float volume = std::pow(10.0f, (-300 - 50 * (i % 8)) / 2000.0f);
        int pan = -2000 + 500 * (i % 9);
        // Pan lowers one side and leaves the other at the buffer's volume. At pan -2000 the right
        // gain is multiplied by 10^-1 = 0.1 and the left is unchanged.
        left.push_back(volume * (pan > 0 ? std::pow(10.0f, -pan / 2000.0f) : 1.0f));
        right.push_back(volume * (pan < 0 ? std::pow(10.0f, pan / 2000.0f) : 1.0f));
    }
    std::vector<int16_t> panned(kPass * 2), out(kPass * 2);
    size_t position = 0;
    const size_t frames = sources[0].size() / 2;
    for (auto _ : state) {
        // 44,100 frames make 172 passes of 256 and a last one of 68, which the min below cuts to
        // size.
        for (int done = 0; done < kRate; done += kPass) {
            int n = std::min(kPass, kRate - done);
            // SDL_MixAudioFormat adds to what the output already holds, so each pass starts from
            // silence. A stereo 16-bit frame is 4 bytes.
            memset(out.data(), 0, n * 4);
            for (int b = 0; b < count; ++b) {
                const int16_t* in = sources[b].data() + (position % frames) * 2;
                // Keeps the read inside the source. Sources are 88,200 frames and an iteration
                // advances 44,100, so the wrap falls between iterations and the run equals n.
                int run = static_cast<int>(std::min<size_t>(n, frames - position % frames));
                // Gains become 15-bit fixed point: 0.708 turns into about 23,197. They stay below
                // 32,768 because the volumes are all under 0 dB, so a sample times its gain fits
                // an int and the shifted result fits 16 bits.
                int gl = static_cast<int>(left[b] * 32768), gr = static_cast<int>(right[b] * 32768);
                for (int i = 0; i < run; ++i) {
                    panned[2 * i] = static_cast<int16_t>((in[2 * i] * gl) >> 15);
                    panned[2 * i + 1] = static_cast<int16_t>((in[2 * i + 1] * gr) >> 15);
                }
                // Volume is already in the samples, so the mix runs at SDL's full volume and SDL
                // adds with saturation. The length is in bytes, not frames.
                SDL_MixAudioFormat(reinterpret_cast<Uint8*>(out.data()), reinterpret_cast<const Uint8*>(panned.data()),
                                   AUDIO_S16SYS, static_cast<Uint32>(run * 4), SDL_MIX_MAXVOLUME);
            }
            position += n;
            // Keeps the compiler from dropping the mixing, whose result nothing else reads.
            benchmark::DoNotOptimize(out.data());
        }
    }
}

BENCHMARK(BM_Mix)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix_SDL2)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix_Resampled)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- conversion

SoundBytes ReadFile(const std::string& name) {
    std::string path = std::string(SOUND_FILES_DIR) + "/" + name;
    FILE* file = fopen(path.c_str(), "rb");
    SoundBytes bytes;
    // A file that cannot be opened gives the same empty result as an empty file, so the caller has
    // to notice it through the decoder's refusal.
    if (!file) return bytes;
    char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    fclose(file);
    return bytes;
}

// The whole file through the converter, as a memory sound converts it.
void ConvertThroughTheLibrary(benchmark::State& state, const SoundBytes& file) {
    int64_t made = 0;
    for (auto _ : state) {
        // Opening and closing are inside the loop on purpose of comparison: the bare library runs
        // also open and close a decoder per iteration.
        StreamHandle stream = OpenMemoryStream(file.data(), file.size());
        SoundConverter converter;
        if (OpenSoundConverter(GetMemoryStreamOps(), stream, &converter) != 0) {
            // After SkipWithError the loop has to be left by hand, since the call itself does not
            // return.
            state.SkipWithError("refused");
            break;
        }
        WAVEFORMATEX format;
        void* pcm = nullptr;
        int size = 0;
        ConvertWholeSound(&converter, &format, &pcm, &size);
        made += size;
        // The converted samples belong to the caller, so they are freed in each iteration;
        // otherwise memory would grow with the iteration count.
        FreeMemory(pcm);
        CloseSoundConverter(&converter);
        // The caller opened the stream and closes it, after the converter that reads from it.
        GetMemoryStreamOps()->close(stream);
    }
    state.SetBytesProcessed(made);
}

void BM_ConvertVorbis(benchmark::State& state) { ConvertThroughTheLibrary(state, ReadFile("long.ogg")); }
void BM_ConvertMp3(benchmark::State& state) { ConvertThroughTheLibrary(state, ReadFile("long.mp3")); }

// A read cursor over bytes owned elsewhere. Both callbacks keep the position between 0 and the
// size, so the subtraction in the read cannot wrap below zero.
struct MemoryFile {
    const SoundBytes* bytes;
    size_t position;
};

void BM_Vorbisfile(benchmark::State& state) {
    SoundBytes file = ReadFile("long.ogg");
    // Given in vorbisfile's order: read, seek, close, tell. Close is null because the bytes belong
    // to the benchmark and outlive the decoder.
    ov_callbacks callbacks{
        [](void* buffer, size_t size, size_t count, void* source) -> size_t {
            auto* memory = static_cast<MemoryFile*>(source);
            // Rounds down to whole items, as fread does: with items of 4 bytes, 10 asked for and
            // 30 bytes left, it copies 28 and returns 7. At the end it returns 0.
            size_t bytes = std::min(size * count, memory->bytes->size() - memory->position) / size * size;
            memcpy(buffer, memory->bytes->data() + memory->position, bytes);
            memory->position += bytes;
            return bytes / size;
        },
        [](void* source, ogg_int64_t offset, int origin) -> int {
            auto* memory = static_cast<MemoryFile*>(source);
            // An origin other than SEEK_SET and SEEK_CUR counts from the end. vorbisfile seeks
            // there to learn the file's length, which ov_pcm_total relies on.
            int64_t base = origin == SEEK_SET ? 0 : origin == SEEK_CUR ? memory->position : memory->bytes->size();
            memory->position = static_cast<size_t>(std::clamp<int64_t>(base + offset, 0, memory->bytes->size()));
            return 0;
        },
        nullptr, [](void* source) -> long { return static_cast<long>(static_cast<MemoryFile*>(source)->position); }};
    std::vector<char> pcm;
    int64_t made = 0;
    for (auto _ : state) {
        // A fresh cursor at 0 for each iteration, since the previous one has been moved by
        // decoding.
        MemoryFile memory{&file, 0};
        OggVorbis_File vorbis;
        ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks);
        // Frames times channels times 2 bytes per sample; one second of 44.1 kHz stereo needs
        // 176,400 bytes. The -1 asks for the total over all logical streams.
        pcm.resize(static_cast<size_t>(ov_pcm_total(&vorbis, -1) * ov_info(&vorbis, -1)->channels * 2));
        size_t at = 0;
        int section = 0;
        long got;
        // ov_read may return fewer bytes than asked for, so the write position moves by what it
        // returned. Zero (the end) or a negative error stops the loop. The arguments after the
        // length ask for little-endian, 2-byte, signed samples.
        while (at < pcm.size() &&
               (got = ov_read(&vorbis, pcm.data() + at, static_cast<int>(std::min<size_t>(4096, pcm.size() - at)), 0, 2,
                              1, &section)) > 0)
            at += static_cast<size_t>(got);
        made += static_cast<int64_t>(at);
        ov_clear(&vorbis);
    }
    state.SetBytesProcessed(made);
}

void BM_Mpg123(benchmark::State& state) {
    SoundBytes file = ReadFile("long.mp3");
    mpg123_init();
    // 64 MiB, about 380 seconds of 16-bit 44.1 kHz stereo. It is allocated once, outside the loop,
    // so the allocation is not timed.
    std::vector<unsigned char> pcm(64 << 20);
    int64_t made = 0;
    for (auto _ : state) {
        mpg123_handle* decoder = mpg123_new(nullptr, nullptr);
        mpg123_param(decoder, MPG123_FLAGS, MPG123_QUIET, 0);
        // Feed mode: the decoder opens no file and takes its input from the mpg123_decode calls.
        mpg123_open_feed(decoder);
        size_t done = 0;
        // Hands over the whole file at once. The decoder keeps the input, so the calls below pass
        // none and just collect output.
        mpg123_decode(decoder, file.data(), file.size(), pcm.data(), pcm.size(), &done);
        size_t total = done;
        while (true) {
            int result = mpg123_decode(decoder, nullptr, 0, pcm.data() + total, pcm.size() - total, &done);
            total += done;
            // MPG123_NEW_FORMAT announces the output format and is no failure, so decoding goes
            // on. Another result, such as the request for more input once the file is used up,
            // ends the loop.
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
        made += static_cast<int64_t>(total);
        mpg123_delete(decoder);
    }
    state.SetBytesProcessed(made);
}

BENCHMARK(BM_ConvertVorbis)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbisfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertMp3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mpg123)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- ADPCM against FFmpeg

struct AdpcmFile {
    SoundBytes format;  // 18 + cbSize
    SoundBytes data;
    int blockAlign;
};

AdpcmFile MakeAdpcm(bool ms) {
    std::vector<int16_t> tone = Tone(10, 440);
    SoundBytes wav = ms ? MakeMsAdpcmWav(tone, 2, kRate, 2048) : MakeImaAdpcmWav(tone, 2, kRate, 2048);
    // In the WAV layout 12 bytes of RIFF header and the 4-byte chunk name come first, so the
    // format's length is at 16 and its body at 20. The low two little-endian bytes are enough for
    // a format this short.
    uint32_t formatSize = wav[16] | wav[17] << 8;
    AdpcmFile file{SoundBytes(wav.begin() + 20, wav.begin() + 20 + formatSize), {}, 2048};
    // Walks the chunks after the format until it meets the data. Each step skips an 8-byte header
    // and the body: a chunk with a 4-byte body moves the position by 12.
    size_t at = 20 + formatSize;
    while (std::string(wav.begin() + at, wav.begin() + at + 4) != "data") at += 8 + (wav[at + 4] | wav[at + 5] << 8);
    // Takes everything after the data chunk's header, so data has to be the last chunk of the
    // file.
    file.data.assign(wav.begin() + at + 8, wav.end());
    return file;
}

void DecodeAdpcmHere(benchmark::State& state, bool ms) {
    AdpcmFile file = MakeAdpcm(ms);
    // Points into file.format, which therefore has to stay alive and unchanged while it is used.
    const auto* source = reinterpret_cast<const WAVEFORMATEX*>(file.format.data());
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = WAVE_FORMAT_PCM;
    // Just the tag is filled in beforehand; the flag tells ACM to keep it and suggest the rest of
    // the PCM format to match the source.
    acmFormatSuggest(nullptr, source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG);
    HACMSTREAM stream = nullptr;
    acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME);
    // Room for one second of stereo 16-bit output, so the ten-second tone is converted over
    // several calls.
    std::vector<uint8_t> out(kRate * 4);
    for (auto _ : state) {
        uint32_t consumed = 0;
        while (consumed < file.data.size()) {
            // A new zeroed header per call, because source pointer and length change each time and
            // a header has to be unprepared before it is altered.
            ACMSTREAMHEADER header{};
            header.cbStruct = sizeof(header);
            header.pbSrc = file.data.data() + consumed;
            header.cbSrcLength = static_cast<uint32_t>(file.data.size()) - consumed;
            header.pbDst = out.data();
            header.cbDstLength = static_cast<uint32_t>(out.size());
            acmStreamPrepareHeader(stream, &header, 0);
            // BLOCKALIGN converts whole blocks and reports in cbSrcLengthUsed how far it came; the
            // next call continues from there.
            acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN);
            acmStreamUnprepareHeader(stream, &header, 0);
            // If a call uses no input, such as for a leftover shorter than a block, the loop would
            // otherwise never end.
            if (header.cbSrcLengthUsed == 0) break;
            consumed += header.cbSrcLengthUsed;
            benchmark::DoNotOptimize(out.data());
        }
    }
    acmStreamClose(stream, 0);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.data.size()));
}

void DecodeAdpcmFfmpeg(benchmark::State& state, bool ms) {
    AdpcmFile file = MakeAdpcm(ms);
    const AVCodec* codec = avcodec_find_decoder(ms ? AV_CODEC_ID_ADPCM_MS : AV_CODEC_ID_ADPCM_IMA_WAV);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // No demuxer is involved, so the fields it would normally fill from the WAV header are set by
    // hand before the decoder is opened.
    av_channel_layout_default(&context->ch_layout, 2);
    context->sample_rate = kRate;
    context->block_align = file.blockAlign;
    context->bits_per_coded_sample = 4;
    // The bytes after the 18-byte WAVEFORMATEX are the codec's own: a 50-byte format leaves 32.
    size_t extra = file.format.size() - 18;
    // Allocated with FFmpeg's allocator because avcodec_free_context frees it. FFmpeg also
    // requires zeroed padding after the extradata.
    context->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(context->extradata, file.format.data() + 18, extra);
    context->extradata_size = static_cast<int>(extra);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        state.SkipWithError("FFmpeg refused the format");
        return;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // The decoder may read past the end of a packet, so each block is copied into a buffer with
    // padding behind it.
    std::vector<uint8_t> block(file.blockAlign + AV_INPUT_BUFFER_PADDING_SIZE);
    for (auto _ : state) {
        // One packet per block; a tail shorter than a block is left out, and the byte count below
        // rounds down in the same way (5,000 bytes would count as 4,096).
        for (size_t at = 0; at + file.blockAlign <= file.data.size(); at += file.blockAlign) {
            memcpy(block.data(), file.data.data() + at, file.blockAlign);
            // The packet merely points at the vector and has no reference-counted buffer, so
            // av_packet_free leaves that memory alone.
            packet->data = block.data();
            packet->size = file.blockAlign;
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) benchmark::DoNotOptimize(frame->data[0]);
        }
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * (file.data.size() / file.blockAlign * file.blockAlign)));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

void BM_DecodeImaAdpcm(benchmark::State& state) { DecodeAdpcmHere(state, false); }
void BM_DecodeImaAdpcm_FFmpeg(benchmark::State& state) { DecodeAdpcmFfmpeg(state, false); }
void BM_DecodeMsAdpcm(benchmark::State& state) { DecodeAdpcmHere(state, true); }
void BM_DecodeMsAdpcm_FFmpeg(benchmark::State& state) { DecodeAdpcmFfmpeg(state, true); }
BENCHMARK(BM_DecodeImaAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeImaAdpcm_FFmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMsAdpcm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMsAdpcm_FFmpeg)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- the refill

// One RefillAllStreamSounds of a playing Ogg Vorbis stream sound, a 60 Hz frame of play apart.
void BM_RefillAllStreamSounds(benchmark::State& state) {
    AudioDeviceSettings settings;
    GetAudioDeviceSettings(&settings);
    settings.manualClock = 1;
    SetAudioDeviceSettings(&settings);
    setenv("ZBLIB_AUDIO", "null", 1);
    setenv("ZBLIB_WINDOW", "headless", 1);
    SetWindowlessMode(1);
    SetNoGraphics(1);
    SetNoInput(1);
    SetLogDisabled(1);
    InitializeLibrary();
    SetSoundDataType(2);
    std::string path = std::string(SOUND_FILES_DIR) + "/long.ogg";
    int sound = LoadSoundFile(path.c_str(), 1, -1);
    // Looping keeps the sound playing for as long as the benchmark runs, so refills still find a
    // playing sound.
    PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1);
    // Each step plays 44,100 / 60 = 735 frames, so the 300 steps cover 220,500 frames, or 5
    // seconds of output.
    for (int i = 0; i < 300; ++i) {  // into the steady state: 3 seconds ahead
        AdvanceNullAudioOutput(kRate / 60);
        RefillAllStreamSounds();
    }
    for (auto _ : state) {
        // The output's own work is kept out of the timing; it has to advance all the same, or the
        // refill would find no space used up since the last one.
        state.PauseTiming();
        AdvanceNullAudioOutput(kRate / 60);
        state.ResumeTiming();
        RefillAllStreamSounds();
    }
    // The sound is deleted while the library that owns its handle is still running.
    DeleteSound(sound);
    TerminateLibrary();
    ResetAudioDeviceSettings();
}
BENCHMARK(BM_RefillAllStreamSounds)->Unit(benchmark::kMicrosecond);
}  // namespace

}  // namespace zb
