// The sound device: its opening sequence and report in the log, the steps
// that can fail, the primary format, and the sound table's handles.
#include <gtest/gtest.h>

#include <functional>

#include "sound/sound_internal.h"
#include "tests/sound/sound_test_support.h"

namespace zb {
using namespace win32;
using namespace dsound;
using namespace codec;

namespace {
// Tests the sound library through its calls, reading the effects back from return values, g_sound
// and the log. Each test opens the library with StartWith, which changes the device settings
// first, since they shape how the device opens. The fixture saves the core settings beforehand;
// afterwards it closes the library, puts the settings back and expects no live audio object. A
// test that opens the library in a loop closes it and resets the device settings after each round,
// so one round's switches do not reach the next.
bool LogHas(const std::string& text) {
    for (const std::string& line : ReadLogLines())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Finds each expected piece in a later line than the one before.
::testing::AssertionResult LogHasInOrder(const std::vector<std::string>& pieces) {
    std::vector<std::string> lines = ReadLogLines();
    // The cursor only moves forward: other lines may stand between two pieces, but one line cannot
    // satisfy two of them.
    size_t at = 0;
    for (const std::string& piece : pieces) {
        while (at < lines.size() && lines[at].find(piece) == std::string::npos) ++at;
        if (at == lines.size()) return ::testing::AssertionFailure() << "missing, or out of order: \"" << piece << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Starts the library with the device settings changed; the sound start's result is not the library's.
void StartWith(const std::function<void(AudioDeviceSettings*)>& change) {
    ChangeAudioDeviceSettings([&](AudioDeviceSettings* settings) {
        settings->manualClock = 1;
        change(settings);
    });
    ChangeWindowMode(1);
    SetNoGraphics(1);
    // Zero is expected even when a test makes the sound device fail. A fatal assertion returns
    // only from the function it stands in, here StartWith.
    ASSERT_EQ(InitializeLibrary(), 0);
}

class SoundDeviceTest : public ::testing::Test {
protected:
    CoreSettings saved_{};
    void SetUp() override { saved_ = g_system.settings; }
    // Objects are counted after the library has closed, so any still alive were not released.
    void TearDown() override {
        TerminateLibrary();
        g_system.settings = saved_;
        ResetAudioDeviceSettings();
        EXPECT_EQ(GetAudioLiveObjectCount(), 0);
    }
};
}  // namespace

TEST_F(SoundDeviceTest, OpeningWritesTheDeviceReport) {
    StartWith([](AudioDeviceSettings*) {});
    // The module name is right-aligned in 15 columns with two blanks after it: "null" takes 11
    // blanks and 4 letters, and the primary driver shows no name, hence 15 + 2 blanks.
    EXPECT_TRUE(LogHasInOrder({
        "DirectSound の初期化を行います",
        "DirectSound インターフェースの取得を行います....  成功",
        "引き続きインターフェースの初期化処理...  成功",
        "\tDirectSound デバイスを列挙します",
        "\t\tモジュール名:" + std::string(15 + 2, ' ') + "ドライバ記述:Primary Sound Driver ",
        "\t\tモジュール名:           null  ドライバ記述:null output (no sound device) ",
        "\t最大サンプリングレート:192.00KHz 最小サンプリングレート:0.10KHz ",
        "\t総サウンドメモリ領域:0.00KB 空きサウンドメモリ領域:0.00KB ",
        "\t利用可能サンプリング精度",
        "\t プライマリ １６bit = OK  ８bit = OK ",
        "\t セカンダリ １６bit = OK  ８bit = OK ",
        "\t利用可能チャンネル",
        "\t プライマリ MONO = OK  STEREO = OK ",
        "\t セカンダリ MONO = OK  STEREO = OK ",
        "DirectSound の初期化は正常に終了しました",
    }));
    EXPECT_EQ(GetSoundDataType(), 0);
    TerminateLibrary();
    EXPECT_TRUE(LogHas("DirectSound の終了処理は正常に終了しました"));
}

TEST_F(SoundDeviceTest, EachFailingStepLogsItsLineAndLeavesTheDeviceClosed) {
    // The member pointer picks the one switch a round turns on. opens is false for the steps the
    // device cannot do without (create, initialize, cooperative level, primary buffer) and true
    // where the failure is logged and opening goes on.
    struct Case {
        int AudioDeviceSettings::*flag;
        const char* line;
        bool opens;
    };
    const Case cases[] = {
        {&AudioDeviceSettings::refuseCreate, "DirectSoundインターフェースの作成に失敗しました", false},
        {&AudioDeviceSettings::refuseInitialize, "初期化に失敗しました", false},
        {&AudioDeviceSettings::refuseCooperativeLevel, "DirectSoundの協調レベルの設定に失敗しました", false},
        {&AudioDeviceSettings::refusePrimaryBuffer, "DirectSoundのプライマリサウンドバッファの作成に失敗しました",
         false},
        {&AudioDeviceSettings::refusePrimaryFormat,
         "DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました", true},
        {&AudioDeviceSettings::refuseSecondaryBuffers, "無音バッファの作成に失敗しました", true},
        {&AudioDeviceSettings::refuseLock, "無音バッファのロックに失敗しました", true},
        {&AudioDeviceSettings::hideModule, "DSOUND.DLL のロードに失敗しました", true},
        {&AudioDeviceSettings::hideEnumerate, "DirectSound デバイスの列挙用関数のポインタ取得に失敗しました", true},
    };
    for (const Case& c : cases) {
        StartWith([&](AudioDeviceSettings* settings) { settings->*c.flag = 1; });
        EXPECT_TRUE(LogHas(c.line)) << c.line;
        EXPECT_EQ(LogHas("DirectSound の初期化は正常に終了しました"), c.opens) << c.line;
        EXPECT_EQ(AddSoundData() != -1, c.opens) << c.line;
        TerminateLibrary();
        ResetAudioDeviceSettings();
        // Counted in every round, so that a leak is reported with the step that caused it.
        EXPECT_EQ(GetAudioLiveObjectCount(), 0) << c.line;
    }
}

TEST_F(SoundDeviceTest, PrimaryRateComesFromTheDeviceUpTo44100) {
    for (uint32_t maximum : {48000u, 44100u, 22050u}) {
        StartWith([&](AudioDeviceSettings* settings) { settings->maxSecondaryRate = maximum; });
        AudioOutputInfo info;
        GetAudioOutputInfo(&info);
        // 44,100 is a ceiling and not a fixed rate: 48,000 gives 44,100, while 22,050 stays
        // 22,050.
        EXPECT_EQ(info.rate, maximum >= 44100 ? 44100 : static_cast<int>(maximum)) << maximum;
        EXPECT_STREQ(info.output, "null");
        TerminateLibrary();
        ResetAudioDeviceSettings();
    }
}

TEST_F(SoundDeviceTest, TheTableHoldsFourThousandNinetySixSounds) {
    StartWith([](AudioDeviceSettings*) {});
    std::vector<int> handles;
    for (int i = 0; i < SOUND_TABLE_SIZE; ++i) handles.push_back(AddSoundData());
    // A handle holds the slot in bits 0 to 15, an 11-bit check id from bit 16 and the type, 2 for
    // sounds, from bit 27: slot 100 with check id 5 is 0x10050064. The first id is read and not
    // assumed, and the others are compared relative to it.
    const int firstCheck = (handles[0] >> 16) & 0x7FF;
    for (int i = 0; i < SOUND_TABLE_SIZE; ++i) {
        ASSERT_NE(handles[i], -1) << i;
        EXPECT_EQ(handles[i] & 0xFFFF, i);
        EXPECT_EQ((handles[i] >> 27) & 0xF, 2);
        EXPECT_EQ((handles[i] >> 16) & 0x7FF, (firstCheck + i) & 2047);  // the check id wraps after 2,048
    }
    EXPECT_EQ(AddSoundData(), -1);
    EXPECT_TRUE(LogHas("サウンドの数が許容量を越えました"));
    // The table is full to the top: a freed slot is found from 0.
    ASSERT_EQ(DeleteSound(handles[100]), 0);
    int again = AddSoundData();
    EXPECT_EQ(again & 0xFFFF, 100);
    EXPECT_EQ(CheckSoundPlaying(handles[100]), -1);  // the old handle: another check id
    EXPECT_EQ(DeleteAllSounds(), 0);
    EXPECT_EQ(g_sound.handles.liveCount, 0);
    EXPECT_EQ(g_sound.handles.highWater, 0);
}

TEST_F(SoundDeviceTest, DeletingTheHighestSoundLowersTheHighWaterMark) {
    StartWith([](AudioDeviceSettings*) {});
    int a = AddSoundData(), b = AddSoundData(), c = AddSoundData();
    // The mark is one past the highest slot in use, so slots 0, 1 and 2 give 3. Freeing slot 1
    // leaves it alone; freeing slot 2 then drops it to 1.
    ASSERT_EQ(g_sound.handles.highWater, 3);
    DeleteSound(b);
    EXPECT_EQ(g_sound.handles.highWater, 3);
    DeleteSound(c);
    EXPECT_EQ(g_sound.handles.highWater, 1);  // past the hole left by b
    int d = AddSoundData();
    EXPECT_EQ(d & 0xFFFF, 1);
    EXPECT_NE(d, b);
    EXPECT_EQ(DeleteSound(b), -1);
    // Handles of other types, negative ones and slots past the table are refused.
    for (int bad : {-1, (a & ~(0xF << 27)) | (1 << 27), a | 0x0FFF, 0}) EXPECT_EQ(GetSoundTime(bad), -1) << bad;
}

TEST_F(SoundDeviceTest, DataTypeSettingTakesZeroToThree) {
    StartWith([](AudioDeviceSettings*) {});
    for (int value : {0, 1, 2, 3}) {
        EXPECT_EQ(SetSoundDataType(value), 0);
        EXPECT_EQ(GetSoundDataType(), value);
    }
    EXPECT_EQ(SetSoundDataType(4), -1);
    EXPECT_EQ(SetSoundDataType(-1), -1);
    // The refused values left the last accepted one in place.
    EXPECT_EQ(GetSoundDataType(), 3);
    WriteTestFile("a.wav", MakePcmWav(1, 8000, 16, CountingSamples(1, 800)));
    SetSoundDataType(1);  // no stream form: refused
    EXPECT_EQ(LoadSoundFile("a.wav", 1, -1), -1);
}

TEST_F(SoundDeviceTest, FunctionsRefuseWorkWhileTheDeviceIsClosed) {
    // Set before the library starts, which must still succeed without sound.
    SetNoSound(1);
    StartWith([](AudioDeviceSettings*) {});
    WriteTestFile("a.wav", MakePcmWav(1, 8000, 16, CountingSamples(1, 800)));
    EXPECT_EQ(LoadSoundFile("a.wav", 1, -1), -1);
    EXPECT_EQ(AddSoundData(), -1);
    EXPECT_EQ(DeleteAllSounds(), -1);
    EXPECT_EQ(RefillAllStreamSounds(), -1);
}

}  // namespace zb
