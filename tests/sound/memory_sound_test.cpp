// Memory sounds: loading, the buffer count, the play / stop / from-the-top
// rules, the play time, and what a bad or unplayable file gives.
#include <gtest/gtest.h>

#include "sound/sound_internal.h"
#include "tests/sound/sound_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
// Loads memory sounds from files and from bytes, plays them on the test device and checks counts,
// times, playing states and log lines. Device settings are changed before a sound is created,
// because they decide which buffers it gets. PlayFor moves the playback on by a given time, so
// each expected time is the sum of the plays since the last start. Refused sounds give -1, and the
// refusal tests end by checking that no handle is left alive.
bool LogHas(const std::string& text) {
    for (const std::string& line : ReadLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// 44100 frames at 44100 per second last exactly 1000 ms, which makes the expected times easy to
// add up.
SoundBytes OneSecondTone() { return MakePcmWav(2, 44100, 16, SineSamples(2, 44100, 44100, 440, 8000)); }

int LoadMemorySound(const SoundBytes& file, int buffers) {
    WriteTestFile("tone.wav", file);
    return LoadSoundFile("tone.wav", buffers, -1);
}
}  // namespace

class MemorySoundTest : public SoundLibraryTest {};

TEST_F(MemorySoundTest, BufferCountIsAtMostTen) {
    // Loading from a file cuts 15 down to 10, whereas CreateMemorySound below refuses 11 outright.
    int sound = LoadMemorySound(OneSecondTone(), 15);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(LookUpSound(sound)->bufferCount, 10);
    EXPECT_EQ(GetSoundSampleCount(sound), 44100);
    EXPECT_EQ(GetSoundLengthMs(sound), 1000);
    SoundBytes file = OneSecondTone();
    EXPECT_EQ(CreateMemorySound(file.data(), static_cast<int>(file.size()), 11), -1);
    int three = CreateMemorySound(file.data(), static_cast<int>(file.size()), 3);
    EXPECT_EQ(LookUpSound(three)->bufferCount, 3);
}

TEST_F(MemorySoundTest, FailedDuplicatesLeaveTheBuffersMadeSoFar) {
    // The first buffer is created and the others are duplicates of it: one plus the two allowed
    // makes three. The failed third duplicate does not fail the load.
    ChangeAudioDeviceSettings([](AudioDeviceSettings* settings) { settings->duplicateLimit = 2; });
    int sound = LoadMemorySound(OneSecondTone(), 6);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(LookUpSound(sound)->bufferCount, 3);
}

TEST_F(MemorySoundTest, PlayStopAndFromTheTop) {
    int sound = LoadMemorySound(OneSecondTone(), 1);
    ASSERT_NE(sound, -1);
    struct Step {
        const char* what;
        int play;  // -1 stop, else the from-the-top flag of a play (back)
        double secondsAfter;
        int expectedTime;
        int expectedPlaying;
    };
    // The rows build on each other, so their order matters. After the stop the position stays at
    // 100 although 0.3 s pass, and the next play goes on to 300. A further second runs past the
    // end at 1000, which puts the time back to 0.
    const Step steps[] = {
        {"first play", 1, 0.25, 250, 1},
        {"play while playing, from the top 0: nothing", 0, 0.25, 500, 1},
        {"play while playing, from the top 1: restarts", 1, 0.1, 100, 1},
        {"stop", -1, 0.3, 100, 0},
        {"play after a stop, from the top 0: continues", 0, 0.2, 300, 1},
        {"to the end", 0, 1.0, 0, 0},
        {"play after the end, from the top 0: from the start", 0, 0.5, 500, 1},
    };
    for (const Step& step : steps) {
        if (step.play < 0)
            EXPECT_EQ(StopSoundByHandle(sound), 0) << step.what;
        else
            EXPECT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, step.play), 0) << step.what;
        PlayFor(step.secondsAfter);
        EXPECT_EQ(GetSoundTime(sound), step.expectedTime) << step.what;
        EXPECT_EQ(CheckSoundPlaying(sound), step.expectedPlaying) << step.what;
    }
}

TEST_F(MemorySoundTest, OnlyTheLoopTypeLoops) {
    int sound = LoadMemorySound(OneSecondTone(), 2);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    // Two and a half lengths of the sound; without looping it would have ended after one.
    PlayFor(2.5);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    EXPECT_EQ(StopSoundByHandle(sound), 0);
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
}

TEST_F(MemorySoundTest, TwoBuffersOverlapTheSameSound) {
    int sound = LoadMemorySound(OneSecondTone(), 2);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    PlayFor(0.5);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);  // the second buffer starts
    PlayFor(0.25);
    EXPECT_EQ(GetSoundTime(sound), 250);  // the time of the buffer that played last
    PlayFor(0.3);                         // the first has ended, the second plays on
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    // By now 1.55 s have passed. The second buffer started at 0.5 s and so ended at 1.5 s.
    PlayFor(0.5);
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
}

TEST_F(MemorySoundTest, BadAndUnplayableFilesAreRefused) {
    SoundBytes garbage(1000, 0x11);
    EXPECT_EQ(CreateMemorySound(garbage.data(), static_cast<int>(garbage.size()), 1), -1);
    EXPECT_TRUE(LogHas("音声ファイルのＰＣＭへの変換に失敗しました"));
    // Six-channel PCM is a WAV the converter reads but the device cannot play: refused, not fatal.
    SoundBytes format = MakeFormatRecord(1, 6, 44100, 44100 * 12, 12, 16, false);
    SoundBytes wide = MakeRiffWave({{"fmt ", format}, {"data", SoundBytes(600, 0)}});
    EXPECT_EQ(CreateMemorySound(wide.data(), static_cast<int>(wide.size()), 1), -1);
    // 24-bit PCM plays, made 16-bit by the converter.
    SoundBytes deepFormat = MakeFormatRecord(1, 2, 44100, 44100 * 6, 6, 24, false);
    // A frame of two 3-byte samples takes 6 bytes, so 600 bytes make 100 frames.
    SoundBytes deep = MakeRiffWave({{"fmt ", deepFormat}, {"data", SoundBytes(600, 0)}});
    int deepSound = CreateMemorySound(deep.data(), static_cast<int>(deep.size()), 1);
    EXPECT_EQ(GetSoundSampleCount(deepSound), 100);
    // Deleted here so that the handle count at the end reflects only the refused files.
    DeleteSound(deepSound);
    // No whole sample of data.
    SoundBytes empty = MakePcmWav(2, 44100, 16, {});
    EXPECT_EQ(CreateMemorySound(empty.data(), static_cast<int>(empty.size()), 1), -1);
    EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
    EXPECT_TRUE(LogHas("右記のファイルのオープンに失敗しました：missing.wav"));
    // The ending _1 marks a file that could not be opened, _2 below one that was read but could
    // not be made into a sound.
    EXPECT_TRUE(LogHas("右記の音声ファイルのロードに失敗しました_1：missing.wav"));
    WriteTestFile("bad.wav", garbage);
    EXPECT_EQ(LoadSoundFile("bad.wav", 1, -1), -1);
    EXPECT_TRUE(LogHas("右記の音声ファイルのロードに失敗しました_2：bad.wav"));
    EXPECT_EQ(g_sound.handles.liveCount, 0);
}

// Less PCM than the device's smallest buffer (4 bytes) is refused with the conversion's line; the program goes on.
TEST_F(MemorySoundTest, FilesWithOneToThreeBytesOfPcmAreRefused) {
    struct Case {
        int channels, bits, bytes;
        bool loads;
    };
    // The limit counts bytes, not frames: four mono 8-bit frames load and so does a single stereo
    // 16-bit frame, while three mono frames do not.
    const Case cases[] = {{1, 8, 1, false},  {1, 8, 2, false}, {1, 8, 3, false}, {2, 8, 2, false},
                          {1, 16, 2, false}, {1, 8, 4, true},  {2, 16, 4, true}};
    for (const Case& c : cases) {
        // Bytes per frame, for example 2 * 16 / 8 = 4, so four bytes of that format count as one
        // sample below.
        const int align = c.channels * c.bits / 8;
        SoundBytes format = MakeFormatRecord(1, static_cast<uint16_t>(c.channels), 22050, 22050u * align,
                                             static_cast<uint16_t>(align), static_cast<uint16_t>(c.bits), false);
        SoundBytes file = MakeRiffWave({{"fmt ", format}, {"data", SoundBytes(static_cast<size_t>(c.bytes), 0x80)}});
        int sound = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
        EXPECT_EQ(sound != -1, c.loads) << c.channels << " channels, " << c.bits << " bits, " << c.bytes << " bytes";
        if (sound != -1) {
            EXPECT_EQ(GetSoundSampleCount(sound), c.bytes / align);
        }
        DeleteSound(sound);
    }
    EXPECT_TRUE(LogHas("音声ファイルのＰＣＭへの変換に失敗しました"));
    EXPECT_EQ(g_sound.handles.liveCount, 0);
}

TEST_F(MemorySoundTest, BuffersWithoutFrequencyControlStandIn) {
    ChangeAudioDeviceSettings([](AudioDeviceSettings* settings) { settings->refuseFrequencyControl = 1; });
    // The load must still succeed when frequency control is refused; the capabilities then show a
    // buffer made without it.
    int sound = LoadMemorySound(OneSecondTone(), 1);
    ASSERT_NE(sound, -1);
    DSBCAPS caps{};
    LookUpSound(sound)->buffers[0].buffer->GetCaps(&caps);
    EXPECT_EQ(caps.dwFlags & DSBCAPS_CTRLFREQUENCY, 0u);
}

TEST_F(MemorySoundTest, NoBufferAtAllEndsTheProgram) {
    ChangeAudioDeviceSettings([](AudioDeviceSettings* settings) { settings->refuseSecondaryBuffers = 1; });
    SoundBytes file = OneSecondTone();
    // The call ends its process, so it runs in a child process and the test program itself goes
    // on.
    EXPECT_EXIT(CreateMemorySound(file.data(), static_cast<int>(file.size()), 1), ::testing::ExitedWithCode(255), "");
}

// Eight-bit and mono sounds and other rates play through the same buffers.
TEST_F(MemorySoundTest, FormatsOfEveryKindPlay) {
    struct Case {
        int channels, rate, bits;
    };
    for (const Case& c : {Case{1, 8000, 8}, Case{2, 22050, 8}, Case{1, 48000, 16}, Case{2, 11025, 16}}) {
        SoundBytes file =
            MakePcmWav(c.channels, c.rate, c.bits, SineSamples(c.channels, c.rate, c.rate / 2, 300, 9000));
        int sound = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
        ASSERT_NE(sound, -1) << c.rate;
        // The sound has rate / 2 frames, and whole-number division matters for odd rates: 11025
        // gives 5512 frames and 5512000 / 11025 = 499 ms, not 500.
        EXPECT_EQ(GetSoundLengthMs(sound), c.rate / 2 * 1000 / c.rate);
        ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
        PlayFor(0.2);
        EXPECT_NEAR(GetSoundTime(sound), 200, 1) << c.rate;
        // 0.6 s in total, past the half second that the sound lasts.
        PlayFor(0.4);
        EXPECT_EQ(CheckSoundPlaying(sound), 0) << c.rate;
        DeleteSound(sound);
    }
}

}  // namespace zb
