// The SDL2 output: an audio device opened for 16-bit stereo at the mixer's
// rate with a buffer of 256 frames (about 5 ms), so the play cursor moves in
// small steps. SDL converts when the device wants another format; the
// SDL_AUDIODRIVER setting (dummy, disk, pulseaudio, alsa...) is SDL's own.
#include <SDL.h>

#include <cstdio>

#include "platform/audio/audio_output.h"
#include "platform/os/os.h"

struct AudioOutput {
    SDL_AudioDeviceID device;
    AudioMixFunction mix;
    void* context;
    int frames;
    int64_t startNanoseconds;  // OsQueryPerformanceCounter at open
};

namespace {
void SdlCallback(void* userdata, Uint8* stream, int length) {
    auto* output = static_cast<AudioOutput*>(userdata);
    // SDL says nothing of its device's latency: the frames count as heard from now.
    uint64_t now = static_cast<uint64_t>((OsQueryPerformanceCounter() - output->startNanoseconds) / 1000);
    output->mix(output->context, reinterpret_cast<int16_t*>(stream), length / 4, now);
}

AudioOutput* OpenSdl(int rate, AudioMixFunction mix, void* context, char* reason, size_t reasonSize) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        snprintf(reason, reasonSize, "SDL audio: %s", SDL_GetError());
        return nullptr;
    }
    auto* output = new AudioOutput{0, mix, context, AUDIO_FRAMES_PER_PASS, OsQueryPerformanceCounter()};
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = AUDIO_FRAMES_PER_PASS;
    want.callback = SdlCallback;
    want.userdata = output;
    SDL_AudioSpec have{};
    output->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->device == 0) {
        snprintf(reason, reasonSize, "SDL audio device: %s", SDL_GetError());
        delete output;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    output->frames = have.samples;
    SDL_PauseAudioDevice(output->device, 0);
    return output;
}

void CloseSdl(AudioOutput* output) {
    SDL_CloseAudioDevice(output->device);
    delete output;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t SdlClock(AudioOutput* output) {
    return static_cast<uint64_t>((OsQueryPerformanceCounter() - output->startNanoseconds) / 1000);
}

void DescribeSdl(AudioOutput* output, char* description, size_t size, int* framesPerPass) {
    const char* driver = SDL_GetCurrentAudioDriver();
    snprintf(description, size, "SDL2 %s", driver ? driver : "audio");
    *framesPerPass = output->frames;
}
}  // namespace

const AudioOutputBackend g_sdlAudioOutput = {"sdl", OpenSdl, CloseSdl, SdlClock, DescribeSdl};
