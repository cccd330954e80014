// The window model of platform/window on the headless back end: frame
// arithmetic, sent and posted messages, the queue's order and filters,
// timers, key translation, presenting, display modes, the cursor count, the
// injected user events, and the live-window registry across processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/os.h"
#include "platform/window/window.h"
#include "platform/window/window_registry.h"

namespace zb {
using namespace win32;

namespace {
// One call of the window procedure. Sent messages are recorded during the call that causes them,
// posted ones only once they are dispatched, so the order here is the order of delivery.
struct Seen {
    HWND window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
// Shared by the tests through RecordingProc, because a plain callback has no fixture pointer.
// SetUp empties it, and a test clears it again wherever its next expectations must cover only the
// following step.
std::vector<Seen> g_seen;
RECT g_sizingResult;
// Switched on only by the border drag test. SetUp switches it off so that the changed height
// cannot leak into a later test.
bool g_adjustSizing = false;

// Records before it hands over to DefWindowProcA. Messages that the default handling sends in turn
// therefore follow their cause: WM_CLOSE is listed before the WM_DESTROY it leads to.
LRESULT RecordingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({window, message, wParam, lParam});
    if (message == WM_SIZING && g_adjustSizing) {
        // For WM_SIZING lParam is the address of the proposed window rectangle, so a write here is
        // how the sender learns the new size. The address kept in g_seen should not be followed
        // after the call.
        auto* rect = reinterpret_cast<RECT*>(lParam);
        rect->bottom = rect->top + 300;  // the procedure decides the height
        g_sizingResult = *rect;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Reduces the record to message numbers so that a test can compare a whole sequence. Such a
// comparison also fails on an extra message, which SawMessage would let through.
std::vector<uint32_t> MessagesSeen() {
    std::vector<uint32_t> messages;
    for (const Seen& seen : g_seen) messages.push_back(seen.message);
    return messages;
}

bool SawMessage(uint32_t message) {
    for (const Seen& seen : g_seen)
        if (seen.message == message) return true;
    return false;
}

// A registered class and one window of it for each test; everything is taken down again.
class PlatformWindowTest : public ::testing::Test {
protected:
    // The window TearDown destroys. A test that has already had its window destroyed sets this
    // back to null, so that the dead handle is not used again.
    HWND window = nullptr;

    void SetUp() override {
        // Checked first because the tests drive input through the Headless functions and expect
        // fixed display sizes. A failed ASSERT here leaves SetUp, and GoogleTest then skips the
        // test body.
        ASSERT_STREQ(GetWindowBackendName(), "headless");
        g_seen.clear();
        g_adjustSizing = false;
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = RecordingProc;
        // The cursor test depends on this class cursor: DefWindowProcA puts it back when the mouse
        // moves over the client area.
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        windowClass.lpszClassName = "PlatformTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
    }

    // The order matters. The window goes first, since a pending WM_PAINT is handed out again and
    // again while its window is alive and the loop below never dispatches it. The queue is then
    // emptied so that nothing reaches the next test, and the class goes last because Windows
    // refuses to unregister one that still has windows.
    void TearDown() override {
        if (window) DestroyWindow(window);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        EXPECT_EQ(UnregisterClassA("PlatformTest", nullptr), 1);
    }

    // Width and height are the outer size, frame included. The handle is kept in the fixture for
    // TearDown, so a second call in one test would lose track of the first window.
    HWND Create(uint32_t style, uint32_t exStyle, int x, int y, int width, int height) {
        window = CreateWindowExA(exStyle, "PlatformTest", "Title", style, x, y, width, height, nullptr, nullptr,
                                 nullptr, nullptr);
        return window;
    }

    // Every message that comes out of the queue now, dispatched.
    std::vector<MSG> Drain() {
        // Holds only what came through the queue. Messages sent straight to the procedure appear
        // in g_seen but not here.
        std::vector<MSG> taken;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            taken.push_back(message);
            // Must come before the dispatch and inside the loop: it posts the character message
            // for a key press, and a later turn of the same loop picks that up.
            TranslateMessage(&message);
            DispatchMessageA(&message);
            // Keeps a message that returns forever, such as a paint nobody validates, from hanging
            // the test. The loop gives up after 1001 messages.
            if (taken.size() > 1000) break;
        }
        return taken;
    }
};
}  // namespace

TEST_F(PlatformWindowTest, FrameArithmeticOfTheStylePairs) {
    struct Case {
        uint32_t style, exStyle;
        RECT insets;  // left, top, right, bottom
    };
    constexpr uint32_t titled = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, popup = WS_POPUP | WS_SYSMENU;
    constexpr uint32_t edges = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
    const Case cases[] = {
        {titled, edges, {5, 24, 5, 5}},                                   // caption, dialog frame, client edge
        {popup, edges, {2, 2, 2, 2}},                                     // popup: only the client edge
        {popup, 0, {0, 0, 0, 0}},                                         // bare popup
        {titled, WS_EX_TOOLWINDOW, {3, 22, 3, 3}},                        // tool window: no client edge
        {titled | WS_MAXIMIZEBOX | WS_THICKFRAME, edges, {6, 25, 6, 6}},  // sizable frame
        {WS_POPUP, WS_EX_TOPMOST, {0, 0, 0, 0}},                          // full screen
    };
    for (const Case& c : cases) {
        // A client area of 640 x 480 at (100, 100). For the first case the rectangle grows to (95,
        // 76, 745, 585), an outer size of 650 x 509, and taking the insets off again must give 640
        // x 480.
        RECT rect = {100, 100, 740, 580};
        ASSERT_EQ(AdjustWindowRectEx(&rect, c.style, 0, c.exStyle), 1);
        EXPECT_EQ(rect.left, 100 - c.insets.left) << std::hex << c.style;
        EXPECT_EQ(rect.top, 100 - c.insets.top) << std::hex << c.style;
        EXPECT_EQ(rect.right, 740 + c.insets.right) << std::hex << c.style;
        EXPECT_EQ(rect.bottom, 580 + c.insets.bottom) << std::hex << c.style;

        // A window of that outer size has exactly the client area asked for, where asked for.
        HWND made = CreateWindowExA(c.exStyle, "PlatformTest", "", c.style, rect.left, rect.top, rect.right - rect.left,
                                    rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(made, nullptr);
        // A client rectangle starts at (0, 0), so right and bottom are its width and height. Its
        // place on the screen has to be checked separately through ClientToScreen.
        RECT client;
        GetClientRect(made, &client);
        EXPECT_EQ(client.right, 640);
        EXPECT_EQ(client.bottom, 480);
        POINT origin{0, 0};
        ClientToScreen(made, &origin);
        EXPECT_EQ(origin.x, 100);
        EXPECT_EQ(origin.y, 100);
        DestroyWindow(made);
    }
}

TEST_F(PlatformWindowTest, CreationSendsCreateSizeMoveAndStaysHiddenWithoutVisibleStyle) {
    ASSERT_NE(Create(WS_POPUP | WS_CAPTION, 0, 10, 20, 200, 100), nullptr);
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].message, WM_CREATE);
    EXPECT_EQ(g_seen[1].message, WM_SIZE);
    // A caption without a client edge takes 3 pixels left, right and below and 22 above, so the
    // client area is 194 x 75.
    EXPECT_EQ(g_seen[1].lParam, MAKELPARAM(200 - 6, 100 - 25));
    EXPECT_EQ(g_seen[2].message, WM_MOVE);
    // WM_MOVE carries the client origin, not the window's corner: 10 + 3 and 20 + 22.
    EXPECT_EQ(g_seen[2].lParam, MAKELPARAM(13, 42));
    // Hidden: no paint, no focus yet.
    g_seen.clear();
    EXPECT_TRUE(Drain().empty());
    ShowWindow(window, SW_SHOW);
    std::vector<MSG> taken = Drain();
    ASSERT_EQ(taken.size(), 3u);  // the first show takes the focus, then the window paints
    EXPECT_EQ(taken[0].message, WM_ACTIVATEAPP);
    EXPECT_EQ(taken[0].wParam, 1u);
    EXPECT_EQ(taken[1].message, WM_ACTIVATE);
    EXPECT_EQ(LOWORD(taken[1].wParam), WA_ACTIVE);
    EXPECT_EQ(taken[2].message, WM_PAINT);
    EXPECT_EQ(GetForegroundWindow(), window);
}

TEST_F(PlatformWindowTest, SetWindowPosSendsSizeAndMoveOnlyOnChangeAndStylesApplyThere) {
    ASSERT_NE(Create(WS_POPUP, 0, 0, 0, 320, 240), nullptr);
    g_seen.clear();
    SetWindowPos(window, HWND_TOP, 0, 0, 320, 240, 0);
    EXPECT_FALSE(SawMessage(WM_SIZE));
    EXPECT_FALSE(SawMessage(WM_MOVE));

    // A new style changes nothing until the next SetWindowPos, as on Windows.
    SetWindowLongA(window, GWL_STYLE, static_cast<intptr_t>(WS_POPUP | WS_CAPTION));
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.bottom, 240);
    SetWindowPos(window, HWND_TOP, 0, 0, 320, 240, SWP_NOMOVE);
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 320 - 6);
    EXPECT_EQ(client.bottom, 240 - 25);
    // WM_MOVE arrives in spite of SWP_NOMOVE. The window's corner stays at (0, 0), but the new
    // frame shifts the client origin to (3, 22).
    EXPECT_EQ(MessagesSeen(), (std::vector<uint32_t>{WM_SIZE, WM_MOVE}));

    g_seen.clear();
    MoveWindow(window, 50, 60, 320, 240, 1);
    EXPECT_EQ(MessagesSeen(), (std::vector<uint32_t>{WM_MOVE}));
    // The outer size is unchanged, so there is no WM_SIZE, and the client origin is 50 + 3, 60 +
    // 22.
    EXPECT_EQ(g_seen[0].lParam, MAKELPARAM(53, 82));

    // The insert-after handle alone changes the topmost bit. The two flags make the zero position
    // and size count for nothing.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_FALSE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(PlatformWindowTest, QueueOrderFiltersAndRemoval) {
    ASSERT_NE(Create(WS_POPUP | WS_VISIBLE, 0, 0, 0, 64, 64), nullptr);
    // Without this the peeks below would meet the activation messages before the posted ones.
    Drain();  // focus and the first paint
    PostMessageA(window, WM_USER + 1, 11, 0);
    PostMessageA(nullptr, WM_USER + 2, 22, 0);  // a thread message
    PostMessageA(window, WM_USER + 3, 33, 0);
    InvalidateRect(window, nullptr, 0);

    MSG message;
    // The window has been invalidated by now, yet the posted message comes first: a paint is
    // handed out only when no posted message matches.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u) << "PM_NOREMOVE leaves the message";

    // This filter takes only messages posted without a window, so it passes over the older WM_USER
    // + 1, which stays queued.
    ASSERT_TRUE(PeekMessageA(&message, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 2u);
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_FALSE(PeekMessageA(&message, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE));

    // The message range lets WM_USER + 3 overtake WM_USER + 1. The next peek, with no range, finds
    // the older one still there.
    ASSERT_TRUE(PeekMessageA(&message, window, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(message.wParam, 33u);
    ASSERT_TRUE(PeekMessageA(&message, window, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER + 1u);

    // Posted messages are gone: the paint comes now and stays until the window is validated.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    // PM_REMOVE does not take a paint away, so the second peek returns it as well. Only validating
    // the window ends it.
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_PAINT);
    DispatchMessageA(&message);  // DefWindowProcA validates
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(PlatformWindowTest, DestroyedWindowsLoseTheirMessagesAndHandles) {
    ASSERT_NE(Create(WS_POPUP, 0, 0, 0, 64, 64), nullptr);
    // Posted and deliberately left in the queue. Destroying the window must discard it, so it
    // neither reaches the procedure nor turns up in the last peek.
    PostMessageA(window, WM_USER, 0, 0);
    g_seen.clear();
    ASSERT_EQ(DestroyWindow(window), 1);
    EXPECT_EQ(MessagesSeen(), (std::vector<uint32_t>{WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(PostMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(DestroyWindow(window), 0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    window = nullptr;
}

namespace {
int g_timerCalls = 0;
uintptr_t g_timerId = 0;
// Runs inside DispatchMessageA while Drain pumps the queue, on the test's own thread, so the plain
// globals need no locking.
void CountingTimer(HWND, uint32_t message, uintptr_t id, uint32_t) {
    if (message == WM_TIMER) ++g_timerCalls;
    g_timerId = id;
}
}  // namespace

TEST_F(PlatformWindowTest, TimersFireThroughDispatchAndStopWhenKilled) {
    ASSERT_NE(Create(WS_POPUP, 0, 0, 0, 64, 64), nullptr);
    g_timerCalls = 0;
    ASSERT_EQ(SetTimer(window, 0x7FFF, 5, CountingTimer), 0x7FFFu);
    uint32_t start = OsGetSystemMilliseconds();
    // Waits for two calls to prove that the timer repeats. The five-second limit turns a dead
    // timer into a failed expectation instead of a hang.
    while (g_timerCalls < 2 && OsGetSystemMilliseconds() - start < 5000) {
        Drain();
        OsSleep(1);
    }
    EXPECT_GE(g_timerCalls, 2);
    EXPECT_EQ(g_timerId, 0x7FFFu);
    EXPECT_FALSE(SawMessage(WM_TIMER)) << "a timer with a callback does not reach the window procedure";

    ASSERT_EQ(KillTimer(window, 0x7FFF), 1);
    EXPECT_EQ(KillTimer(window, 0x7FFF), 0);
    int calls = g_timerCalls;
    // Four periods of the killed 5 ms timer, long enough for a surviving one to raise the count.
    OsSleep(20);
    Drain();
    EXPECT_EQ(g_timerCalls, calls);

    // Without a callback the window procedure gets WM_TIMER with the id.
    SetTimer(window, 7, 1, nullptr);
    start = OsGetSystemMilliseconds();
    while (!SawMessage(WM_TIMER) && OsGetSystemMilliseconds() - start < 5000) Drain();
    ASSERT_TRUE(SawMessage(WM_TIMER));
    for (const Seen& seen : g_seen) {
        if (seen.message == WM_TIMER) {
            EXPECT_EQ(seen.wParam, 7u);
        }
    }
}

TEST_F(PlatformWindowTest, TranslateMessageTypesCharactersAndAltEnterIsSysChar) {
    ASSERT_NE(Create(WS_POPUP | WS_VISIBLE, 0, 0, 0, 64, 64), nullptr);
    Drain();
    struct Case {
        std::vector<int> keys;  // pressed in order, the last one types
        uint32_t keyMessage, charMessage;
        WPARAM character;
    };
    // Letter keys have the code of the capital letter, so the 'A' key alone types 'a' and needs
    // Shift to type 'A'. Alt turns the Enter press into its WM_SYS forms.
    const Case cases[] = {
        {{'A'}, WM_KEYDOWN, WM_CHAR, 'a'},        {{VK_SHIFT, 'A'}, WM_KEYDOWN, WM_CHAR, 'A'},
        {{VK_RETURN}, WM_KEYDOWN, WM_CHAR, '\r'}, {{VK_MENU, VK_RETURN}, WM_SYSKEYDOWN, WM_SYSCHAR, '\r'},
        {{VK_ESCAPE}, WM_KEYDOWN, WM_CHAR, 0x1B},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        // The keys are still down during the first Drain, because translation depends on the
        // modifiers held. They are released in reverse, so the modifier goes up last.
        for (int key : c.keys) HeadlessPressKey(key);
        Drain();
        for (auto it = c.keys.rbegin(); it != c.keys.rend(); ++it) HeadlessReleaseKey(*it);
        Drain();
        int typed = c.keys.back();
        // The character is compared inside the loop, which checks nothing if no character arrives.
        // The flags make that case fail too.
        bool sawKey = false, sawChar = false;
        for (const Seen& seen : g_seen) {
            if (seen.message == c.keyMessage && seen.wParam == static_cast<WPARAM>(typed)) sawKey = true;
            if (seen.message == c.charMessage) {
                EXPECT_EQ(seen.wParam, c.character);
                sawChar = true;
            }
        }
        EXPECT_TRUE(sawKey) << typed;
        EXPECT_TRUE(sawChar) << typed;
    }
}

TEST_F(PlatformWindowTest, KeyboardStateFollowsInjectedKeys) {
    ASSERT_NE(Create(WS_POPUP | WS_VISIBLE, 0, 0, 0, 64, 64), nullptr);
    uint8_t keys[256];
    HeadlessPressKey(VK_RSHIFT);
    HeadlessPressKey(VK_UP);
    // On Windows GetKeyboardState reflects the key messages already taken from the queue, so the
    // queue is drained before each reading.
    Drain();
    GetKeyboardState(keys);
    EXPECT_EQ(keys[VK_UP] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_RSHIFT] & 0x80, 0x80);
    EXPECT_EQ(keys[VK_SHIFT] & 0x80, 0x80) << "the generic Shift follows either side";
    EXPECT_EQ(keys[VK_LSHIFT] & 0x80, 0);
    HeadlessReleaseKey(VK_UP);
    HeadlessReleaseKey(VK_RSHIFT);
    Drain();
    GetKeyboardState(keys);
    // The whole byte must be zero here, not just the 0x80 bit that marks a key as down.
    EXPECT_EQ(keys[VK_UP], 0);
    EXPECT_EQ(keys[VK_SHIFT], 0);
}

TEST_F(PlatformWindowTest, FocusCloseBoxAndBorderDragArriveAsMessages) {
    ASSERT_NE(Create(WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 0, 0, 0, 400, 300), nullptr);
    Drain();
    g_seen.clear();
    HeadlessSetFocus(window, 0);
    HeadlessSetFocus(window, 0);  // a second loss changes nothing
    Drain();
    ASSERT_EQ(MessagesSeen(), (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATE}));
    EXPECT_EQ(g_seen[0].wParam, 0u);
    EXPECT_EQ(LOWORD(g_seen[1].wParam), WA_INACTIVE);
    EXPECT_EQ(GetForegroundWindow(), nullptr);

    g_seen.clear();
    g_adjustSizing = true;
    RECT before;
    GetWindowRect(window, &before);
    // The size asked for is the client area. This sizable frame adds 4 pixels on each side, giving
    // 508 across. The height would be 200 + 23 + 4 = 227, but RecordingProc replaces it with 300.
    HeadlessResizeClientArea(window, 500, 200);
    Drain();
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, WM_SIZING);
    EXPECT_EQ(g_seen[0].wParam, static_cast<WPARAM>(WMSZ_BOTTOMRIGHT));
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right - after.left, 500 + 8) << "the dragged width";
    EXPECT_EQ(after.bottom - after.top, 300) << "the height the procedure set in WM_SIZING";
    EXPECT_TRUE(SawMessage(WM_SIZE));

    g_seen.clear();
    HeadlessClickCloseBox(window);
    Drain();  // DefWindowProcA destroys on WM_CLOSE
    EXPECT_EQ(MessagesSeen(), (std::vector<uint32_t>{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(window));
    window = nullptr;
}

TEST_F(PlatformWindowTest, PresentScalesClipsAndRefusesBadFrames) {
    ASSERT_NE(Create(WS_POPUP | WS_VISIBLE, 0, 0, 0, 4, 2), nullptr);
    int width = 0, height = 0;
    EXPECT_EQ(GetPresentedPixels(window, &width, &height), nullptr);
    // The pitch is in bytes: two pixels of four bytes each.
    const uint32_t frame[2 * 2] = {0xFF000001, 0x00000002, 0x00000003, 0x00000004};  // 2 x 2, pitch 8
    ASSERT_EQ(PresentPixelsToWindow(window, frame, 2, 2, 8, nullptr, nullptr), 0);
    const uint32_t* shown = GetPresentedPixels(window, &width, &height);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 2);
    // Doubled across, kept down; the unused top byte is dropped.
    EXPECT_EQ(std::vector<uint32_t>(shown, shown + 8), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3, 4, 4}));

    // One source pixel into a destination that reaches past the client area.
    RECT source = {1, 1, 2, 2};
    // Right and bottom are exclusive, so the source is the single pixel with value 4. Of the
    // destination's columns 3 to 5 and rows -1 to 0 only (3, 0) lies in the 4 x 2 client area.
    // Index 3 changes from 2 to 4 and the rest of the earlier picture stays.
    RECT destination = {3, -1, 6, 1};
    ASSERT_EQ(PresentPixelsToWindow(window, frame, 2, 2, 8, &source, &destination), 0);
    shown = GetPresentedPixels(window, &width, &height);
    EXPECT_EQ(std::vector<uint32_t>(shown, shown + 8), (std::vector<uint32_t>{1, 1, 2, 4, 3, 3, 4, 4}));

    struct Bad {
        const void* pixels;
        int width, height, pitch;
        RECT source;
        bool hasSource;
    };
    // In order: no pixels, no width, a pitch below the 8 bytes a row needs, a source wider than
    // the frame, an empty source, and a source starting left of the frame.
    const Bad bad[] = {
        {nullptr, 2, 2, 8, {}, false},        {frame, 0, 2, 8, {}, false},
        {frame, 2, 2, 4, {}, false},          {frame, 2, 2, 8, {0, 0, 3, 2}, true},
        {frame, 2, 2, 8, {1, 0, 1, 2}, true}, {frame, 2, 2, 8, {-1, 0, 1, 1}, true},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(PresentPixelsToWindow(window, b.pixels, b.width, b.height, b.pitch, b.hasSource ? &b.source : nullptr,
                                        nullptr),
                  -1);
    EXPECT_EQ(PresentPixelsToWindow(nullptr, frame, 2, 2, 8, nullptr, nullptr), -1);
}

TEST_F(PlatformWindowTest, DisplayModesChangeAndAnnounceThemselves) {
    ASSERT_NE(Create(WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 0, 64, 64), nullptr);
    Drain();
    DEVMODEA mode{};
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 1920u);
    EXPECT_EQ(mode.dmPelsHeight, 1080u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL) * GetDeviceCaps(nullptr, PLANES), 32);
    int count = 0;
    while (EnumDisplaySettingsA(nullptr, static_cast<uint32_t>(count), &mode)) ++count;
    EXPECT_GE(count, 2);

    DEVMODEA wanted{sizeof(DEVMODEA), DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, 16, 640, 480, 0};
    DEVMODEA missing = wanted;
    missing.dmPelsWidth = 641;
    EXPECT_EQ(ChangeDisplaySettingsA(&missing, CDS_FULLSCREEN), DISP_CHANGE_BADMODE);
    g_seen.clear();
    ASSERT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640);
    // A null mode returns to the desktop's own mode, which is why the second announcement carries
    // 1920 x 1080 at 32 bits.
    ASSERT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    Drain();
    std::vector<Seen> changes;
    for (const Seen& seen : g_seen)
        if (seen.message == WM_DISPLAYCHANGE) changes.push_back(seen);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].wParam, 16u);
    EXPECT_EQ(changes[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(changes[1].wParam, 32u);
    EXPECT_EQ(changes[1].lParam, MAKELPARAM(1920, 1080));

    // A visible topmost popup at the origin is full screen: the display takes its size.
    g_seen.clear();
    // Dropping the caption matters, since full screen is expected of a bare popup. Taking the
    // topmost state away again below must restore the desktop size, and each of the two switches
    // is announced once.
    SetWindowLongA(window, GWL_STYLE, static_cast<intptr_t>(WS_POPUP | WS_VISIBLE));
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 800, 600, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 800, 600, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    Drain();
    int announced = 0;
    for (const Seen& seen : g_seen) announced += seen.message == WM_DISPLAYCHANGE;
    EXPECT_EQ(announced, 2);
}

TEST_F(PlatformWindowTest, CursorDisplayCountAndClipping) {
    ASSERT_NE(Create(WS_POPUP | WS_VISIBLE, 0, 100, 100, 64, 64), nullptr);
    // ShowCursor returns the count after the change, so subtracting one gives the starting value
    // without assuming it. The four calls cancel out and leave the count as it was.
    int base = ShowCursor(1) - 1;
    EXPECT_EQ(ShowCursor(0), base);
    EXPECT_EQ(ShowCursor(0), base - 1);
    EXPECT_EQ(ShowCursor(1), base);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    HCURSOR previous = SetCursor(nullptr);
    EXPECT_EQ(SetCursor(previous), nullptr);

    HeadlessMoveCursor(5, 5);
    Drain();
    POINT cursor;
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 5);
    RECT clip = {100, 100, 164, 164};
    ClipCursor(&clip);
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 100);
    EXPECT_EQ(cursor.y, 100);
    ClipCursor(nullptr);
    // The old position is back once the clip is lifted, so clipping limits the position reported
    // without overwriting it.
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, 5);

    // Over the client area the window hears of the cursor.
    g_seen.clear();
    HeadlessMoveCursor(110, 120);
    Drain();
    ASSERT_TRUE(SawMessage(WM_MOUSEMOVE));
    for (const Seen& seen : g_seen) {
        if (seen.message == WM_MOUSEMOVE) {
            // The popup has no frame, so its client origin is (100, 100), and screen point (110,
            // 120) becomes (10, 20).
            EXPECT_EQ(seen.lParam, MAKELPARAM(10, 20));
        }
    }
    EXPECT_EQ(SetCursor(arrow), arrow) << "DefWindowProcA's WM_SETCURSOR put the class cursor back";
}

TEST_F(PlatformWindowTest, FindWindowInThisProcessByClassAndTitle) {
    ASSERT_NE(Create(WS_POPUP, 0, 0, 0, 64, 64), nullptr);
    EXPECT_EQ(FindWindowA("PlatformTest", nullptr), window);
    EXPECT_EQ(FindWindowA("platformtest", nullptr), window) << "class names ignore ASCII case";
    EXPECT_EQ(FindWindowA("PlatformTest", "Title"), window);
    EXPECT_EQ(FindWindowA("PlatformTest", "Other"), nullptr);
    EXPECT_EQ(FindWindowA("Missing", nullptr), nullptr);
}

TEST(WindowRegistry, AnotherProcessHoldsAClassUntilItEnds) {
    // The process id keeps test runs going on at the same time from seeing each other's entries.
    std::string desktop = "registry-test-" + std::to_string(getpid());
    const char* name = "ZbRegistryProbe";
    EXPECT_FALSE(IsWindowClassLiveElsewhere(desktop.c_str(), name));
    // Another process holding it (fork): on Windows MainWindowTest.SecondProcessWithTheSameClassIsRefused starts one.
#ifndef _WIN32
    int toChild[2], fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit on every path, so it never goes on to run the rest of the
    // tests or GoogleTest's own shutdown. Codes 2 and 3 tell a failed write from a failed read.
    if (child == 0) {
        // The child holds the class, says so, and waits to be told to end.
        int handle = HoldLiveWindowClass(desktop.c_str(), name);
        char byte = handle >= 0 ? 'y' : 'n';
        if (write(fromChild[1], &byte, 1) != 1) _exit(2);
        if (read(toChild[0], &byte, 1) != 1) _exit(3);
        _exit(0);  // the lock goes with the process; nothing is released by hand
    }
    char byte = 0;
    // Blocks until the child has tried to take the class, so the queries below cannot run too
    // early. An 'n' means that it failed.
    ASSERT_EQ(read(fromChild[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(IsWindowClassLiveElsewhere(desktop.c_str(), name));
    EXPECT_TRUE(IsWindowClassLiveElsewhere(desktop.c_str(), "zbregistryprobe"));
    EXPECT_FALSE(IsWindowClassLiveElsewhere(("other-" + desktop).c_str(), name)) << "desktops are apart";
    ASSERT_EQ(write(toChild[1], "x", 1), 1);
    int status = 0;
    // The child's hold ends with its process, so the parent must wait for that end before it
    // expects the class to be free.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(IsWindowClassLiveElsewhere(desktop.c_str(), name));
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
#endif

    // Two holders in one process: the entry lives while either does.
    int first = HoldLiveWindowClass(desktop.c_str(), name);
    int second = HoldLiveWindowClass(desktop.c_str(), name);
    ReleaseLiveWindowClass(first);
    // The query counts holders in the calling process too, in spite of its name. Releasing the
    // first handle must not drop the entry that the second still keeps.
    EXPECT_TRUE(IsWindowClassLiveElsewhere(desktop.c_str(), name));
    ReleaseLiveWindowClass(second);
    EXPECT_FALSE(IsWindowClassLiveElsewhere(desktop.c_str(), name));
}

}  // namespace zb
