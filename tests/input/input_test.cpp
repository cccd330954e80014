// Input on the headless back end: the start's log lines (DirectInput refused,
// the Win32 path taken, later starts going straight to it), keys through the
// translation table, the once-per-millisecond read, the first IsKeyDown
// before the start, and the joystick count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_system.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "tests/window/window_test_support.h"

namespace zb {
using namespace win32;

namespace {
using InputTest = LibraryWindowTest;

// Pumps until the key table has been read again after what was injected.
void ReadKeysAgain() {
    for (int i = 0; i < 10; ++i) {
        uint32_t now = OsGetSystemMilliseconds();
        while (OsGetSystemMilliseconds() == now) OsSleep(0);
        UpdateKeyState();
    }
}
}  // namespace

TEST_F(InputTest, StartRefusesDirectInputAndUsesTheKeyboardState) {
    ASSERT_EQ(StartWindowed(), 0);
    std::vector<std::string> lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {
                                        "DirectInput関係初期化処理",
                                        "\tDirectInput7 の取得中... 取得に失敗。",
                                        "\tエラーコード 0x80040154",
                                        "\tDirectInput8 の取得を試みます...取得に失敗。DirectInput を使用しません。",
                                        "\tパッドの数は 0 個です",
                                        "入力関連の初期化をしました",
                                    }));
    const InputState& state = GetInputState();
    EXPECT_EQ(state.initialised, 2);
    EXPECT_EQ(state.noDirectInput, 1);
    EXPECT_EQ(state.padCount, MAX_PADS);
    EXPECT_EQ(SetupJoypads(), -1);
    EXPECT_EQ(ReleaseJoypads(), -1);
    EXPECT_EQ(ReacquireInputDevices(), 0);

    ASSERT_EQ(TerminateLibrary(), 0);
    EXPECT_EQ(CountLines(ReadLogLines(), "入力関連の終了処理... 完了"), 1);
    EXPECT_EQ(GetInputState().initialised, 0);

    // The refusal is remembered: the next start goes straight to the keyboard state.
    ASSERT_EQ(InitializeLibrary(), 0);
    lines = ReadLogLines();
    EXPECT_EQ(CountLines(lines, "DirectInput関係初期化処理"), 0);
    EXPECT_TRUE(LinesInOrder(lines, {"ＩＭＥを無効にしました", "DirectInput を使用しません。",
                                     "\tパッドの数は 0 個です", "入力関連の初期化をしました"}));
}

TEST_F(InputTest, KeysReachTheirDirectInputCodesThroughTheTable) {
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    struct Case {
        int virtualKey;
        std::vector<int> codes;  // every DirectInput code that follows the key
    };
    const Case cases[] = {
        {VK_UP, {200}},         {VK_DOWN, {208}},    {VK_LEFT, {203}},   {VK_RIGHT, {205}},  {VK_ESCAPE, {1}},
        {VK_RETURN, {28, 156}}, {'A', {30}},         {'Z', {44}},        {'0', {11}},        {VK_SPACE, {57}},
        {VK_RSHIFT, {54}},      {VK_LCONTROL, {29}}, {VK_F1 + 11, {88}}, {VK_OEM_102, {43}}, {VK_NUMPAD0, {82}},
        {VK_DIVIDE, {181}},     {VK_F1 + 12, {}},  // F13 is not in the table: it reads as released everywhere
    };
    for (const Case& c : cases) {
        HeadlessPressKey(c.virtualKey);
        ReadKeysAgain();
        int down = 0;
        for (int code = 0; code < 256; ++code) down += IsKeyDown(code);
        EXPECT_EQ(down, static_cast<int>(c.codes.size())) << "virtual key " << c.virtualKey;
        for (int code : c.codes) EXPECT_EQ(IsKeyDown(code), 1) << "virtual key " << c.virtualKey << " code " << code;
        HeadlessReleaseKey(c.virtualKey);
        ReadKeysAgain();
        for (int code : c.codes) EXPECT_EQ(IsKeyDown(code), 0) << "virtual key " << c.virtualKey << " released";
    }
    EXPECT_EQ(IsKeyDown(-1), 0);
    EXPECT_EQ(IsKeyDown(256), 0);
}

TEST_F(InputTest, TheKeyTableIsReadAtMostOncePerMillisecond) {
    ASSERT_EQ(StartWindowed(), 0);
    ReadKeysAgain();
    // Two reads within one millisecond: the second finds the table current.
    bool sawSecondRefused = false;
    for (int attempt = 0; attempt < 1000 && !sawSecondRefused; ++attempt) {
        uint32_t now = OsGetSystemMilliseconds();
        while (OsGetSystemMilliseconds() == now) OsSleep(0);
        uint32_t before = OsGetSystemMilliseconds();
        int first = UpdateKeyState();
        int second = UpdateKeyState();
        // The clock moved between or during the reads (a loaded machine): no verdict.
        if (OsGetSystemMilliseconds() != before || GetInputState().lastUpdateTime != before) continue;
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 0);
        sawSecondRefused = true;
    }
    EXPECT_TRUE(sawSecondRefused);
}

TEST_F(InputTest, TheFirstIsKeyDownBeforeTheStartInitialisesInput) {
    // As in a fresh process: an earlier end of the library in this one leaves its ending and quit flags,
    // which make IsKeyDown hold back while the window is closing.
    g_system.ending = ENDING_NONE;
    g_system.window.quit = 0;
    ASSERT_EQ(GetInputState().initialised, 0);
    HeadlessPressKey(VK_ESCAPE);
    EXPECT_EQ(IsKeyDown(1), 0) << "the first call never reports a key";
    EXPECT_EQ(GetInputState().initialised, 2);
    TerminateInput();
    HeadlessReleaseKey(VK_ESCAPE);
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
}

TEST_F(InputTest, JoysticksOfTheWindowSystemAreCounted) {
    HeadlessSetJoystickCount(2);
    ASSERT_EQ(StartWindowed(), 0);
    HeadlessSetJoystickCount(0);
    EXPECT_EQ(GetInputState().joysticksFound, 2);
    EXPECT_TRUE(LinesInOrder(ReadLogLines(), {"\tパッドの数は 2 個です"}));
}

}  // namespace zb
