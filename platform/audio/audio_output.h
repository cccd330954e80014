// The contract between the audio device (direct_sound.cpp) and an output
// back end (sdl/, null/). Private to platform/audio/.
//
// An output plays interleaved 16-bit stereo at the rate it was opened with.
// From its own thread it calls mix(context, out, frames, playTime) whenever
// it needs the next frames; the device's mixer fills them. playTime is when,
// on the output's clock (microseconds), the first of them will be heard: the
// device interpolates play cursors on that clock.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::dsound {

using AudioMixFunction = void (*)(void* context, int16_t* out, int frames, uint64_t playTimeMicroseconds);

struct AudioOutput;  // the back end's own state

struct AudioOutputBackend {
    const char* name;
    // Starts playing at once; null with the reason written to `reason` when it cannot.
    AudioOutput* (*open)(int rate, AudioMixFunction mix, void* context, char* reason, size_t reasonSize);
    // Stops the output; no mix call runs or follows once it returns. Undoes open.
    void (*close)(AudioOutput* output);
    uint64_t (*clockMicroseconds)(AudioOutput* output);
    // The device or driver it plays on, and the frames one mix call asks for.
    void (*describe)(AudioOutput* output, char* description, size_t size, int* framesPerPass);
    // The other output devices its system offers (while it is open): the name of device `index`, or false
    // past the last.
    bool (*deviceName)(int index, char* name, size_t size);
};

extern const AudioOutputBackend g_sdlAudioOutput;
extern const AudioOutputBackend g_directSoundAudioOutput;
extern const AudioOutputBackend g_nullAudioOutput;

// Mix calls ask for about 5 ms: the play cursor then moves in small steps.
constexpr int AUDIO_FRAMES_PER_PASS = 256;

// The null output under the manual clock (tests): advances the open one.
void AdvanceManualNullOutput(int frames);
int NullOutputUsesManualClock();

}  // namespace zb::dsound
