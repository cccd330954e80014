// End to end on real outputs: a tone played through SDL2's disk driver comes
// out at its frequency and level, and a stream sound's play time follows the
// wall clock on the null output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/os/os.h"
#include "tests/sound/sound_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
class RealTimeSoundTest : public SoundLibraryTest {
protected:
    void ConfigureDevice(AudioDeviceSettings*) override {}
};
}  // namespace

TEST(SoundOutput, ToneThroughTheDiskDriverHasItsFrequencyAndLevel) {
#ifdef _WIN32
    GTEST_SKIP() << "SDL's audio drivers are the Linux output; Windows has DirectSound";
#endif
    CoreSettings saved = g_system.settings;
    std::string output = TestFolder() + "/played.raw";
    setenv("ZBLIB_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ChangeWindowMode(1);
    SetNoGraphics(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    AudioOutputInfo info;
    GetAudioOutputInfo(&info);
    ASSERT_STREQ(info.output, "sdl") << info.fallbackReason;
    // 1 kHz at half scale, mono 22,050 Hz: resampled to the device's 44,100 Hz, the same on both sides.
    SoundBytes file = MakePcmWav(1, 22050, 16, SineSamples(1, 22050, 11025, 1000, 16384));
    int sound = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
    ASSERT_NE(sound, -1);
    int64_t start = OsQueryPerformanceCounter();
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_NORMAL, 1), 0);  // returns when it has ended
    // The disk driver has no clock: the output keeps the real rate for it (0.5 s, not 5 ms per 5.8 ms).
    EXPECT_GE(OsQueryPerformanceCounter() - start, 480000000);
    TerminateLibrary();
    g_system.settings = saved;

    std::string bytes = ReadFileBytes(output);
    ASSERT_GT(bytes.size(), 44100u * 4 / 2);
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data());
    size_t frames = bytes.size() / 4;
    size_t first = 0;
    while (first < frames && samples[2 * first] == 0) ++first;
    ASSERT_LT(first + 20000, frames);
    // 0.4 s of the tone's middle: zero crossings give the frequency, the peak the level.
    size_t begin = first + 2000, end = begin + 17640;
    int crossings = 0, peak = 0;
    for (size_t i = begin; i < end; ++i) {
        EXPECT_EQ(samples[2 * i], samples[2 * i + 1]) << i;
        if ((samples[2 * i] < 0) != (samples[2 * i + 2] < 0)) ++crossings;
        peak = std::max(peak, std::abs(static_cast<int>(samples[2 * i])));
    }
    double frequency = crossings / 2.0 / 0.4;
    EXPECT_NEAR(frequency, 1000.0, 10.0);
    EXPECT_NEAR(peak, 16384, 200);
}

// When SDL2 opens no device, the null output stands in because the default list (sdl,null) names it: it says
// so, and sounds play and end as before. A list without it plays nothing.
TEST(SoundOutput, WithoutADeviceTheNullOutputStandsInOnlyWhenListed) {
#ifdef _WIN32
    GTEST_SKIP() << "SDL's audio drivers are the Linux output; Windows has DirectSound";
#endif
    CoreSettings saved = g_system.settings;
    unsetenv("ZBLIB_AUDIO");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ChangeWindowMode(1);
    SetNoGraphics(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    AudioOutputInfo info;
    GetAudioOutputInfo(&info);
    EXPECT_STREQ(info.output, "null");
    EXPECT_NE(info.fallbackReason[0], 0);
    bool logged = false;
    for (const std::string& line : ReadLogLines()) logged |= line.find("無音の出力で再生します") != std::string::npos;
    EXPECT_TRUE(logged);
    SoundBytes file = MakePcmWav(1, 22050, 16, SineSamples(1, 22050, 2205, 500, 8000));
    int sound = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
    int64_t start = OsQueryPerformanceCounter();
    // 100 ms at the real rate (the mixer sees the end up to a pass before the listener would).
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_NORMAL, 1), 0);
    EXPECT_GE(OsQueryPerformanceCounter() - start, 60000000);
    TerminateLibrary();

    setenv("ZBLIB_AUDIO", "sdl", 1);
    ASSERT_EQ(InitializeLibrary(), 0) << "the library starts without sound";
    EXPECT_EQ(CreateMemorySound(file.data(), static_cast<int>(file.size()), 1), -1);
    TerminateLibrary();
    g_system.settings = saved;
}

// The one long test: 10 seconds of a stream sound's clock against the wall clock from Play, which is the
// last thing PlaySoundByHandle does. The clock starts moving at once (the buffer is mixed into the output's
// next pass), keeps to the wall clock and is never ahead of it (the cursor never passes what the output was
// handed). The lag is judged by each half second's smallest: a reading this thread or the output's thread
// was held up in (load) only makes a lag larger. Play may be held up too, after the sound started: the lag is
// measured from Play's return, "never ahead" from its call.
TEST_F(RealTimeSoundTest, StreamSoundTimeFollowsTheWallClockForTenSeconds) {
    WriteTestFile("long.wav", MakePcmWav(2, 44100, 16, SineSamples(2, 44100, 12 * 44100, 440, 4000)));
    SetSoundDataType(3);
    int sound = LoadSoundFile("long.wav", 1, -1);
    ASSERT_NE(sound, -1);
    int64_t beforePlay = OsQueryPerformanceCounter();
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    int64_t start = OsQueryPerformanceCounter();
    struct Reading {
        int64_t wall;       // ms from Play's return to the reading's start
        int64_t sinceCall;  // ms from Play's call to the reading's end
        int time;           // the sound's ms
    };
    std::vector<Reading> readings;
    while (true) {
        ProcessWindowMessages();  // refills the ring
        int64_t before = OsQueryPerformanceCounter();
        int time = GetSoundTime(sound);
        int64_t after = OsQueryPerformanceCounter();
        int64_t wall = (before - start) / 1000000;
        if (wall >= 10000) break;
        // A reading that this thread was held up in says nothing about the clock.
        if (after - before > 500000) continue;
        readings.push_back({wall, (after - beforePlay) / 1000000, time});
        OsSleep(1);
    }
    ASSERT_GT(readings.size(), 1000u);
    constexpr int64_t kWindow = 500;
    std::vector<int64_t> smallest(10000 / kWindow, INT64_MAX);
    int64_t largest = 0;
    for (size_t i = 0; i < readings.size(); ++i) {
        auto [wall, sinceCall, time] = readings[i];
        int64_t lag = wall - time;
        if (i > 0) {
            EXPECT_GE(time, readings[i - 1].time) << "at " << wall << " ms";
        }
        // Milliseconds are truncated on both sides and a reading may take 0.5 ms.
        EXPECT_GE(sinceCall - time, -2) << "ahead of the wall clock at " << wall << " ms";
        smallest[wall / kWindow] = std::min(smallest[wall / kWindow], lag);
        largest = std::max(largest, lag);
    }
    int64_t worstWindow = 0;
    for (size_t w = 0; w < smallest.size(); ++w) {
        EXPECT_LE(smallest[w], 5) << "lag from Play in the half second from " << w * kWindow << " ms";
        worstWindow = std::max(worstWindow, smallest[w]);
    }
    printf(
        "stream clock against the wall clock from Play over 10 s: %zu readings, smallest lag per half second at "
        "most %lld ms, largest lag %lld ms\n",
        readings.size(), static_cast<long long>(worstWindow), static_cast<long long>(largest));
}

// The output's thread mixes while this one plays, refills, stops and deletes (run under ThreadSanitizer too).
TEST_F(RealTimeSoundTest, SoundsPlayWhileTheOutputThreadMixes) {
    SoundBytes tone = MakePcmWav(2, 22050, 16, SineSamples(2, 22050, 3300, 440, 6000));
    int memory = CreateMemorySound(tone.data(), static_cast<int>(tone.size()), 4);
    ASSERT_NE(memory, -1);
    ASSERT_EQ(PlaySoundByHandle(memory, SOUND_PLAY_NORMAL, 1), 0);  // 150 ms, returns at the end
    EXPECT_EQ(CheckSoundPlaying(memory), 0);
    WriteTestFile("loop.wav", MakePcmWav(1, 44100, 8, SineSamples(1, 44100, 4410, 300, 9000)));
    SetSoundDataType(3);
    int stream = LoadSoundFile("loop.wav", 1, -1);
    ASSERT_NE(stream, -1);
    ASSERT_EQ(PlaySoundByHandle(stream, SOUND_PLAY_LOOP, 1), 0);
    for (int i = 0; i < 4; ++i) PlaySoundByHandle(memory, SOUND_PLAY_BACK, 1);  // four overlapping copies
    int64_t start = OsQueryPerformanceCounter();
    int previous = 0;
    bool looped = false;
    while (OsQueryPerformanceCounter() - start < 300000000) {
        ProcessWindowMessages();
        int time = GetSoundTime(stream);
        looped |= time < previous;
        previous = time;
        OsSleep(2);
    }
    EXPECT_TRUE(looped);  // a 100 ms loop played for 300 ms
    EXPECT_EQ(CheckSoundPlaying(stream), 1);
    EXPECT_EQ(StopSoundByHandle(stream), 0);
    EXPECT_EQ(DeleteSound(memory), 0);
    EXPECT_EQ(DeleteSound(stream), 0);
}

}  // namespace zb
