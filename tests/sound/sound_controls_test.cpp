// Volume, pan and play rate of memory and stream sounds: the settings read
// back, their ranges and refusals, a doubled rate ending a sound in half the
// time, and the levels a tone comes out at through SDL2's disk driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "sound/sound_internal.h"
#include "tests/sound/sound_test_support.h"

namespace zb {
using namespace dsound;

namespace {
using SoundControls = SoundLibraryTest;

// One sound of each kind, from the same one-second 22,050 Hz file.
struct Kind {
    const char* name;
    int dataType;  // 0 memory sound; 2, 3 stream sounds
};
// The tests pick from this table by position, KINDS[0] for the memory sound and KINDS[2] for the
// stream from the file, so its order must stay as it is.
const Kind KINDS[] = {{"memory sound", 0}, {"stream sound over the bytes", 2}, {"stream sound from the file", 3}};

// Rewrites the file on each call, so the tests can load it in any order. The data type is a
// library-wide setting, so it is put back to 0 after the load; otherwise sounds loaded later would
// take the kind left behind. The handle is returned unchecked, and -1 means the load failed.
int LoadKind(const Kind& kind) {
    WriteTestFile("tone.wav", MakePcmWav(1, 22050, 16, SineSamples(1, 22050, 22050, 440, 8000)));
    SetSoundDataType(kind.dataType);
    int sound = LoadSoundFile("tone.wav", 3, -1);
    SetSoundDataType(0);
    return sound;
}

// The first `count` samples of a stream sound's ring (16-bit mono).
std::vector<int16_t> RingStart(int sound, int count) {
    IDirectSoundBuffer* ring = StreamRingBuffer(LookUpSound(sound));
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    std::vector<int16_t> samples;
    // Two bytes for each 16-bit mono sample. A failed lock returns an empty vector, which the
    // caller catches by checking the size before it indexes.
    if (ring->Lock(0, static_cast<uint32_t>(count * 2), &region1, &bytes1, &region2, &bytes2, 0) != DS_OK)
        return samples;
    // The samples are copied out before Unlock, since the region pointers hold only while the lock
    // does. The lock starts at offset 0, so the first region is the one that is read.
    samples.assign(static_cast<int16_t*>(region1), static_cast<int16_t*>(region1) + bytes1 / 2);
    ring->Unlock(region1, bytes1, region2, bytes2);
    return samples;
}

// A device whose buffers refuse a change of rate. The override does not call the base's hook, so
// it sets the manual clock itself as well as the refusal.
class WithoutRateControl : public SoundLibraryTest {
protected:
    void ConfigureDevice(AudioDeviceSettings* settings) override {
        settings->manualClock = 1;
        settings->refuseFrequencyControl = 1;
    }
};
}  // namespace

TEST_F(SoundControls, SettingsReadBackWithinTheirRanges) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        int sound = LoadKind(kind);
        ASSERT_NE(sound, -1);
        EXPECT_EQ(GetSoundVolume(sound), 255) << "full by default";
        EXPECT_EQ(GetSoundPan(sound), 0);
        EXPECT_EQ(GetSoundFrequency(sound), 22050) << "the file's own rate";
        EXPECT_EQ(GetSoundLengthMs(sound), 1000);
        EXPECT_EQ(GetSoundSampleCount(sound), 22050);

        struct Case {
            int set, got;
        };
        // Values outside 0 to 255 are accepted and clamped, so the setter still returns 0: -5
        // reads back as 0 and 300 as 255.
        for (Case c :
             {Case{0, 0}, Case{1, 1}, Case{128, 128}, Case{254, 254}, Case{255, 255}, Case{-5, 0}, Case{300, 255}}) {
            EXPECT_EQ(SetSoundVolume(sound, c.set), 0) << c.set;
            EXPECT_EQ(GetSoundVolume(sound), c.got) << c.set;
        }
        // Pan is clamped to -255 to 255 in the same way, with the sign kept: -999 reads back as
        // -255.
        for (Case c : {Case{-255, -255}, Case{-128, -128}, Case{0, 0}, Case{1, 1}, Case{200, 200}, Case{255, 255},
                       Case{999, 255}, Case{-999, -255}}) {
            EXPECT_EQ(SetSoundPan(sound, c.set), 0) << c.set;
            EXPECT_EQ(GetSoundPan(sound), c.got) << c.set;
        }
        EXPECT_EQ(SetSoundFrequency(sound, 44100), 0);
        EXPECT_EQ(GetSoundFrequency(sound), 44100);
        // Unlike volume and pan, a rate out of range is refused and not clamped. DirectSound takes
        // 100 to 200,000 Hz, so 99 and 200001 are the nearest values outside it. 0 is below the
        // range too but has a meaning of its own, tested next.
        for (int refused : {99, 200001, -1}) {
            EXPECT_EQ(SetSoundFrequency(sound, refused), -1) << refused;
            EXPECT_EQ(GetSoundFrequency(sound), 44100) << "a refused rate leaves the last one";
        }
        EXPECT_EQ(SetSoundFrequency(sound, 0), 0);
        EXPECT_EQ(GetSoundFrequency(sound), 22050) << "0 gives back the sound's own rate";
        EXPECT_EQ(GetSoundLengthMs(sound), 1000) << "the length is the data's, whatever the rate";
        DeleteSound(sound);
        EXPECT_EQ(SetSoundVolume(sound, 10), -1) << "a deleted sound";
        EXPECT_EQ(GetSoundVolume(sound), -1);
    }
    // The setters and getters must all answer -1 for handles that name no sound: a negative one,
    // zero, and one that was never given out.
    for (int invalid : {-1, 0, 0x12345678}) {
        EXPECT_EQ(SetSoundVolume(invalid, 10), -1);
        EXPECT_EQ(GetSoundVolume(invalid), -1);
        EXPECT_EQ(SetSoundPan(invalid, 10), -1);
        EXPECT_EQ(GetSoundPan(invalid), -1);
        EXPECT_EQ(SetSoundFrequency(invalid, 8000), -1);
        EXPECT_EQ(GetSoundFrequency(invalid), -1);
    }
}

TEST_F(SoundControls, EveryBufferOfAMemorySoundTakesTheSetting) {
    int sound = LoadKind(KINDS[0]);
    ASSERT_EQ(SetSoundFrequency(sound, 44100), 0);
    // The three buffers play in turn; each must end after half a second at the doubled rate.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
        // At 44,100 Hz, 0.4 seconds use 17,640 of the 22,050 frames, so the sound must still play.
        // After 0.6 seconds 26,460 would have gone by, so it must have ended. A buffer left at its
        // old rate would still be playing then.
        PlayFor(0.4);
        EXPECT_EQ(CheckSoundPlaying(sound), 1);
        PlayFor(0.2);
        EXPECT_EQ(CheckSoundPlaying(sound), 0) << "one second of data played at twice its rate";
    }
    ASSERT_EQ(SetSoundFrequency(sound, 0), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    // At 22,050 Hz, 0.6 seconds use 13,230 of the 22,050 frames, where the doubled rate would
    // already have ended the sound.
    PlayFor(0.6);
    EXPECT_EQ(CheckSoundPlaying(sound), 1) << "at its own rate it plays on";
}

TEST_F(SoundControls, AStreamSoundsClockFollowsItsRate) {
    int sound = LoadKind(KINDS[2]);
    ASSERT_EQ(SetSoundFrequency(sound, 44100), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    // A quarter second at 44,100 Hz uses 11,025 frames, which is 500 ms of data recorded at 22,050
    // Hz. The time is thus counted in the sound's own data and not in elapsed time, which would
    // give 250.
    PlayFor(0.25);
    RefillAllStreamSounds();
    int time = GetSoundTime(sound);
    EXPECT_GE(time, 480);
    EXPECT_LE(time, 520);
}

TEST_F(WithoutRateControl, ARateTheBufferCannotChangeIsRefused) {
    int sound = LoadKind(KINDS[0]);
    ASSERT_NE(sound, -1) << "made without rate control";
    // Without rate control the getter fails as well as the setter: it gives -1 and not the file's
    // 22,050 Hz.
    EXPECT_EQ(SetSoundFrequency(sound, 44100), -1);
    EXPECT_EQ(GetSoundFrequency(sound), -1);
    EXPECT_EQ(SetSoundVolume(sound, 100), 0) << "volume and pan stay";
    EXPECT_EQ(GetSoundVolume(sound), 100);
}

// Through a real output: a 1 kHz tone at half scale, at volume 128 and panned half left.
TEST(SoundControlsOutput, VolumeAndPanSetTheLevelsOfBothSides) {
#ifdef _WIN32
    GTEST_SKIP() << "records through SDL's disk driver, the Linux output";
#endif
    // This test starts and ends the library itself instead of using the fixture, so it keeps the
    // global settings and puts them back for the tests that follow.
    CoreSettings saved = g_system.settings;
    std::string output = TestFolder() + "/played.raw";
    // The environment has to be set before InitializeLibrary, as SDL reads its driver and the disk
    // driver's file name when the audio is opened.
    setenv("ZBLIB_AUDIO", "sdl", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    ChangeWindowMode(1);
    SetNoGraphics(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    // 13,230 samples are 0.3 seconds, or 300 whole periods of the tone, which gives the peak
    // search below plenty of crests.
    SoundBytes file = MakePcmWav(1, 44100, 16, SineSamples(1, 44100, 13230, 1000, 16384));
    int sound = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
    ASSERT_NE(sound, -1);
    ASSERT_EQ(SetSoundVolume(sound, 128), 0);
    ASSERT_EQ(SetSoundPan(sound, -128), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_NORMAL, 1), 0);
    // The output is shut down before its file is read, so that what was played has been written
    // out.
    TerminateLibrary();
    g_system.settings = saved;

    std::string bytes = ReadFileBytes(output);
    const int16_t* samples = reinterpret_cast<const int16_t*>(bytes.data());
    // A frame is four bytes, two 16-bit samples. An empty file leaves both peaks at 0, and the
    // comparisons below then fail.
    size_t frames = bytes.size() / 4;
    int left = 0, right = 0;
    for (size_t i = 0; i < frames; ++i) {
        left = std::max(left, std::abs(static_cast<int>(samples[2 * i])));
        right = std::max(right, std::abs(static_cast<int>(samples[2 * i + 1])));
    }
    // Amplitude scales: 128 / 255 of the tone on the near side, and 127 / 255 of that on the far side.
    EXPECT_NEAR(left, 16384 * 128 / 255, 200);
    // The integer arithmetic runs from left to right: 16384 * 128 / 255 is 8224, and 8224 * 127 /
    // 255 is 4095. The 127 is what a pan of -128 leaves of 255 for the right side.
    EXPECT_NEAR(right, 16384 * 128 / 255 * 127 / 255, 200);
}

TEST_F(SoundControls, SetSoundTimeMovesMemoryAndStreamSounds) {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        int sound = LoadKind(kind);
        ASSERT_EQ(SetSoundTime(sound, 500), 0);
        EXPECT_EQ(GetSoundTime(sound), 500);
        ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0) << "continues at the new time";
        // 500 ms plus a quarter second gives 750. Later the seek to 100 and half a second more
        // give 600, which shows that the clock runs on from the new place.
        PlayFor(0.25);
        RefillAllStreamSounds();
        EXPECT_NEAR(GetSoundTime(sound), 750, 15);
        ASSERT_EQ(SetSoundTime(sound, 100), 0) << "while it plays";
        EXPECT_NEAR(GetSoundTime(sound), 100, 1);
        EXPECT_EQ(CheckSoundPlaying(sound), 1) << "and plays on";
        PlayFor(0.5);
        RefillAllStreamSounds();
        EXPECT_NEAR(GetSoundTime(sound), 600, 15);
        // A negative time is refused, while one past the end is accepted and clamped, as the 60000
        // below shows.
        EXPECT_EQ(SetSoundTime(sound, -1), -1);
        StopSoundByHandle(sound);
        ASSERT_EQ(SetSoundTime(sound, 60000), 0);
        EXPECT_GE(GetSoundTime(sound), 990) << "clamped to the length";
        EXPECT_LE(GetSoundTime(sound), 1000);
        DeleteSound(sound);
    }
    EXPECT_EQ(SetSoundTime(-1, 0), -1);
}

TEST_F(SoundControls, AStreamSoundSeeksIntoTheEntryTheTimeFallsIn) {
    // Two entries of 0.5 s each; every sample says where it is.
    std::vector<int16_t> samples = CountingSamples(1, 22050);
    WriteTestFile("first.wav",
                  MakePcmWav(1, 22050, 16, std::vector<int16_t>(samples.begin(), samples.begin() + 11025)));
    WriteTestFile("second.wav", MakePcmWav(1, 22050, 16, std::vector<int16_t>(samples.begin() + 11025, samples.end())));
    int sound = AddSoundData();
    ASSERT_EQ(SetupStreamSoundFromFile("first.wav", 0, sound, 3, -1), 0);
    ASSERT_EQ(SetupStreamSoundFromFile("second.wav", 0, sound, 3, -1), 0);
    ASSERT_EQ(PrepareStreamSound(sound), 0);
    struct Case {
        int ms, sample;
    };
    // The expected sample is ms * 22050 / 1000: 600 ms is sample 13,230, which is 2,205 samples
    // into the second file. 500 ms falls exactly on the border and must give the second file's
    // first sample, 11,025. The 0 after 600 makes the sound go back to the earlier entry.
    for (Case c : {Case{200, 4410}, Case{600, 13230}, Case{0, 0}, Case{500, 11025}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(SetSoundTime(sound, c.ms), 0);
        EXPECT_EQ(GetSoundTime(sound), c.ms);
        // A seek refills the ring from its start, so the sample sought must lie at offset 0.
        std::vector<int16_t> ring = RingStart(sound, 100);
        ASSERT_EQ(ring.size(), 100u);
        for (int i = 0; i < 100; ++i) ASSERT_EQ(ring[i], samples[c.sample + i]) << i;
    }
}

}  // namespace zb
