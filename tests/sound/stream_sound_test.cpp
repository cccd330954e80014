// Stream sounds: the ring and its refill arithmetic, loops, the end, the play
// time, several entries and buffer sharing, all on the null output under the
// manual clock, so every cursor position is exact.
#include <gtest/gtest.h>

#include "sound/sound_internal.h"
#include "tests/sound/sound_test_support.h"

namespace {
// 44.1 kHz 16-bit stereo: B = 176,400.
constexpr int kB = 176400;

int LoadStream(const std::string& name, const SoundBytes& file, int dataType = 3) {
    WriteTestFile(name, file);
    SetSoundDataType(dataType);
    int sound = LoadSoundFile(name.c_str(), 1, -1);
    SetSoundDataType(0);
    return sound;
}

SoundBytes StereoTone(double seconds) {
    return MakePcmWav(2, 44100, 16, SineSamples(2, 44100, static_cast<int>(seconds * 44100), 440, 8000));
}

const StreamState& State(int sound) { return FindSound(sound)->stream; }
}  // namespace

class StreamSoundTest : public SoundLibraryTest {};

TEST_F(StreamSoundTest, RingArithmeticAtCdRate) {
    int sound = LoadStream("long.wav", StereoTone(20));
    ASSERT_NE(sound, -1);
    const StreamState& stream = State(sound);
    EXPECT_EQ(stream.ringSize, 1058400);
    EXPECT_EQ(stream.writePosition, 705600);  // the first fill: 4 seconds
    EXPECT_EQ(stream.guardPosition, 0);
    EXPECT_EQ(GetSoundSampleCount(sound), 20 * 44100);
    EXPECT_EQ(GetSoundLengthMs(sound), 20000);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    // Nothing has played: the cursor is 4 seconds behind, one step (22,050 rounded to 22,048) is added.
    RefillStreamSound(sound);
    EXPECT_EQ(stream.writePosition, 705600 + 22048);
    EXPECT_EQ(DeleteSound(sound), 0);
}

// Refill amounts by how far the cursor is behind the write position (the first fill wrote 4 seconds).
TEST_F(StreamSoundTest, RefillAmountsFollowTheCursor) {
    const int ring = 6 * kB;
    struct Case {
        double secondsPlayed;
        int refillsBefore;  // single steps taken before the measured refill (the cursor stands still)
        int expectedWrite;  // bytes the measured refill writes
        int expectedResult;
    };
    const Case cases[] = {
        {3.0, 0, 2 * kB, 0},  // 1 second behind: topped up to 3 seconds ahead
        {0.5, 0, 22048, 0},   // 3.5 seconds behind: one step
        {0.0, 1, 0, -1},      // 4 s + one step behind: more than 4 seconds wait (the gap), nothing
    };
    for (const Case& c : cases) {
        int sound = LoadStream("long.wav", StereoTone(30));
        ASSERT_NE(sound, -1);
        ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
        PlayFor(c.secondsPlayed);
        for (int i = 0; i < c.refillsBefore; ++i) ASSERT_EQ(RefillStreamSound(sound), 0);
        int before = State(sound).writePosition;
        EXPECT_EQ(RefillStreamSound(sound), c.expectedResult) << c.secondsPlayed;
        EXPECT_EQ((State(sound).writePosition - before + ring) % ring, c.expectedWrite) << c.secondsPlayed;
        DeleteSound(sound);
    }
}

TEST_F(StreamSoundTest, PlayTimeFollowsTheCursorAndIsBounded) {
    int sound = LoadStream("two.wav", StereoTone(2));
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    PlayFor(1.25);
    EXPECT_EQ(GetSoundTime(sound), 1250);
    PlayFor(0.5);
    RefillAllStreamSounds();
    EXPECT_EQ(GetSoundTime(sound), 1750);
    // Past the end, the silence plays; the time stays at the length.
    PlayFor(0.5);
    EXPECT_EQ(GetSoundTime(sound), 2000);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    RefillAllStreamSounds();
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, LoopingShortDataRestartsTheClockAtTheLoopPoint) {
    int sound = LoadStream("half.wav", StereoTone(0.5));
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    // The first fill wrote the data twice and waits for the player at the loop point.
    EXPECT_EQ(State(sound).writePosition, 2 * kB / 2);
    RefillAllStreamSounds();
    EXPECT_EQ(State(sound).writePosition, 2 * kB / 2);  // no spinning: nothing new before the loop point
    PlayFor(0.4);
    EXPECT_EQ(GetSoundTime(sound), 400);
    PlayFor(0.2);
    EXPECT_EQ(GetSoundTime(sound), 100);  // back to 0 at the loop point, plus what played since
    RefillAllStreamSounds();
    EXPECT_EQ(State(sound).writePosition, 3 * kB / 2);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, StopThenPlayContinuesWhereItStopped) {
    int sound = LoadStream("long.wav", StereoTone(10));
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    PlayFor(1.0);
    EXPECT_EQ(StopSoundByHandle(sound), 0);
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    PlayFor(1.0);
    EXPECT_EQ(GetSoundTime(sound), 1000);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0);
    PlayFor(0.5);
    EXPECT_EQ(GetSoundTime(sound), 1500);
    // From the top: the clock starts again.
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    PlayFor(0.25);
    EXPECT_EQ(GetSoundTime(sound), 250);
    DeleteSound(sound);
}
