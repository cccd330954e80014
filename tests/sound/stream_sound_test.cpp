// Stream sounds: the ring and its refill arithmetic, loops, the end, the play
// time, several entries and buffer sharing, all on the null output under the
// manual clock, so every cursor position is exact.
#include <gtest/gtest.h>

#include "sound/sound_internal.h"
#include "sound/sound_system.h"
#include "tests/sound/sound_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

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

const StreamState& State(int sound) { return LookUpSound(sound)->stream; }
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

namespace {
// The ring's bytes from `offset`, `bytes` long, as the player will hear them.
std::vector<int16_t> RingSamples(int sound, int offset, int bytes) {
    IDirectSoundBuffer* ring = StreamRingBuffer(LookUpSound(sound));
    void* region1 = nullptr;
    void* region2 = nullptr;
    uint32_t bytes1 = 0, bytes2 = 0;
    std::vector<int16_t> samples;
    if (ring->Lock(static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes), &region1, &bytes1, &region2, &bytes2,
                   0) != DS_OK)
        return samples;
    auto* first = static_cast<int16_t*>(region1);
    samples.assign(first, first + bytes1 / 2);
    if (region2)
        samples.insert(samples.end(), static_cast<int16_t*>(region2), static_cast<int16_t*>(region2) + bytes2 / 2);
    ring->Unlock(region1, bytes1, region2, bytes2);
    return samples;
}

// Mono 8 kHz pieces whose samples say which piece and which frame they are.
SoundBytes Piece(int tag, int frames) {
    std::vector<int16_t> samples(frames);
    for (int i = 0; i < frames; ++i) samples[i] = static_cast<int16_t>(tag * 10000 + i);
    return MakePcmWav(1, 8000, 16, samples);
}

bool LogHas(const std::string& text) {
    for (const std::string& line : ReadLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}
}  // namespace

// Stopped in its last seconds (all its data already in the ring), a sound goes on from there; played again
// after its end, it starts from the top.
TEST_F(StreamSoundTest, ReplayAfterTheEndStartsOverButAStopNearTheEndGoesOn) {
    int sound = LoadStream("two.wav", StereoTone(2));
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    PlayFor(1.5);
    ASSERT_EQ(State(sound).endReached, 1);  // all the data and the end's silence are in the ring
    EXPECT_EQ(StopSoundByHandle(sound), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0);
    PlayFor(0.25);
    EXPECT_EQ(GetSoundTime(sound), 1750);
    PlayFor(0.5);
    RefillAllStreamSounds();
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0);
    PlayFor(0.5);
    EXPECT_EQ(GetSoundTime(sound), 500);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, EntriesPlayInTurnWithTheirRepeats) {
    WriteTestFile("a.wav", Piece(1, 800));
    WriteTestFile("b.wav", Piece(2, 400));
    int sound = AddSoundData();
    ASSERT_EQ(SetupStreamSoundFromFile("a.wav", 1, sound, 3, -1), 0);  // twice
    ASSERT_EQ(SetupStreamSoundFromFile("b.wav", 0, sound, 2, -1), 0);  // once, its bytes in memory
    EXPECT_EQ(GetSoundSampleCount(sound), 2000 - 800);                 // each entry once: 800 + 400
    ASSERT_EQ(PrepareStreamSound(sound), 0);
    std::vector<int16_t> ring = RingSamples(sound, 0, 2 * (800 + 800 + 400 + 1000));
    ASSERT_EQ(ring.size(), 3000u);
    for (int i = 0; i < 800; ++i) {
        ASSERT_EQ(ring[i], 10000 + i) << i;
        ASSERT_EQ(ring[800 + i], 10000 + i) << i;
    }
    for (int i = 0; i < 400; ++i) ASSERT_EQ(ring[1600 + i], 20000 + i) << i;
    for (int i = 2000; i < 3000; ++i) ASSERT_EQ(ring[i], 0) << i;  // the end's silence (one eighth of a second)
    EXPECT_EQ(State(sound).endReached, 1);
    EXPECT_EQ(State(sound).endRingOffset, 4000);
    // The player passes the end: the refill stops the ring.
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0);
    PlayFor(0.3);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    RefillAllStreamSounds();
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, EntriesThatDoNotFitAreRefusedWithTheirLines) {
    WriteTestFile("a.wav", Piece(1, 800));
    WriteTestFile("other.wav", MakePcmWav(1, 11025, 16, CountingSamples(1, 800)));
    int sound = AddSoundData();
    ASSERT_EQ(SetupStreamSoundFromFile("a.wav", -1, sound, 3, -1), 0);
    EXPECT_EQ(SetupStreamSoundFromFile("other.wav", 0, sound, 3, -1), -1);
    EXPECT_TRUE(LogHas("フォーマットの違う音声データは同時に使うことは出来ません"));
    EXPECT_TRUE(LogHas("右記のＷＡＶファイルのセットアップに失敗しました：other.wav "));
    EXPECT_EQ(State(sound).entryCount, 1);
    ASSERT_EQ(SetupStreamSoundFromFile("a.wav", 0, sound, 0, -1), 0);  // converted whole, as a WAV image
    ASSERT_EQ(SetupStreamSoundFromFile("a.wav", 0, sound, 2, -1), 0);
    EXPECT_EQ(SetupStreamSoundFromFile("a.wav", 0, sound, 3, -1), -1);
    EXPECT_TRUE(LogHas("ストリーム風サウンドの制御データ領域がいっぱいです"));
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    WriteTestFile("b.wav", Piece(2, 10));
    int other = AddSoundData();
    EXPECT_EQ(SetupStreamSoundFromFile("b.wav", 0, other, 3, -1), 0);
    EXPECT_EQ(SetupStreamSoundFromFile("b.wav", 0, other, 3, -1), 0);
    ASSERT_EQ(PlaySoundByHandle(other, SOUND_PLAY_BACK, 1), 0);
    EXPECT_EQ(SetupStreamSoundFromFile("b.wav", 0, other, 3, -1), -1);
    EXPECT_TRUE(LogHas("既に再生中のストリームサウンドデータにデータを追加しようとしました"));
    EXPECT_EQ(SetupStreamSoundFromFile("missing.wav", 0, other, 3, -1), -1);
    EXPECT_TRUE(LogHas("右記のＷＡＶファイルのロードに失敗しました：missing.wav "));
    // Data cannot be added to a memory sound.
    SoundBytes file = Piece(3, 100);
    int memory = CreateMemorySound(file.data(), static_cast<int>(file.size()), 1);
    EXPECT_EQ(SetupStreamSoundFromFile("a.wav", 0, memory, 3, -1), -1);
    EXPECT_TRUE(LogHas("ストリーム風サウンドではないサウンドデータが渡されました in AddSreamSound"));
}

TEST_F(StreamSoundTest, DataTypesZeroTwoAndThreeWriteTheSameRing) {
    SoundBytes file = MakeImaAdpcmWav(SineSamples(1, 8000, 4000, 300, 9000), 1, 8000, 256);
    std::vector<std::vector<int16_t>> rings;
    for (int dataType : {0, 2, 3}) {
        int sound = LoadStream("ima.wav", file, dataType);
        ASSERT_NE(sound, -1) << dataType;
        rings.push_back(RingSamples(sound, 0, 8000));
        DeleteSound(sound);
    }
    EXPECT_EQ(rings[0], rings[1]);
    EXPECT_EQ(rings[0], rings[2]);
}

TEST_F(StreamSoundTest, AFileThatEndsEarlyPlaysWhatItHadAndStops) {
    SoundBytes file = StereoTone(3);
    file.resize(file.size() / 3);  // the data chunk claims 3 seconds; the file holds 1
    int sound = LoadStream("cut.wav", file);
    ASSERT_NE(sound, -1);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    EXPECT_EQ(State(sound).endReached, 1);
    PlayFor(1.2);
    RefillAllStreamSounds();
    EXPECT_EQ(CheckSoundPlaying(sound), 0);
    EXPECT_LE(GetSoundTime(sound), 1200);
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, ARepeatForEverEntryLoopsWithoutThePlayType) {
    int sound = AddSoundData();
    WriteTestFile("a.wav", Piece(1, 800));
    ASSERT_EQ(SetupStreamSoundFromFile("a.wav", -1, sound, 3, -1), 0);
    ASSERT_EQ(PrepareStreamSound(sound), 0);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 0), 0);
    for (int i = 0; i < 30; ++i) {
        PlayFor(0.05);
        RefillAllStreamSounds();
    }
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    EXPECT_LT(GetSoundTime(sound), 100);  // 1.5 seconds of a 0.1-second entry: the clock has looped
    DeleteSound(sound);
}

TEST_F(StreamSoundTest, SoundsSharingARingTakeItFromEachOther) {
    WriteTestFile("a.wav", StereoTone(1));
    WriteTestFile("mono.wav", Piece(1, 800));
    SetSoundDataType(3);
    int owner = LoadSoundFile("a.wav", 1, -1);
    int sharer = LoadSoundFile("a.wav", 1, owner);
    int otherFormat = LoadSoundFile("mono.wav", 1, owner);
    ASSERT_NE(owner, -1);
    ASSERT_NE(sharer, -1);
    EXPECT_EQ(State(sharer).bufferOwner, owner);
    EXPECT_EQ(State(owner).sharerCount, 1);
    EXPECT_EQ(State(otherFormat).bufferOwner, -1);  // another format: a ring of its own
    ASSERT_EQ(PlaySoundByHandle(owner, SOUND_PLAY_LOOP, 1), 0);
    PlayFor(0.1);
    ASSERT_EQ(PlaySoundByHandle(sharer, SOUND_PLAY_LOOP, 1), 0);  // takes the ring: the owner stops
    EXPECT_EQ(CheckSoundPlaying(owner), 0);
    EXPECT_EQ(CheckSoundPlaying(sharer), 1);
    // The owner goes only with the last sound that shares its ring.
    EXPECT_EQ(DeleteSound(owner), 0);
    EXPECT_EQ(State(owner).deletePending, 1);
    EXPECT_EQ(CheckSoundPlaying(sharer), 1);
    EXPECT_EQ(DeleteSound(sharer), 0);
    EXPECT_EQ(LookUpSound(owner), nullptr);
    DeleteSound(otherFormat);
    EXPECT_EQ(g_sound.handles.liveCount, 0);
}

TEST_F(StreamSoundTest, VorbisStreamsAndTheMovieSoundFlag) {
    SetMovieSoundFlag(1);
    int sound = LoadStream("tone.ogg", ReadSoundFile(std::string(SOUND_FILES_DIR) + "/tone.ogg"));
    SetMovieSoundFlag(0);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(State(sound).entries[0].converter.movieSound, 1);
    EXPECT_EQ(GetSoundSampleCount(sound), 88200);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    PlayFor(1.5);
    RefillAllStreamSounds();
    EXPECT_EQ(GetSoundTime(sound), 1500);
    PlayFor(1.0);  // past the loop point at 2 seconds
    RefillAllStreamSounds();
    EXPECT_EQ(GetSoundTime(sound), 500);
    DeleteSound(sound);
}

// Ogg Vorbis files are seekable: their exact length, no margin.
TEST_F(StreamSoundTest, VorbisStreamsHaveTheirExactLength) {
    struct Case {
        const char* file;
        int samples;
        int ms;
    };
    const Case cases[] = {{"tone.ogg", 88200, 2000}, {"long22.ogg", 176400, 8000}};
    for (const Case& c : cases) {
        int sound = LoadStream(c.file, ReadSoundFile(std::string(SOUND_FILES_DIR) + "/" + c.file));
        ASSERT_NE(sound, -1) << c.file;
        EXPECT_EQ(GetSoundSampleCount(sound), c.samples) << c.file;
        EXPECT_EQ(GetSoundLengthMs(sound), c.ms) << c.file;
        DeleteSound(sound);
    }
}

// MPEG Layer III in WAV as ffmpeg writes it (3.04 seconds of tone): its whole length, and a clock that runs on.
TEST_F(StreamSoundTest, Mp3InsideWavHasItsWholeLengthAndClock) {
    int sound = LoadStream("mp3.wav", ReadSoundFile(std::string(SOUND_FILES_DIR) + "/mp3.wav"));
    ASSERT_NE(sound, -1);
    EXPECT_GE(GetSoundLengthMs(sound), 3040);
    EXPECT_LE(GetSoundLengthMs(sound), 3040 + 3 * 1152 * 1000 / 44100);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_BACK, 1), 0);
    for (int i = 0; i < 25; ++i) {
        PlayFor(0.1);
        RefillAllStreamSounds();
    }
    EXPECT_EQ(GetSoundTime(sound), 2500);
    EXPECT_EQ(CheckSoundPlaying(sound), 1);
    DeleteSound(sound);
}

// A PCM WAV cut inside its last sample loops on whole samples: every pass starts as the first did.
TEST_F(StreamSoundTest, ALoopOfAFileCutInsideASampleStaysOnWholeSamples) {
    SoundBytes file = Piece(1, 800);
    file.resize(file.size() - 1);  // the 800th sample loses its high byte
    int sound = LoadStream("cut.wav", file);
    ASSERT_NE(sound, -1);
    EXPECT_EQ(GetSoundSampleCount(sound), 799);
    ASSERT_EQ(PlaySoundByHandle(sound, SOUND_PLAY_LOOP, 1), 0);
    // The data and its loop are in the ring (the writer waits at the loop point for the player).
    std::vector<int16_t> ring = RingSamples(sound, 0, 2 * 2 * 799);
    ASSERT_EQ(ring.size(), 2u * 799);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < 799; i += 97) ASSERT_EQ(ring[pass * 799 + i], 10000 + i) << pass << " " << i;
    DeleteSound(sound);
}

namespace {
// Ten seconds of mono 44.1 kHz whose samples say which sound they are (tag × 10,000 + 0..4,999).
SoundBytes TaggedTen(int tag) {
    std::vector<int16_t> samples(441000);
    for (int i = 0; i < 441000; ++i) samples[i] = static_cast<int16_t>(tag * 10000 + i % 5000);
    return MakePcmWav(1, 44100, 16, samples);
}

// The sound whose sample the ring's player is at (the tag of TaggedTen).
int TagAtCursor(int sound) {
    uint32_t cursor = 0;
    StreamRingBuffer(LookUpSound(sound))->GetCurrentPosition(&cursor, nullptr);
    std::vector<int16_t> at = RingSamples(sound, static_cast<int>(cursor), 2);
    return at.empty() ? -1 : at[0] / 10000;
}
}  // namespace

// Two sounds on one ring: only the sound that holds it moves its clock; one whose ring was taken starts again
// from its own position, with its own data.
TEST_F(StreamSoundTest, ASoundWhoseSharedRingWasTakenKeepsItsOwnPosition) {
    WriteTestFile("t.wav", TaggedTen(1));
    WriteTestFile("u.wav", TaggedTen(2));
    SetSoundDataType(3);
    int t = LoadSoundFile("t.wav", 1, -1);
    int u = LoadSoundFile("u.wav", 1, t);
    SetSoundDataType(0);
    ASSERT_NE(t, -1);
    ASSERT_NE(u, -1);
    ASSERT_EQ(State(u).bufferOwner, t);
    struct Step {
        const char* what;
        int play;  // the sound played (from the top 0) before the step's time passes; -1 none
        double seconds;
        int tTime, uTime, tPlaying, uPlaying;
        int tagAtCursor;
    };
    const Step steps[] = {
        {"t plays", 0, 1.0, 1000, 0, 1, 0, 1},
        {"u takes the ring", 1, 0.5, 1000, 500, 0, 1, 2},
        {"t stays stopped", -1, 5.0, 1000, 5500, 0, 1, 2},
        {"t plays on from its own second", 0, 0.25, 1250, 5500, 1, 0, 1},
        {"u plays on from its own place", 1, 0.5, 1250, 6000, 0, 1, 2},
    };
    for (const Step& step : steps) {
        if (step.play >= 0) {
            ASSERT_EQ(PlaySoundByHandle(step.play == 0 ? t : u, SOUND_PLAY_BACK, 0), 0) << step.what;
        }
        for (double played = 0; played < step.seconds - 1e-9; played += 0.25) {
            PlayFor(0.25);
            RefillAllStreamSounds();
        }
        EXPECT_EQ(GetSoundTime(t), step.tTime) << step.what;
        EXPECT_EQ(GetSoundTime(u), step.uTime) << step.what;
        EXPECT_EQ(CheckSoundPlaying(t), step.tPlaying) << step.what;
        EXPECT_EQ(CheckSoundPlaying(u), step.uPlaying) << step.what;
        EXPECT_EQ(TagAtCursor(t), step.tagAtCursor) << step.what;
    }
    DeleteSound(u);
    DeleteSound(t);
}
}  // namespace zb
