// Input between frames through the public functions on the headless back end:
// key edges (a tap inside one frame), named key codes, typed characters in
// both encodings, the mouse at window scale 2 and on a doubled 320 x 240
// screen, buttons and the wheel, and pads plugged in while running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics_state.h"
#include "platform/os/os.h"
#include "platform/window/raw_input.h"
#include "platform/window/window.h"
#include "tests/window/window_test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
class InputEvents : public LibraryWindowTest {
protected:
    void TearDown() override {
        for (int slot = 0; slot < ZB_MAX_PADS; ++slot) HeadlessUnplugPad(slot);
        LibraryWindowTest::TearDown();
        SetStringEncoding(ZB_ENCODING_SHIFT_JIS);
        g_graphics = GraphicsState{};
    }
    // Starts windowed and lets the window take the focus.
    void Start() {
        ASSERT_EQ(StartWindowed(), 0);
        Settle();
    }
    // One frame boundary: everything injected so far has been seen.
    void NextFrame() { ProcessWindowMessages(); }
    // The main window's client area's top-left corner on the desktop.
    POINT ClientOrigin() {
        RECT client = g_system.window.clientRect;
        return {client.left, client.top};
    }
};

// IsKeyDown once the key table may be read again (it is read at most once a millisecond).
int KeyDownNow(int code) {
    uint32_t now = OsGetSystemMilliseconds();
    while (OsGetSystemMilliseconds() == now) OsSleep(0);
    return IsKeyDown(code);
}

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::vector<std::string> TakeTypedCharacters() {
    std::vector<std::string> characters;
    char buffer[8];
    while (GetTypedCharacter(buffer, sizeof(buffer)) > 0) characters.push_back(buffer);
    return characters;
}
}  // namespace

TEST_F(InputEvents, ATapInsideOneFrameIsPressedAndReleasedInTheNext) {
    Start();
    HeadlessPressKey(VK_SPACE);
    HeadlessReleaseKey(VK_SPACE);
    NextFrame();
    EXPECT_EQ(KeyDownNow(ZB_KEY_SPACE), 0) << "the key is up again by the time the table is read";
    EXPECT_EQ(IsKeyPressed(ZB_KEY_SPACE), 1);
    EXPECT_EQ(IsKeyReleased(ZB_KEY_SPACE), 1);
    EXPECT_EQ(IsKeyPressed(ZB_KEY_RETURN), 0);
    NextFrame();
    EXPECT_EQ(IsKeyPressed(ZB_KEY_SPACE), 0) << "an edge lasts one frame";
    EXPECT_EQ(IsKeyReleased(ZB_KEY_SPACE), 0);

    // Held over frames: pressed once, no repeats, released once.
    HeadlessPressKey(VK_LEFT);
    NextFrame();
    EXPECT_EQ(IsKeyPressed(ZB_KEY_LEFT), 1);
    EXPECT_EQ(KeyDownNow(ZB_KEY_LEFT), 1);
    HeadlessPressKey(VK_LEFT);  // the system's key repeat
    NextFrame();
    EXPECT_EQ(IsKeyPressed(ZB_KEY_LEFT), 0);
    EXPECT_EQ(KeyDownNow(ZB_KEY_LEFT), 1);
    HeadlessReleaseKey(VK_LEFT);
    NextFrame();
    EXPECT_EQ(IsKeyReleased(ZB_KEY_LEFT), 1);
    EXPECT_EQ(KeyDownNow(ZB_KEY_LEFT), 0);

    // Enter reaches both Enter codes, as IsKeyDown sees it; codes out of range are never pressed.
    HeadlessPressKey(VK_RETURN);
    NextFrame();
    EXPECT_EQ(IsKeyPressed(ZB_KEY_RETURN), 1);
    EXPECT_EQ(IsKeyPressed(ZB_KEY_NUMPADENTER), 1);
    HeadlessReleaseKey(VK_RETURN);
    EXPECT_EQ(IsKeyPressed(-1), 0);
    EXPECT_EQ(IsKeyPressed(256), 0);
}

// Every named code is the one its key reaches through the key table.
TEST_F(InputEvents, NamedKeyCodesFollowTheirKeys) {
    Start();
    struct Case {
        int virtualKey;
        int code;
    };
    const Case cases[] = {
        {VK_ESCAPE, ZB_KEY_ESCAPE},
        {VK_RETURN, ZB_KEY_RETURN},
        {VK_SPACE, ZB_KEY_SPACE},
        {VK_LEFT, ZB_KEY_LEFT},
        {VK_RIGHT, ZB_KEY_RIGHT},
        {VK_UP, ZB_KEY_UP},
        {VK_DOWN, ZB_KEY_DOWN},
        {'A', ZB_KEY_A},
        {'Z', ZB_KEY_Z},
        {'Q', ZB_KEY_Q},
        {'M', ZB_KEY_M},
        {'0', ZB_KEY_0},
        {'9', ZB_KEY_9},
        {VK_F1, ZB_KEY_F1},
        {VK_F1 + 9, ZB_KEY_F10},
        {VK_F1 + 11, ZB_KEY_F12},
        {VK_LSHIFT, ZB_KEY_LSHIFT},
        {VK_RSHIFT, ZB_KEY_RSHIFT},
        {VK_LCONTROL, ZB_KEY_LCONTROL},
        {VK_TAB, ZB_KEY_TAB},
        {VK_BACK, ZB_KEY_BACK},
        {VK_DELETE, ZB_KEY_DELETE},
        {VK_HOME, ZB_KEY_HOME},
        {VK_NUMPAD0, ZB_KEY_NUMPAD0},
        {VK_DIVIDE, ZB_KEY_DIVIDE},
    };
    for (const Case& c : cases) {
        HeadlessPressKey(c.virtualKey);
        NextFrame();
        EXPECT_EQ(KeyDownNow(c.code), 1) << "virtual key " << c.virtualKey;
        EXPECT_EQ(IsKeyPressed(c.code), 1) << "virtual key " << c.virtualKey;
        HeadlessReleaseKey(c.virtualKey);
        NextFrame();
        EXPECT_EQ(IsKeyReleased(c.code), 1) << "virtual key " << c.virtualKey;
    }
}

TEST_F(InputEvents, TypedCharactersComeInTheStringEncoding) {
    const std::string typed = Utf8(u8"aあ\u00E9\x01");
    // UTF-8: every character as it was typed; control characters are not text.
    ASSERT_EQ(SetStringEncoding(ZB_ENCODING_UTF8), 0);
    Start();
    EXPECT_EQ(SetStringEncoding(ZB_ENCODING_SHIFT_JIS), -1) << "only before the start";
    HeadlessTypeText(typed.c_str());
    NextFrame();
    const std::vector<std::string> expected = {"a", Utf8(u8"あ"), Utf8(u8"\u00E9")};
    EXPECT_EQ(TakeTypedCharacters(), expected);

    // A character waits while the buffer is too small for it.
    HeadlessTypeText(Utf8(u8"字").c_str());
    NextFrame();
    char small[3];
    EXPECT_EQ(GetTypedCharacter(small, sizeof(small)), -1);
    EXPECT_EQ(GetTypedCharacter(nullptr, 8), -1);
    char buffer[8];
    EXPECT_EQ(GetTypedCharacter(buffer, sizeof(buffer)), 3);
    EXPECT_EQ(std::string(buffer), Utf8(u8"字"));
    EXPECT_EQ(GetTypedCharacter(buffer, sizeof(buffer)), 0);
    HeadlessTypeText("xyz");
    NextFrame();
    EXPECT_EQ(ClearTypedCharacters(), 0);
    EXPECT_EQ(GetTypedCharacter(buffer, sizeof(buffer)), 0);
    TerminateLibrary();

    // Shift-JIS: "あ" as its two bytes; "é", which Shift-JIS lacks, is dropped.
    ASSERT_EQ(SetStringEncoding(ZB_ENCODING_SHIFT_JIS), 0);
    Start();
    HeadlessTypeText(typed.c_str());
    NextFrame();
    EXPECT_EQ(TakeTypedCharacters(), (std::vector<std::string>{"a", "\x82\xA0"}));
}

TEST_F(InputEvents, TheMousePositionIsInScreenPixelsAtWindowScaleTwo) {
    g_system.settings.scaleX = g_system.settings.scaleY = 2.0;
    Start();
    POINT origin = ClientOrigin();
    struct Case {
        int clientX, clientY, screenX, screenY;
    };
    for (const Case& c : {Case{0, 0, 0, 0}, Case{301, 101, 150, 50}, Case{1279, 959, 639, 479}}) {
        HeadlessMoveCursor(origin.x + c.clientX, origin.y + c.clientY);
        NextFrame();
        int x = -1, y = -1;
        EXPECT_EQ(GetMousePosition(&x, &y), 0);
        EXPECT_EQ(x, c.screenX) << "client " << c.clientX;
        EXPECT_EQ(y, c.screenY) << "client " << c.clientY;
    }
    EXPECT_EQ(GetMousePosition(nullptr, nullptr), 0);
}

TEST_F(InputEvents, TheMousePositionOnADoubled320x240ScreenIsHalved) {
    ChangeWindowMode(0);
    SetScreenModeSettings(320, 240, -1, -1);
    ASSERT_EQ(InitializeLibrary(), 0);
    Settle();
    ASSERT_EQ(g_graphics.emulated320x240, 1);
    POINT origin = ClientOrigin();
    HeadlessMoveCursor(origin.x + 201, origin.y + 479);
    NextFrame();
    int x = -1, y = -1;
    GetMousePosition(&x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 239);
}

TEST_F(InputEvents, MouseButtonsAndTheWheelHaveFrameEdges) {
    Start();
    POINT origin = ClientOrigin();
    HeadlessMoveCursor(origin.x + 10, origin.y + 10);
    HeadlessPressMouseButton(ZB_MOUSE_LEFT);
    HeadlessReleaseMouseButton(ZB_MOUSE_LEFT);  // a click inside one frame
    HeadlessPressMouseButton(ZB_MOUSE_RIGHT);
    HeadlessTurnMouseWheel(2);
    HeadlessTurnMouseWheel(1);
    NextFrame();
    EXPECT_EQ(IsMouseButtonPressed(ZB_MOUSE_LEFT), 1);
    EXPECT_EQ(IsMouseButtonReleased(ZB_MOUSE_LEFT), 1);
    EXPECT_EQ(IsMouseButtonDown(ZB_MOUSE_LEFT), 0);
    EXPECT_EQ(IsMouseButtonDown(ZB_MOUSE_RIGHT), 1);
    EXPECT_EQ(IsMouseButtonPressed(ZB_MOUSE_MIDDLE), 0);
    EXPECT_EQ(GetMouseWheelSteps(), 3);
    HeadlessReleaseMouseButton(ZB_MOUSE_RIGHT);
    HeadlessTurnMouseWheel(-1);
    NextFrame();
    EXPECT_EQ(IsMouseButtonPressed(ZB_MOUSE_LEFT), 0);
    EXPECT_EQ(IsMouseButtonReleased(ZB_MOUSE_RIGHT), 1);
    EXPECT_EQ(IsMouseButtonDown(ZB_MOUSE_RIGHT), 0);
    EXPECT_EQ(GetMouseWheelSteps(), -1);
    EXPECT_EQ(IsMouseButtonDown(3), 0);
    EXPECT_EQ(IsMouseButtonPressed(-1), 0);
    EXPECT_EQ(SetMouseCursorVisible(0), 0);
    EXPECT_EQ(g_system.window.cursorShown, 0);
    EXPECT_EQ(SetMouseCursorVisible(1), 0);
    EXPECT_EQ(g_system.window.cursorShown, 1);
}

TEST_F(InputEvents, APadPluggedInWhileRunningIsReadWithItsDeadZone) {
    Start();
    EXPECT_EQ(GetPadCount(), 0);
    int slot = HeadlessPlugPad("Test pad");
    ASSERT_EQ(slot, 0);
    EXPECT_EQ(GetPadCount(), 0) << "pads are read at the frame boundary";
    NextFrame();
    EXPECT_EQ(GetPadCount(), 1);
    EXPECT_EQ(IsPadConnected(0), 1);
    EXPECT_EQ(IsPadConnected(1), 0);
    EXPECT_EQ(GetPadHat(0), -1);

    // A quarter of each half is the dead zone; the rest is stretched to 1000.
    struct Case {
        int axis, raw, expected;
    };
    const Case cases[] = {
        {ZB_PAD_AXIS_LEFT_X, 0, 0},
        {ZB_PAD_AXIS_LEFT_X, 8000, 0},
        {ZB_PAD_AXIS_LEFT_X, -8192, 0},
        {ZB_PAD_AXIS_LEFT_X, 32767, 1000},
        {ZB_PAD_AXIS_LEFT_Y, -32768, -1000},
        {ZB_PAD_AXIS_LEFT_Y, 16384, 333},
        {ZB_PAD_AXIS_RIGHT_X, -24576, -667},
        {ZB_PAD_AXIS_TRIGGER_LEFT, 32767, 1000},
        {ZB_PAD_AXIS_TRIGGER_RIGHT, -32768, 0},
    };
    for (const Case& c : cases) {
        HeadlessSetPadAxis(slot, c.axis, c.raw);
        NextFrame();
        EXPECT_EQ(GetPadAxis(0, c.axis), c.expected) << "axis " << c.axis << " at " << c.raw;
    }
    ASSERT_EQ(SetPadDeadZone(0.0), 0);
    HeadlessSetPadAxis(slot, ZB_PAD_AXIS_LEFT_X, 8192);
    NextFrame();
    EXPECT_EQ(GetPadAxis(0, ZB_PAD_AXIS_LEFT_X), 250);
    EXPECT_EQ(SetPadDeadZone(1.0), -1);
    EXPECT_EQ(SetPadDeadZone(-0.1), -1);
    ASSERT_EQ(SetPadDeadZone(0.25), 0);
    EXPECT_EQ(GetPadAxis(0, 6), 0);
    EXPECT_EQ(GetPadAxis(3, 0), 0);

    HeadlessSetPadButton(slot, 3, 1);
    HeadlessSetPadHat(slot, 9000);
    NextFrame();
    EXPECT_EQ(IsPadButtonDown(0, 3), 1);
    EXPECT_EQ(IsPadButtonPressed(0, 3), 1);
    EXPECT_EQ(GetPadHat(0), 9000);
    NextFrame();
    EXPECT_EQ(IsPadButtonPressed(0, 3), 0);
    EXPECT_EQ(IsPadButtonDown(0, 3), 1);
    HeadlessSetPadButton(slot, 3, 0);
    NextFrame();
    EXPECT_EQ(IsPadButtonReleased(0, 3), 1);
    EXPECT_EQ(IsPadButtonDown(0, 3), 0);
    EXPECT_EQ(IsPadButtonDown(0, 32), 0);
    // A press shorter than a frame: pressed and released, though never seen held.
    HeadlessSetPadButton(slot, 5, 1);
    HeadlessSetPadButton(slot, 5, 0);
    NextFrame();
    EXPECT_EQ(IsPadButtonDown(0, 5), 0);
    EXPECT_EQ(IsPadButtonPressed(0, 5), 1);
    EXPECT_EQ(IsPadButtonReleased(0, 5), 1);
    NextFrame();
    EXPECT_EQ(IsPadButtonPressed(0, 5), 0);

    // A second pad takes the next slot; unplugging the first leaves the second where it was.
    EXPECT_EQ(HeadlessPlugPad("Second"), 1);
    HeadlessUnplugPad(0);
    NextFrame();
    EXPECT_EQ(GetPadCount(), 1);
    EXPECT_EQ(IsPadConnected(0), 0);
    EXPECT_EQ(IsPadConnected(1), 1);
    EXPECT_EQ(GetPadHat(0), -1);
}

}  // namespace zb
