// The null output: consumes samples at the real rate and plays nothing, so
// cursors, end-of-sound and sound clocks behave as on a sound card. A thread
// asks for 128 frames (2.9 ms) at a time on an absolute schedule (no drift),
// each pass just as it is due: nothing sits queued ahead, so a buffer that
// starts playing is mixed into the next pass and its play cursor moves from
// that moment, at most one short pass after Play. A wake-up that comes late
// holds the cursors at the end of what was handed out, and the late pass
// carries them on to the wall clock. Under the manual clock of the tests there
// is no thread and AdvanceNullAudioOutput moves the output and its clock.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "platform/audio/audio_device.h"
#include "platform/audio/audio_output.h"
#include "platform/os/os.h"

namespace zb::dsound {
using namespace codec;

struct AudioOutput {
    int rate;
    AudioMixFunction mix;
    void* context;
    int manual;
    std::atomic<int> stop{0};
    OsThread* thread = nullptr;
    int64_t startNanoseconds = 0;  // OsQueryPerformanceCounter at open
    uint64_t manualFrames = 0;     // the manual clock, in output frames
};

namespace {
constexpr int kRealTimePassFrames = AUDIO_FRAMES_PER_PASS / 2;
std::mutex g_manualLock;
AudioOutput* g_manualOutput = nullptr;

uint32_t RunRealTime(void* argument) {
    auto* output = static_cast<AudioOutput*>(argument);
    std::vector<int16_t> scratch(kRealTimePassFrames * 2);
    const uint64_t rate = static_cast<uint64_t>(output->rate);
    uint64_t framesDone = 0;
    while (!output->stop.load()) {
        // Each pass is mixed when its first frame is due to play: an absolute schedule.
        uint64_t due = framesDone * 1000000ull / rate;
        OsSleepUntil(output->startNanoseconds + static_cast<int64_t>(due * 1000));
        output->mix(output->context, scratch.data(), kRealTimePassFrames, due);
        framesDone += kRealTimePassFrames;
    }
    return 0;
}

AudioOutput* OpenNull(int rate, AudioMixFunction mix, void* context, char*, size_t) {
    AudioDeviceSettings settings;
    GetAudioDeviceSettings(&settings);
    auto* output = new (std::nothrow) AudioOutput;
    if (!output) return nullptr;
    output->rate = rate;
    output->mix = mix;
    output->context = context;
    output->manual = settings.manualClock;
    output->startNanoseconds = OsQueryPerformanceCounter();
    if (output->manual) {
        std::lock_guard<std::mutex> guard(g_manualLock);
        g_manualOutput = output;
    } else {
        output->thread = OsCreateThread(RunRealTime, output);
        if (!output->thread) {
            delete output;
            return nullptr;
        }
        OsSetThreadPriority(output->thread, OS_PRIORITY_HIGHEST);
    }
    return output;
}

void CloseNull(AudioOutput* output) {
    if (output->manual) {
        std::lock_guard<std::mutex> guard(g_manualLock);
        if (g_manualOutput == output) g_manualOutput = nullptr;
    } else {
        output->stop.store(1);
        OsWaitThread(output->thread, -1);
        OsCloseThread(output->thread);
    }
    delete output;
}

uint64_t NullClock(AudioOutput* output) {
    if (output->manual) return output->manualFrames * 1000000 / output->rate;
    return static_cast<uint64_t>((OsQueryPerformanceCounter() - output->startNanoseconds) / 1000);
}

void DescribeNull(AudioOutput* output, char* description, size_t size, int* framesPerPass) {
    snprintf(description, size, "null output (no sound device)");
    *framesPerPass = output->manual ? AUDIO_FRAMES_PER_PASS : kRealTimePassFrames;
}

bool NoDevices(int, char*, size_t) { return false; }
}  // namespace

const AudioOutputBackend g_nullAudioOutput = {"null", OpenNull, CloseNull, NullClock, DescribeNull, NoDevices};

void AdvanceManualNullOutput(int frames) {
    std::lock_guard<std::mutex> guard(g_manualLock);
    AudioOutput* output = g_manualOutput;
    if (!output) return;
    std::vector<int16_t> scratch(AUDIO_FRAMES_PER_PASS * 2);
    while (frames > 0) {
        int pass = frames < AUDIO_FRAMES_PER_PASS ? frames : AUDIO_FRAMES_PER_PASS;
        output->mix(output->context, scratch.data(), pass, output->manualFrames * 1000000 / output->rate);
        output->manualFrames += pass;
        frames -= pass;
    }
}

int NullOutputUsesManualClock() {
    std::lock_guard<std::mutex> guard(g_manualLock);
    return g_manualOutput != nullptr;
}

}  // namespace zb::dsound
