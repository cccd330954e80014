// Main window creation and end, the message pump, the inactive-window hold,
// bringing the window to the foreground, and the accessors of the window's
// state.
//
// The pump dispatches at most five messages a call; while the window is
// inactive (and always-run is off) it does not return but sleeps about 2 ms
// a pass, refilling stream sounds, until the window is active again or the
// program must end. Alt+Enter and the maximise button only raise a request
// in the window procedure; the pump carries it out on the main thread.
#include "core/main_window.h"

#include <cstdio>
#include <cstring>

#include "core/clock.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "platform/os/os.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// The window styles of window mode, by the style index the program sets: style and extended style.
constexpr uint32_t kTitled = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr uint32_t kBare = WS_POPUP | WS_SYSMENU;
constexpr uint32_t kEdges = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;
constexpr uint32_t kWindowModeStyles[10][2] = {
    {kTitled, kEdges},
    {kBare, kEdges},
    {kBare, 0},
    {kTitled, WS_EX_TOOLWINDOW},
    {kBare, WS_EX_TOOLWINDOW},
    {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_WINDOWEDGE},
    {kTitled, kEdges},
    {kTitled | WS_MAXIMIZEBOX, kEdges},
    {kTitled | WS_MAXIMIZEBOX | WS_MAXIMIZE, kEdges},
    {kTitled, WS_EX_WINDOWEDGE},
};

bool OnMainThread() { return OsGetCurrentThreadId() == g_system.window.mainThread; }

void RefillStreamSounds() {
    if (g_hooks.sound) g_hooks.sound->refillStreamSounds();
}

void LogMemoryTotals() {
    uint64_t total = 0;
    uint64_t available = 0;
    OsGetMemoryStatus(&total, &available);
    const double toMb = 1.0 / (1024.0 * 1024.0);
    WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total * toMb, available * toMb);
    char debugText[64];
    snprintf(debugText, sizeof(debugText), "%.2fMB\n", available * toMb);
    OsDebugOutput(debugText);
    g_system.sysInfo.totalMemory = static_cast<uint32_t>(total > 0xFFFFFFFFu ? 0xFFFFFFFFu : total);
    g_system.sysInfo.availableMemory = static_cast<uint32_t>(available > 0xFFFFFFFFu ? 0xFFFFFFFFu : available);
}

// A window of the same class, in this process or another, means the program was started twice.
int CheckDoubleStart() {
    WriteLog("ソフトの二重起動検査... ");
    if (FindWindowA(g_system.settings.className, nullptr)) {
        if (!g_system.settings.allowDoubleStart) {
            WriteLog("二重起動されています、ソフトを終了します\n");
            g_system.window.quit = 1;
            return -1;
        }
        WriteLog("二重起動されていますが続行します\n");
    } else {
        WriteLog("二重起動はされていませんでした\n");
    }
    return 0;
}

int RegisterMainWindowClass() {
    WriteLog("ウインドウクラスを登録します... ");
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = g_system.window.instance;
    int iconId = g_system.settings.iconId;
    windowClass.hIcon = LoadIconA(g_system.window.instance, iconId ? static_cast<uintptr_t>(iconId) : IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetStockObject(NULL_BRUSH);
    windowClass.lpszClassName = g_system.settings.className;
    if (RegisterClassExA(&windowClass) == 0) {
        g_system.window.quit = 1;
        WriteLog("ウインドウクラスの登録に失敗しました\n");
        return -1;
    }
    WriteLog("登録に成功しました\n");
    return 0;
}

HWND CreateTheWindow() {
    const CoreSettings& settings = g_system.settings;
    if (settings.windowMode) {
        WriteLog("ウインドウモード起動用のウインドウを作成します\n");
        g_system.window.cursorShownMode = 1;
        uint32_t style, exStyle;
        GetWindowModeStyles(&style, &exStyle);
        RECT rect;
        WindowedRectangle(style, exStyle, &rect);
        return CreateWindowExA(exStyle, settings.className, settings.windowTitle, style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               g_system.window.instance, nullptr);
    }
    WriteLog("フルスクリーンモード用のウインドウを作成します\n");
    g_system.window.cursorShownMode = 0;
    int screenWidth, screenHeight, depth;
    GetLibraryScreenMode(&screenWidth, &screenHeight, &depth);
    return CreateWindowExA(WS_EX_TOPMOST, settings.className, settings.windowTitle, WS_POPUP, 0, 0, screenWidth,
                           screenHeight, nullptr, nullptr, g_system.window.instance, nullptr);
}

// One look at the queue for the pump: any message first, then thread messages, then the main window's.
bool TakeMessage(MSG* message) {
    if (PeekMessageA(message, nullptr, 0, 0, PM_NOREMOVE)) return PeekMessageA(message, nullptr, 0, 0, PM_REMOVE);
    if (PeekMessageA(message, HWND_THREAD_MESSAGES, 0, 0, PM_REMOVE)) return true;
    return PeekMessageA(message, g_system.window.mainWindow, 0, 0, PM_REMOVE);
}
}  // namespace

void ReadClientRectangle(HWND window, RECT* out) {
    RECT client{};
    if (!GetClientRect(window, &client)) return;
    POINT topLeft{client.left, client.top};
    POINT bottomRight{client.right, client.bottom};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &bottomRight);
    *out = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

void WindowedRectangle(uint32_t style, uint32_t exStyle, RECT* rect) {
    const CoreSettings& settings = g_system.settings;
    int screenWidth, screenHeight, depth;
    GetLibraryScreenMode(&screenWidth, &screenHeight, &depth);
    double scaleX, scaleY;
    GetWindowScale(&scaleX, &scaleY);
    int clientWidth = static_cast<int>(screenWidth * scaleX);
    int clientHeight = static_cast<int>(screenHeight * scaleY);
    if (settings.explicitClientSize) {
        clientWidth = settings.explicitClientWidth;
        clientHeight = settings.explicitClientHeight;
    }
    *rect = {0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(rect, style, 0, exStyle);
    int width = rect->right - rect->left;
    int height = rect->bottom - rect->top;
    int x = (g_system.window.desktopWidth - width) / 2;
    int y = (g_system.window.desktopHeight - height) / 2;
    if (settings.explicitPosition) {
        x = settings.explicitX;
        y = settings.explicitY;
    }
    *rect = {x, y, x + width, y + height};
}

// The window-mode style pair of the style index with the additions of the settings (window_mode.cpp uses it).
void GetWindowModeStyles(uint32_t* style, uint32_t* exStyle) {
    const CoreSettings& settings = g_system.settings;
    int index = settings.styleIndex >= 0 && settings.styleIndex <= 9 ? settings.styleIndex : 0;
    *style = kWindowModeStyles[index][0];
    *exStyle = kWindowModeStyles[index][1];
    if (settings.modeToggleAllowed) *style |= WS_MAXIMIZEBOX;
    if (g_system.window.visibleStyle) *style |= WS_VISIBLE;
    if (settings.sizableFrame) *style |= WS_THICKFRAME;
    if (settings.hiddenWindow) *exStyle |= WS_EX_TRANSPARENT;
}

int CreateMainWindow() {
    CoreSettings& settings = g_system.settings;
    ResetSystemStateForWindowCreation();
    if (!settings.className[0])
        snprintf(settings.className, sizeof(settings.className), "%s",
                 settings.windowTitle[0] ? settings.windowTitle : "Z123987B");

    WindowState& window = g_system.window;
    window.instance = GetModuleHandleA(nullptr);
    window.mainThread = OsGetCurrentThreadId();
    LogMemoryTotals();

    window.desktopWidth = GetSystemMetrics(SM_CXSCREEN);
    window.desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    window.desktopDepth = GetDeviceCaps(nullptr, PLANES) * GetDeviceCaps(nullptr, BITSPIXEL);

    // The millisecond timer already runs at its finest period here; the counter is asked again.
    g_system.sysInfo.performanceFrequency = OsQueryPerformanceFrequency();
    RunTimerTest();

    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE);
    if (settings.windowless) return 0;

    if (CheckDoubleStart() != 0) return -1;

    if (settings.userWindow) {
        window.savedWindowProc = reinterpret_cast<WNDPROC>(GetWindowLongA(window.mainWindow, GWL_WNDPROC));
    } else {
        window.creating = 1;
        if (RegisterMainWindowClass() != 0) return -1;
        if (!settings.windowTitle[0]) snprintf(settings.windowTitle, sizeof(settings.windowTitle), "DoRiz");
        window.mainWindow = CreateTheWindow();
        if (!window.mainWindow) {
            window.quit = 1;
            WriteLog("ウインドウの作成に失敗しました\n");
            UnregisterClassA(settings.className, window.instance);
            return -1;
        }
        WriteLog("ウインドウの作成に成功しました\n");
        if (settings.hiddenWindow) {
            ShowWindow(window.mainWindow, SW_HIDE);
            WriteLog("ウインドウを表示します\n");
        } else {
            ShowWindow(window.mainWindow, SW_SHOW);
            UpdateWindow(window.mainWindow);
        }
    }

    window.closePosted = 0;
    window.destroyed = 0;
    window.active = 1;
    if (!settings.windowMode) {
        WriteLog("カーソルを不可視にしました\n");
        SetCursor(nullptr);
    }
    WriteLog("ＩＭＥを無効にしました\n");
    if (!settings.imeEnabled) WINNLSEnableIME(window.mainWindow, 0);
    if (settings.windowMode) ReadClientRectangle(g_system.window.mainWindow, &g_system.window.clientRect);
    ApplyCursorShown(-1);
    g_system.ending = ENDING_NONE;
    if (settings.userWindow) return 0;

    if (!settings.hiddenWindow) BringWindowToTop(window.mainWindow);
    int start = GetTickMilliseconds(0);
    while (TickMillisecondsBetween(start, GetTickMilliseconds(0)) < 200) {
        if (PumpWindowMessages() != 0) break;  // the window is already gone: nothing more to wait for
    }
    if (!settings.hiddenWindow) FitMainWindow();
    window.creating = 0;
    return 0;
}

namespace {
// With clip cursor on, the active window confines the cursor to its client area once the cursor is inside it.
void ConfineCursorOnce() {
    WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    if (!settings.clipCursor || !window.active || !settings.windowMode || window.clipped) return;
    POINT cursor;
    GetCursorPos(&cursor);
    const RECT& client = window.clientRect;
    if (client.left < cursor.x && cursor.x <= client.right && client.top < cursor.y && cursor.y <= client.bottom) {
        ClipCursor(&client);
        window.clipped = 1;
    }
}

// Alt+Enter asked for the other window mode: switch on the main thread, then tell the program.
void ApplyModeToggleRequest() {
    WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    if (!window.toggleRequest || !settings.modeToggleAllowed) return;
    window.toggleRequest = 0;
    ChangeWindowMode(settings.windowMode != 1);
    if (settings.modeToggleCallback) settings.modeToggleCallback(settings.modeToggleUserValue);
}

// How one drain of the queue ended.
enum class Drain {
    Empty,             // no message at all
    EmptiedAfterSome,  // messages were taken, then the queue was empty: another pass follows
    FiveDispatched,    // the dispatch counter reached five (and starts again)
    Quit,              // quit was already set when a message came: the pump stops at once
};

// Takes and dispatches messages until the queue is empty or five have been dispatched; dispatched counts across
// drains.
Drain DrainQueue(int* dispatched) {
    WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    Drain result = Drain::Empty;
    MSG message;
    while (TakeMessage(&message)) {
        result = Drain::EmptiedAfterSome;
        if (message.message == WM_ACTIVATEAPP && settings.windowMode) window.active = LOWORD(message.wParam) != 0;
        if (window.quit) return Drain::Quit;
        if (message.message == WM_QUIT) window.quit = 1;
        if (!TranslateAcceleratorA(window.mainWindow, settings.acceleratorTable, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (++*dispatched == 5) {
            *dispatched = 0;
            return Drain::FiveDispatched;
        }
    }
    return result;
}

// Passes over the queue until one finishes (it found nothing, or dispatched five) while the window runs, or quit
// is set. An inactive window (without always run) holds the program here, sleeping about 2 ms a pass and keeping
// the stream sounds filled, until it is active again or quit is set. Other threads make one pass.
void RunMessagePasses(bool mainThread) {
    WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    int dispatched = 0;
    bool lastPassFinished = false;
    for (;;) {
        bool running = window.active || settings.alwaysRun || window.closePosted;
        if (running && (lastPassFinished || window.quit)) return;
        if (!window.active && !settings.alwaysRun) OsSleep(1);
        Drain drain = DrainQueue(&dispatched);
        if (drain == Drain::Quit) return;
        lastPassFinished = drain != Drain::EmptiedAfterSome;
        if (!window.active && !settings.alwaysRun) {
            RefillStreamSounds();
            OsSleep(1);
        }
        if (window.quit || !mainThread) return;
    }
}

// Full screen: the cursor-shown mode again (a Direct3D screen leaves the top 60 rows alone).
void ReapplyFullScreenCursor() {
    bool direct3d = g_hooks.graphics && g_hooks.graphics->drawsThroughDevice();
    POINT cursor{0, 0};
    if (direct3d) GetCursorPos(&cursor);
    if (!direct3d || cursor.y > 60) ApplyCursorShown(-1);
}
}  // namespace

int PumpWindowMessages() {
    const WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    bool mainThread = OnMainThread();

    ConfineCursorOnce();
    if (!settings.windowless && !settings.userWindow) {
        if (!window.mainWindow) return window.quit ? -1 : 0;
        if (mainThread) ApplyModeToggleRequest();
        RunMessagePasses(mainThread);
        if (mainThread && !settings.windowMode) ReapplyFullScreenCursor();
    }
    RefillStreamSounds();
    return window.quit ? -1 : 0;
}

void WaitWhileInactive() {
    const WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    if (window.painting || window.active || settings.userWindow || settings.windowless) return;
    if (!window.mainWindow) return;  // before the start (or after the end) there is nothing to wait for
    if (settings.alwaysRun && settings.windowMode) return;
    while (PumpWindowMessages() == 0 && !g_system.window.active) {
    }
}

int DestroyMainWindow() {
    WindowState& window = g_system.window;
    const CoreSettings& settings = g_system.settings;
    // Windowless there never is a window, but the creation switched the screen saver off all the same.
    if (!window.mainWindow && !settings.windowless) return 0;
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, nullptr, SPIF_SENDCHANGE);
    if (settings.windowless) {
        window.quit = 1;
    } else {
        WINNLSEnableIME(window.mainWindow, 1);
        ApplyCursorShown(1);
        if (window.windowRegion) SetWindowRgn(window.mainWindow, nullptr, 0);
        if (settings.userWindow) {
            SetWindowLongA(window.mainWindow, GWL_WNDPROC, reinterpret_cast<intptr_t>(window.savedWindowProc));
            window.quit = 1;
        } else {
            if (!window.closePosted) {
                window.closePosted = 1;
                PostMessageA(window.mainWindow, WM_CLOSE, 0, 0);
            }
            while (PumpWindowMessages() == 0 && !window.destroyed) {
            }
            // A quit that came first ends the pump before WM_CLOSE is seen: the window still goes, so the
            // class can be registered again by the next start.
            if (!window.destroyed && IsWindow(window.mainWindow)) DestroyWindow(window.mainWindow);
            UnregisterClassA(settings.className, window.instance);
        }
        if (window.imeCandidateList) {
            FreeMemory(window.imeCandidateList);
            window.imeCandidateList = nullptr;
        }
    }
    window.mainWindow = nullptr;
    return 0;
}

void BringToForeground(HWND window, int topmost) {
    uint32_t foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    uint32_t ownThread = OsGetCurrentThreadId();
    AttachThreadInput(ownThread, foregroundThread, 1);
    uint32_t timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(timeout)), 0);
    AttachThreadInput(ownThread, foregroundThread, 0);
    if (topmost == 1)
        SetWindowPos(g_system.window.mainWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOREDRAW | SWP_NOMOVE | SWP_NOSIZE);
}

// ---------------------------------------------------------------- accessors
HWND GetMainWindowHandle() { return g_system.window.mainWindow; }
int GetWindowModeFlag() { return g_system.settings.windowMode; }
int IsMainWindowActive() { return g_system.window.active; }
int IsQuitSet() { return g_system.window.quit; }
int IsClosePosted() { return g_system.window.closePosted; }

RECT GetMainClientRect() {
    if (g_system.settings.windowMode) return g_system.window.clientRect;
    int width, height, depth;
    GetLibraryScreenMode(&width, &height, &depth);
    return {0, 0, width, height};
}

void GetMainClientSize(int* width, int* height) {
    RECT client{0, 0, 0, 0};
    GetClientRect(g_system.window.mainWindow, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

void GetDesktopMode(int* width, int* height, int* depth) {
    if (g_system.initialised) {
        *width = g_system.window.desktopWidth;
        *height = g_system.window.desktopHeight;
        *depth = g_system.window.desktopDepth;
        return;
    }
    *width = GetSystemMetrics(SM_CXSCREEN);
    *height = GetSystemMetrics(SM_CYSCREEN);
    *depth = GetDeviceCaps(nullptr, PLANES) * GetDeviceCaps(nullptr, BITSPIXEL);
}

int GetDesktopColorDepth() {
    int width, height, depth;
    GetDesktopMode(&width, &height, &depth);
    return depth;
}

void GetLibraryScreenMode(int* width, int* height, int* depth) {
    *width = 640;
    *height = 480;
    *depth = 16;
    if (g_hooks.library) g_hooks.library->getScreenMode(width, height, depth);
}

}  // namespace zb
