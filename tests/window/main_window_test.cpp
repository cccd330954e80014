// The main window through the library's start and end on the headless back
// end: the log of creation and end, the pump's five dispatches and its hold
// while inactive, closing with and without keep-window-on-close, WM_QUIT
// from another thread, Alt+Enter switching at the next pump, display
// changes, the geometry rules, and the double-start check across processes.
#include "core/main_window.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#endif
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os.h"
#include "platform/window/window.h"
#include "tests/window/window_test_support.h"

// POSIX leaves it to the program to declare this; SpawnHelper copies it for the child.
extern char** environ;

namespace zb {
using namespace win32;

namespace {
using MainWindowTest = LibraryWindowTest;

// Reads the library's state at each call, so a test that needs the handle after the end has to
// save it first.
HWND MainWindow() { return g_system.window.mainWindow; }

RECT WindowRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A client rectangle starts at 0, 0, so its right and bottom are the width and the height.
RECT ClientSize(HWND window) {
    RECT rect{};
    GetClientRect(window, &rect);
    return rect;
}

// Atomic because a second thread reads the count while the pump is being held.
std::atomic<int> g_refills{0};
void CountRefill() { g_refills += 1; }

int g_userMessages = 0;
// Counts just the one message number the tests post, so other traffic through the hook does not
// disturb the count.
LRESULT CountUserMessages(HWND, uint32_t message, WPARAM, LPARAM) {
    if (message == WM_USER + 5) ++g_userMessages;
    return 0;
}

int g_toggles = 0;
// Adds the value behind the pointer instead of 1, so the right total also shows that the
// registered user value reached the callback.
void CountToggle(void* user) { g_toggles += *static_cast<int*>(user); }
}  // namespace

TEST_F(MainWindowTest, WindowedStartAndEndWriteTheirLinesInOrder) {
    ASSERT_EQ(StartWindowed(), 0);
    std::vector<std::string> lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {
                                        "ＣＯＭの初期化... 成功しました",
                                        "メモリ総量:",
                                        "タイマーの精度を検査します",
                                        "精度結果 更新回数 マルチメディアタイマー：",
                                        " ソフトの二重起動検査... 二重起動はされていませんでした",
                                        "ウインドウクラスを登録します... 登録に成功しました",
                                        "ウインドウモード起動用のウインドウを作成します",
                                        "ウインドウの作成に成功しました",
                                        "ＩＭＥを無効にしました",
                                        "DirectInput関係初期化処理",
                                        "\tDirectInput7 の取得中... 取得に失敗。",
                                        "\tエラーコード 0x80040154",
                                        "\tDirectInput8 の取得を試みます...取得に失敗。DirectInput を使用しません。",
                                        "\tパッドの数は 0 個です",
                                        "入力関連の初期化をしました",
                                        "文字コードバッファの初期化を行います... 完了しました",
                                    }));
    EXPECT_EQ(CountLines(lines, "カーソルを不可視にしました"), 0) << "the cursor stays in window mode";

    // Kept in a local because the library's own handle is null after the end, where IsWindow still
    // needs the old one.
    HWND window = MainWindow();
    ASSERT_NE(window, nullptr);
    char title[64];
    GetWindowTextA(window, title, sizeof(title));
    EXPECT_STREQ(title, "DoRiz");
    // The class is named before the title gets its default: an empty title leaves the fixed class name.
    EXPECT_STREQ(g_system.settings.className, "Z123987B");
    EXPECT_EQ(FindWindowA("Z123987B", nullptr), window);
    RECT client = ClientSize(window);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    // Style pair 0 (frame 5, 24, 5, 5) centred on the 1920 x 1080 desktop, and shown.
    RECT frame = WindowRectOf(window);
    // The frame is 640 + 5 + 5 = 650 wide and 480 + 24 + 5 = 509 high, which puts the corner at
    // 635, 285 with the half pixel dropped.
    EXPECT_EQ(frame.left, (1920 - 650) / 2);
    EXPECT_EQ(frame.top, (1080 - 509) / 2);
    // The library's client rectangle is in screen coordinates: the frame's corner plus the left
    // border and the top border with its title.
    EXPECT_EQ(g_system.window.clientRect.left, frame.left + 5);
    EXPECT_EQ(g_system.window.clientRect.top, frame.top + 24);
    // The whole style is compared, not single bits, so a style bit too many fails as well.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), 0x80CA0000u | WS_VISIBLE);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_EXSTYLE)), 0x300u);
    EXPECT_EQ(g_system.window.active, 1);
    EXPECT_EQ(GetDesktopColorDepth(), 32);

    ASSERT_EQ(TerminateLibrary(), 0);
    lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {
                                        "入力関連の終了処理... 完了",
                                        "ウインドウを閉じようとしています",
                                        "ウインドウが破棄されようとしています",
                                        "ソフトを終了する準備が整いました",
                                        "ＣＯＭを終了... 完了",
                                    }));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_system.window.mainWindow, nullptr);
}

TEST_F(MainWindowTest, FullScreenStartCoversTheScreenAndHidesTheCursor) {
    g_system.settings.windowMode = 0;
    ASSERT_EQ(InitializeLibrary(), 0);
    std::vector<std::string> lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {"フルスクリーンモード用のウインドウを作成します", "ウインドウの作成に成功しました",
                                     "カーソルを不可視にしました", "ＩＭＥを無効にしました"}));
    HWND window = MainWindow();
    RECT frame = WindowRectOf(window);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.top, 0);
    EXPECT_EQ(frame.right, 640);
    EXPECT_EQ(frame.bottom, 480);
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)), WS_POPUP | WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 640) << "the display runs in the screen's size";
    // ShowCursor returns the counter after the change, and the cursor shows from 0 up. A result
    // below 1 therefore means that the counter was negative, the cursor hidden, before this call;
    // the next line takes the step back.
    EXPECT_LT(ShowCursor(1), 1);
    ShowCursor(0);
}

TEST_F(MainWindowTest, AtMostFiveDispatchesPerCall) {
    ASSERT_EQ(StartWindowed(), 0);
    // Messages left over from the start would use up some of the five dispatches, so the queue
    // settles before the counter is cleared and the hook set.
    Settle();
    g_userMessages = 0;
    g_system.settings.messageHook = CountUserMessages;
    for (int i = 0; i < 12; ++i) PostMessageA(MainWindow(), WM_USER + 5, static_cast<WPARAM>(i), 0);
    // Twelve messages go out as 5, 5 and 2. The fourth call finds none left and must still return
    // 0.
    const int expectedAfterEachCall[] = {5, 10, 12, 12};
    for (int expected : expectedAfterEachCall) {
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(g_userMessages, expected);
    }
}

TEST_F(MainWindowTest, InactiveWindowHoldsThePumpAndKeepsRefillingSounds) {
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HWND window = MainWindow();
    g_refills = 0;
    // Static because g_hooks holds just a pointer to it.
    static const SoundHooks kCountingHooks = {CountRefill};
    g_hooks.sound = &kCountingHooks;
    HeadlessSetFocus(window, 0);
    std::atomic<bool> released{false};
    // The pump below blocks this thread while the window is inactive, so another thread has to
    // give the focus back. The wait for refills ends after 5000 sleeps, so a pump that never
    // refills fails the count check instead of hanging the test.
    std::thread user([&] {
        // Wait until the held pump has refilled the sounds a few times, then bring the window back.
        for (int i = 0; i < 5000 && g_refills < 5; ++i) OsSleep(1);
        released = true;
        HeadlessSetFocus(window, 1);
    });
    int result = ProcessWindowMessages();
    user.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(released) << "the pump returned while the window was still inactive";
    EXPECT_GE(g_refills, 5);
    EXPECT_EQ(g_system.window.active, 1);

    // With always run the pump does not hold.
    g_system.settings.alwaysRun = 1;
    HeadlessSetFocus(window, 0);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    // The pump returned, yet it did take in the loss of focus: the window counts as inactive.
    EXPECT_EQ(g_system.window.active, 0);
    WaitWhileInactive();  // returns at once: always run in window mode
    // The focus comes back before the test ends, so that the active flag is seen to follow it in
    // this mode too.
    HeadlessSetFocus(window, 1);
    Settle();
    EXPECT_EQ(g_system.window.active, 1);
}

TEST_F(MainWindowTest, CloseBoxEndsTheProgram) {
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HeadlessClickCloseBox(MainWindow());
    // The first call handles the click and ends the program; the second shows that the answer
    // stays -1 once the window is gone.
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(g_system.window.destroyed, 1);
    EXPECT_EQ(g_system.ending, ENDING_CLOSE_REQUESTED);
    std::vector<std::string> lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {"ウインドウを閉じようとしています", "ウインドウが破棄されようとしています",
                                     "ソフトを終了する準備が整いました"}));
    // The end sequence must also succeed when the user has already closed the window.
    EXPECT_EQ(TerminateLibrary(), 0);
}

TEST_F(MainWindowTest, KeepWindowOnCloseKeepsItForEveryClickUntilTheEnd) {
    ASSERT_EQ(SetKeepWindowOnClose(1), 0);
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HWND window = MainWindow();
    // Two pumps per click show that no end is left pending, and the second click shows that the
    // setting is not used up by the first.
    for (int click = 0; click < 2; ++click) {
        HeadlessClickCloseBox(window);
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_EQ(ProcessWindowMessages(), 0);
        EXPECT_TRUE(IsWindow(window)) << "click " << click;
    }
    // Each click is still logged as a close request, although the window stays.
    EXPECT_EQ(CountLines(ReadLogLines(), "ウインドウを閉じようとしています"), 2);
    EXPECT_EQ(TerminateLibrary(), 0);
    EXPECT_FALSE(IsWindow(window)) << "the end sequence closes it all the same";
}

TEST_F(MainWindowTest, QuitFromAnotherThreadEndsEveryLaterPump) {
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    // Joined at once, so the quit is posted before the pump runs. It comes from a thread that owns
    // no window and must still end this thread's pump.
    std::thread([] { PostQuitMessage(0); }).join();
    EXPECT_EQ(ProcessWindowMessages(), -1);
    EXPECT_EQ(g_system.window.quit, 1);
    // One quit was posted, so the later calls return -1 from the remembered flag and not from a
    // new message.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ProcessWindowMessages(), -1);
    // A quit, unlike the close box, leaves the window standing until the end sequence.
    EXPECT_TRUE(IsWindow(MainWindow()));
    EXPECT_EQ(TerminateLibrary(), 0);

    // The quit of that run does not reach the next one.
    ASSERT_EQ(StartWindowed(), 0);
    EXPECT_EQ(ProcessWindowMessages(), 0);
}

TEST_F(MainWindowTest, AltEnterSwitchesModesAtTheNextPump) {
    int userValue = 1;
    g_toggles = 0;
    ASSERT_EQ(SetAllowWindowModeToggle(1), 0);
    g_system.settings.modeToggleCallback = CountToggle;
    g_system.settings.modeToggleUserValue = &userValue;
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HWND window = MainWindow();
    // Allowing the switch also shows in the window itself, which gains a maximize box.
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZEBOX);

    HeadlessPressKey(VK_MENU);
    HeadlessPressKey(VK_RETURN);
    // This pump delivers the keys and leaves a request; the mode changes in the next pump, outside
    // the window procedure. Hence the mode is still 1 here and 0 after the second call.
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(g_system.window.toggleRequest, 1) << "the window procedure only asks";
    EXPECT_EQ(g_system.settings.windowMode, 1);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_EQ(g_system.window.toggleRequest, 0);
    EXPECT_EQ(g_system.settings.windowMode, 0);
    EXPECT_EQ(g_toggles, 1);
    RECT frame = WindowRectOf(window);
    EXPECT_EQ(frame.left, 0);
    EXPECT_EQ(frame.right, 640);
    // Visibility is masked out; apart from it the style must be exactly the popup's, with nothing
    // left of the title or the borders.
    EXPECT_EQ(static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & ~WS_VISIBLE, WS_POPUP);
    EXPECT_EQ(g_system.window.displayChanged, 1);
    EXPECT_EQ(g_system.window.changingMode, 0);
    // The keys go up and the queue settles so that the second round is again a fresh Alt+Enter.
    HeadlessReleaseKey(VK_RETURN);
    HeadlessReleaseKey(VK_MENU);
    Settle();

    HeadlessPressKey(VK_MENU);
    HeadlessPressKey(VK_RETURN);
    // As before, the first call takes the request and the second carries it out.
    ProcessWindowMessages();
    ProcessWindowMessages();
    HeadlessReleaseKey(VK_RETURN);
    HeadlessReleaseKey(VK_MENU);
    EXPECT_EQ(g_system.settings.windowMode, 1);
    // The callback runs in both directions, once for each switch.
    EXPECT_EQ(g_toggles, 2);
    RECT client = ClientSize(window);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    // The window must not stay at the 0, 0 it had in full screen: its left edge is 635 again.
    EXPECT_EQ(WindowRectOf(window).left, (1920 - 650) / 2) << "centred again";
    std::vector<std::string> lines = ReadLogLines();
    EXPECT_TRUE(LinesInOrder(lines, {"ChangeWindowMode実行 ", "ウインドウモードフラグが倒されました",
                                     "ウインドウスタイルをフルスクリーンモード用に変更します... 完了",
                                     "ChangeWindowMode実行 ", "ウインドウモードフラグが立てられました",
                                     "ウインドウスタイルをウインドウモード用に変更します... 完了"}));
}

TEST_F(MainWindowTest, AltEnterWithoutModeToggleDoesNothing) {
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    // The queue settles with the keys still down, so a wrongly taken request would have been
    // carried out by the time the mode is checked.
    HeadlessPressKey(VK_MENU);
    HeadlessPressKey(VK_RETURN);
    Settle();
    HeadlessReleaseKey(VK_RETURN);
    HeadlessReleaseKey(VK_MENU);
    Settle();
    EXPECT_EQ(g_system.window.toggleRequest, 0);
    EXPECT_EQ(g_system.settings.windowMode, 1);
}

TEST_F(MainWindowTest, ChangeWindowModeToTheCurrentModeOnlyLogs) {
    ASSERT_EQ(StartWindowed(), 0);
    // Counting the lines before and after shows that the call wrote exactly one, which the last
    // line alone would not prove.
    size_t before = ReadLogLines().size();
    EXPECT_EQ(ChangeWindowMode(1), 0);
    std::vector<std::string> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), before + 1);
    EXPECT_EQ(lines.back(), "ChangeWindowMode実行 ");
}

TEST_F(MainWindowTest, DisplayChangesTheScreenCannotFollowCloseTheWindow) {
    struct Case {
        int width, height, depth;
        bool closes;
    };
    // The screen is 640 x 480 at the start's 32 bits. The first case changes the size alone and
    // leaves room; the second is too small in both directions; the last two keep the desktop's
    // size and change the depth alone.
    const Case cases[] = {
        {2560, 1440, 32, false},  // larger: the movies go on
        {600, 400, 32, true},     // smaller than the 640 x 480 screen
        {1920, 1080, 24, true},   // 24-bit colour
        {1920, 1080, 8, true},    // down to 8 bits
    };
    for (const Case& c : cases) {
        ASSERT_EQ(StartWindowed(), 0);
        Settle();
        // Cleared here, so a 1 seen afterwards can come only from this display change.
        g_system.window.displayChanged = 0;
        HeadlessChangeDisplayMode(c.width, c.height, c.depth);
        int result = 0;
        // The change may take more than one pump to arrive, so up to ten are run, and the first -1
        // ends the loop.
        for (int i = 0; i < 10 && result == 0; ++i) result = ProcessWindowMessages();
        EXPECT_EQ(result, c.closes ? -1 : 0) << c.width << "x" << c.height << "x" << c.depth;
        // The flag is set only when the window lives on; a change that closes it leaves the 0 from
        // above.
        EXPECT_EQ(g_system.window.displayChanged, c.closes ? 0 : 1);
        std::vector<std::string> lines = ReadLogLines();
        EXPECT_EQ(CountLines(lines, "復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します"),
                  c.closes ? 1 : 0);
        EXPECT_EQ(CountLines(lines, "またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します"),
                  c.closes ? 1 : 0);
        // A closed window cannot serve the next case, so every case has its own start and end,
        // with the display put back in between.
        TerminateLibrary();
        HeadlessChangeDisplayMode(1920, 1080, 32);
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // the desktop takes it now, with no window open
        ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    }
}

TEST_F(MainWindowTest, ScaleGivesTheClientSizeAndTheCursorPosition) {
    g_system.settings.scaleX = g_system.settings.scaleY = 1.5;
    ASSERT_EQ(StartWindowed(), 0);
    RECT client = ClientSize(MainWindow());
    // 640 x 1.5 = 960 and 480 x 1.5 = 720.
    EXPECT_EQ(client.right, 960);
    EXPECT_EQ(client.bottom, 720);
    const RECT& area = g_system.window.clientRect;
    // The cursor is placed in desktop pixels, but the library reports screen pixels: 300 / 1.5 =
    // 200 and 150 / 1.5 = 100.
    HeadlessMoveCursor(area.left + 300, area.top + 150);
    ProcessWindowMessages();
    int x = 0, y = 0;
    GetCursorPosition(&x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 100);
    HeadlessMoveCursor(area.left - 3, area.top - 3);  // left of and above the client area: truncated toward zero
    ProcessWindowMessages();
    GetCursorPosition(&x, &y);
    EXPECT_EQ(x, -2);
    EXPECT_EQ(y, -2);
}

TEST_F(MainWindowTest, DraggingTheBorderKeepsTheAspectAndSetsTheScales) {
    ASSERT_EQ(SetSizableWindow(1), 0);
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HWND window = MainWindow();
    // Only the width differs from 640 x 480, so it leads: 800 / 640 = 1.25, and 480 x 1.25 gives
    // 600 rows.
    HeadlessResizeClientArea(window, 800, 480);  // the right border dragged
    Settle();
    RECT client = ClientSize(window);
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    EXPECT_DOUBLE_EQ(g_system.settings.scaleX, 1.25);
    EXPECT_DOUBLE_EQ(g_system.settings.scaleY, 1.25);

    // Only the height differs from the last size, so it leads: 300 / 480 = 0.625, and 640 x 0.625
    // gives 400 columns.
    HeadlessResizeClientArea(window, 800, 300);  // the bottom border: the width follows
    Settle();
    client = ClientSize(window);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300);

    // A corner: the direction stretched relatively less follows. Here 500 / 480 < 900 / 640, which
    // truncated ratios (1 and 1) would not tell apart.
    HeadlessResizeClientArea(window, 900, 500);
    Settle();
    client = ClientSize(window);
    // The width leads with 900 / 640 = 1.40625, and 480 x 1.40625 = 675.
    EXPECT_EQ(client.right, 900);
    EXPECT_EQ(client.bottom, 675);
}

TEST_F(MainWindowTest, FreeSizingNeverGrowsBeyondTheScaledSize) {
    ASSERT_EQ(SetSizableWindow(1), 0);
    g_system.settings.freeSizing = 1;
    ASSERT_EQ(StartWindowed(), 0);
    Settle();
    HWND window = MainWindow();
    // Below the limit the client area keeps the size it is given, even though 500 x 300 is not 4
    // to 3.
    HeadlessResizeClientArea(window, 500, 300);
    Settle();
    RECT client = ClientSize(window);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 300);
    // Both directions are too large and each is cut to the screen's size at scale 1, 640 x 480.
    HeadlessResizeClientArea(window, 900, 700);
    Settle();
    client = ClientSize(window);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    EXPECT_DOUBLE_EQ(GetWindowScale(nullptr, nullptr), 1.0);
}

TEST_F(MainWindowTest, AWindowTallerThanTheDesktopStartsAtItsTopEdge) {
    g_system.settings.scaleX = 1.0;
    g_system.settings.scaleY = 3.0;  // 1,440 rows of client area on a 1,080-row desktop
    ASSERT_EQ(StartWindowed(), 0);
    // Centring would put the window's top above the desktop. The client area itself starts at row
    // 0, so the title bar lies beyond the edge.
    EXPECT_EQ(g_system.window.clientRect.top, 0);
    // Asks the window as well, since the line above checks only the library's own record of the
    // position.
    POINT origin{0, 0};
    ClientToScreen(MainWindow(), &origin);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(ClientSize(MainWindow()).bottom, 1440);
}

TEST_F(MainWindowTest, HiddenWindowIsTransparentAndNotShown) {
    g_system.settings.hiddenWindow = 1;
    ASSERT_EQ(StartWindowed(), 0);
    HWND window = MainWindow();
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TRANSPARENT);
    // The log line about showing the window is written even though the window stays hidden.
    EXPECT_EQ(CountLines(ReadLogLines(), "ウインドウを表示します"), 1);
}

TEST_F(MainWindowTest, TheScreenSaverIsOffWhileTheLibraryRunsAndOnAgainAfter) {
    // The second pass runs without a window, so it shows that neither the screen saver setting nor
    // the quit flag at the end depends on having one.
    for (int windowless : {0, 1}) {
        g_system.settings.windowless = windowless;
        ASSERT_EQ(StartWindowed(), 0) << "windowless " << windowless;
        // Starts at a value that is neither on nor off, so a call that fills in nothing cannot
        // pass.
        int active = -1;
        ASSERT_EQ(SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0), 1);
        EXPECT_EQ(active, 0) << "windowless " << windowless;
        ASSERT_EQ(TerminateLibrary(), 0);
        SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
        EXPECT_EQ(active, 1) << "windowless " << windowless;
        EXPECT_EQ(g_system.window.quit, 1) << "windowless " << windowless;
    }
}

// ---------------------------------------------------------------- double start across processes
namespace {
// Looks about once a millisecond, so the limit is a number of tries and the real wait can be
// longer. Zero tries return false without looking.
bool WaitForFile(const std::string& path, int milliseconds) {
    for (int i = 0; i < milliseconds; ++i) {
        if (access(path.c_str(), F_OK) == 0) return true;
        OsSleep(1);
    }
    return false;
}

#ifdef _WIN32
// The helper inherits this process's environment with the two settings added; the handle stands for the pid.
intptr_t SpawnHelper(const std::string& desktop, const std::string& folder) {
    // Copied into a string because the pointer from getenv need not survive the setenv that
    // follows.
    std::string previousDesktop = getenv("ZBLIB_HEADLESS_DESKTOP") ? getenv("ZBLIB_HEADLESS_DESKTOP") : "";
    setenv("ZBLIB_HEADLESS_DESKTOP", desktop.c_str(), 1);
    setenv("ZB_HELPER_FOLDER", folder.c_str(), 1);
    const char* program = _pgmptr;
    if (!program) return -1;
    // Returns while the child is still running, which the test needs in order to start the library
    // beside it. A disabled test runs only with the second switch, even when the filter names it.
    intptr_t child = _spawnl(_P_NOWAIT, program, program, "--gtest_filter=DoubleStartHelper.DISABLED_HoldsTheWindow",
                             "--gtest_also_run_disabled_tests", nullptr);
    // An empty value removes the variable, so one that was not set before is not set afterwards.
    setenv("ZBLIB_HEADLESS_DESKTOP", previousDesktop.c_str(), 1);
    unsetenv("ZB_HELPER_FOLDER");
    return child;
}

// Has the POSIX name and argument order so that the test below reads the same on both systems. A
// failed wait gives -1, which WIFEXITED takes as no normal exit.
void waitpid(intptr_t child, int* status, int) {
    if (_cwait(status, child, 0) == -1) *status = -1;
}
#else
pid_t SpawnHelper(const std::string& desktop, const std::string& folder) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) environment.push_back(*entry);
    environment.push_back("ZBLIB_HEADLESS_DESKTOP=" + desktop);
    environment.push_back("ZB_HELPER_FOLDER=" + folder);
    // The pointers are taken only once the list of strings is complete, because a growing vector
    // moves its strings and would leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // Names the running program whatever the current directory is; each test has moved to a folder
    // of its own.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=DoubleStartHelper.DISABLED_HoldsTheWindow";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv = {program.data(), filter.data(), disabled.data(), nullptr};
    pid_t child = 0;
    // posix_spawn returns an error number and not -1, so anything but 0 is turned into the -1 that
    // the caller checks for.
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    return child;
}
#endif
}  // namespace

// Run by the test below in a process of its own: holds the library's window until told to end.
TEST(DoubleStartHelper, DISABLED_HoldsTheWindow) {
    // Without the folder there is no one to signal, so a run of this test by hand fails at once.
    const char* folder = getenv("ZB_HELPER_FOLDER");
    ASSERT_NE(folder, nullptr);
    ChangeWindowMode(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    // Written only after the library has started, so the parent never makes its check before the
    // window exists. If the start fails, the file stays absent and the parent's wait runs out.
    std::ofstream(std::string(folder) + "/ready") << "ready";
    // The limit ends the helper on its own if the parent dies before writing the stop file. The
    // messages are pumped meanwhile, so the window stays alive.
    for (int i = 0; i < 30000 && access((std::string(folder) + "/stop").c_str(), F_OK) != 0; ++i) {
        ProcessWindowMessages();
        OsSleep(1);
    }
    TerminateLibrary();
}

TEST_F(MainWindowTest, SecondProcessWithTheSameClassIsRefused) {
    // The process id keeps test runs going on at the same time from seeing one another's windows.
    std::string desktop = "double-start-" + std::to_string(getpid());
    std::string folder = TestFolder() + "/helper";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    auto child = SpawnHelper(desktop, folder);
    ASSERT_GT(child, 0);
    bool ready = WaitForFile(folder + "/ready", 20000);
    // This process joins the helper's desktop, where the check can find the other window.
    setenv("ZBLIB_HEADLESS_DESKTOP", desktop.c_str(), 1);

    if (ready) {
        EXPECT_EQ(StartWindowed(), -1);
        std::vector<std::string> lines = ReadLogLines();
        EXPECT_TRUE(LinesInOrder(lines, {" ソフトの二重起動検査... 二重起動されています、ソフトを終了します"}));
        // The check comes before the class is registered, so a refused start leaves no class and
        // no window behind.
        EXPECT_EQ(CountLines(lines, "ウインドウクラスを登録します"), 0);
        EXPECT_EQ(g_system.window.mainWindow, nullptr);

        ASSERT_EQ(SetAllowDoubleStart(1), 0);
        EXPECT_EQ(InitializeLibrary(), 0);
        EXPECT_TRUE(LinesInOrder(ReadLogLines(), {" ソフトの二重起動検査... 二重起動されていますが続行します"}));
        TerminateLibrary();
        // Refusal is on again for the last start below, which could otherwise succeed with the
        // helper's window still there.
        ASSERT_EQ(SetAllowDoubleStart(0), 0);
    }
    // The helper is told to stop and waited for even when it never became ready. The assertion on
    // ready comes after that, because it leaves the test and would otherwise leave the child
    // running.
    std::ofstream(folder + "/stop") << "stop";
    int status = -1;
    waitpid(child, &status, 0);
    ASSERT_TRUE(ready) << "the helper process did not start its window";
    // The helper's exit status is its own test result, so 0 also means that its start succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Its window went with it.
    EXPECT_EQ(InitializeLibrary(), 0);
    // Succeeds only because waitpid has seen the helper end; before that its window could still be
    // found.
    EXPECT_TRUE(LinesInOrder(ReadLogLines(), {" ソフトの二重起動検査... 二重起動はされていませんでした"}));
    TerminateLibrary();
    // Later tests in this process must not start on the desktop shared with the helper.
    unsetenv("ZBLIB_HEADLESS_DESKTOP");
}

}  // namespace zb
