// The SDL2 output: an audio device opened for 16-bit stereo at the mixer's
// rate with a buffer of 256 frames (about 5 ms), so the play cursor moves in
// small steps. SDL converts when the device wants another format; the
// SDL_AUDIODRIVER setting (dummy, disk, pulseaudio, alsa...) is SDL's own.
// Without that setting the drivers SDL has are tried in its order until one
// opens a device, each only when what it talks to is there (a sound card, a
// sound server's socket): ALSA's library, and sndio and PipeWire over it,
// write pages of errors on standard error when theirs is missing.
//
// SDL's dummy and disk drivers have no clock of their own: they wait a whole
// number of milliseconds per buffer (5 ms for 5.8 ms of frames), so they would
// consume sounds about 16% fast. On them the callback keeps an absolute
// schedule from its first call, as the null output does, and waits for its
// pass to be due.
//
// On PulseAudio a buffer is heard some time after its mix, behind what the
// server still holds. SDL2 cannot tell how long; it asks the server for a
// latency of one buffer in all and writes the next buffer when half of that
// has played, so a pass counts as heard half a buffer after its mix (measured
// against the server's monitor: 2 to 3 ms for 256 frames at 44.1 kHz).
#include <dirent.h>
#include <SDL.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/audio/audio_output.h"
#include "platform/os/os.h"

namespace zb::dsound {

struct AudioOutput {
    SDL_AudioDeviceID device;
    AudioMixFunction mix;
    void* context;
    int frames;
    int64_t startNanoseconds;  // OsQueryPerformanceCounter at open
    int rate = 0;
    bool paced = false;                // the driver has no clock: the callback keeps the schedule
    uint64_t latencyMicroseconds = 0;  // from the mix to the first of its frames being heard
    int64_t scheduleStart = -1;        // OsQueryPerformanceCounter at the first paced call
    uint64_t framesDone = 0;
};

namespace {
void WaitForPass(AudioOutput* output, int frames) {
    int64_t now = OsQueryPerformanceCounter();
    if (output->scheduleStart < 0) output->scheduleStart = now;
    int64_t due = output->scheduleStart + static_cast<int64_t>(output->framesDone * 1000000000ull / output->rate);
    output->framesDone += static_cast<uint64_t>(frames);
    if (due <= now) return;
    timespec until{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0) {
    }
}

void SdlCallback(void* userdata, Uint8* stream, int length) {
    auto* output = static_cast<AudioOutput*>(userdata);
    if (output->paced) WaitForPass(output, length / 4);
    // The frames count as played from when they are heard: the mix time and the server's latency.
    uint64_t now = static_cast<uint64_t>((OsQueryPerformanceCounter() - output->startNanoseconds) / 1000);
    output->mix(output->context, reinterpret_cast<int16_t*>(stream), length / 4, now + output->latencyMicroseconds);
}

// A sound card that ALSA's kernel side shows (a PCM device node).
bool HasAlsaCard() {
    DIR* folder = opendir("/dev/snd");
    if (!folder) return false;
    bool found = false;
    while (dirent* entry = readdir(folder))
        if (strncmp(entry->d_name, "pcmC", 4) == 0) found = true;
    closedir(folder);
    return found;
}

bool PathExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// Whether the SDL driver of this name has something to play on. Drivers not named here are tried.
bool DriverHasItsDevice(const char* driver) {
    if (strcmp(driver, "dummy") == 0 || strcmp(driver, "disk") == 0) return false;  // only when asked for
    if (strcmp(driver, "alsa") == 0 || strcmp(driver, "sndio") == 0) return HasAlsaCard() || PathExists("/dev/audio");
    if (strcmp(driver, "dsp") == 0) return PathExists("/dev/dsp");
    if (strcmp(driver, "pipewire") == 0) {
        if (OsGetEnvironment("PIPEWIRE_REMOTE")) return true;
        const char* runtime = OsGetEnvironment("XDG_RUNTIME_DIR");
        return runtime && PathExists(std::string(runtime) + "/pipewire-0");
    }
    return true;  // PulseAudio finds its server itself, quietly
}

AudioOutput* OpenOnCurrentDriver(int rate, AudioMixFunction mix, void* context, char* reason, size_t reasonSize) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        snprintf(reason, reasonSize, "SDL audio: %s", SDL_GetError());
        return nullptr;
    }
    auto* output = new (std::nothrow) AudioOutput{0, mix, context, AUDIO_FRAMES_PER_PASS, OsQueryPerformanceCounter()};
    if (!output) {
        snprintf(reason, reasonSize, "SDL audio: out of memory");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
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
    output->rate = have.freq;
    const char* driver = SDL_GetCurrentAudioDriver();
    output->paced = driver && (strcmp(driver, "dummy") == 0 || strcmp(driver, "disk") == 0);
    if (driver && strcmp(driver, "pulseaudio") == 0)
        output->latencyMicroseconds = static_cast<uint64_t>(have.samples) * 1000000u / 2 / have.freq;
    SDL_PauseAudioDevice(output->device, 0);
    return output;
}

AudioOutput* OpenSdl(int rate, AudioMixFunction mix, void* context, char* reason, size_t reasonSize) {
    if (OsGetEnvironment("SDL_AUDIODRIVER")) return OpenOnCurrentDriver(rate, mix, context, reason, reasonSize);
    std::string tried;
    for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i) {
        const char* driver = SDL_GetAudioDriver(i);
        if (!driver || !DriverHasItsDevice(driver)) continue;
        SDL_SetHint(SDL_HINT_AUDIODRIVER, driver);
        char failure[160] = "";
        AudioOutput* output = OpenOnCurrentDriver(rate, mix, context, failure, sizeof(failure));
        if (output) return output;
        tried += (tried.empty() ? "" : "; ") + std::string(driver) + ": " + failure;
    }
    if (reason && reasonSize)
        snprintf(reason, reasonSize, "no sound device found (%s)", tried.empty() ? "no sound card" : tried.c_str());
    return nullptr;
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
bool SdlDeviceName(int index, char* name, size_t size) {
    if (index < 0 || index >= SDL_GetNumAudioDevices(0)) return false;
    const char* device = SDL_GetAudioDeviceName(index, 0);
    snprintf(name, size, "%s", device ? device : "");
    return true;
}
}  // namespace

const AudioOutputBackend g_sdlAudioOutput = {"sdl", OpenSdl, CloseSdl, SdlClock, DescribeSdl, SdlDeviceName};

}  // namespace zb::dsound
