// Window mode and window geometry: ChangeWindowMode at run time, restyling
// the live window for window mode or full screen, fitting the client area to
// the screen size times the window scale, the border-drag rules, following a
// move, the cursor position in the library's coordinates, and whether the
// cursor is shown.
//
// Before the window exists ChangeWindowMode only records the choice. After
// it, the window is restyled, the graphics re-create the screen (through
// core/hooks.h), and the switch waits for the display-change notice; a
// platform may send none, so that wait ends after 2 s.
#include <algorithm>

#include "core/clock.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
constexpr int DISPLAY_CHANGE_WAIT_MS = 2000;

// An unset scale of 0 reads as 1.0, which also keeps the division in GetCursorPosition away from
// zero.
double Positive(double scale) { return scale > 0 ? scale : 1.0; }

// The system's display count goes to 0 (shown) or -1 (hidden), however often this runs.
void SetCursorDisplayCount(bool shown) {
    // ShowCursor changes the count by one and returns the new value, so the first call is also the
    // way to learn it. From 2 it gives 3, and the second loop walks back to 0; from -3 the first
    // loop climbs to 0.
    if (shown) {
        int count = ShowCursor(1);
        while (count < 0) count = ShowCursor(1);
        while (count > 0) count = ShowCursor(0);
    } else {
        // From 2 the calls give 1, 0, -1; from -3 the first gives -4 and the last loop climbs back
        // to -1.
        int count = ShowCursor(0);
        while (count >= 0) count = ShowCursor(0);
        while (count < -1) count = ShowCursor(1);
    }
}
}  // namespace

}  // namespace zb

using namespace zb;

// Returns 0 when nothing changes, when no window exists yet or when the window is the user's;
// otherwise the graphics' result, or 0 without graphics.
int ChangeWindowMode(int windowed) {
    WriteLog("ChangeWindowMode実行 \n");
    int flag = windowed ? 1 : 0;
    WindowState& state = g_system.window;
    if (flag == g_system.settings.windowMode) return 0;
    // Set before the restyle so that FitMainWindow, run by the WM_SIZE it causes, does not restyle
    // a second time.
    state.visibleStyle = 1;
    // Cleared before anything can change the display, so a notice that arrives during the restyle
    // still ends the wait below.
    state.displayChanged = 0;
    SetWindowModeFlag(flag);
    if (!state.mainWindow || g_system.settings.userWindow) return 0;

    // While this is set, the window procedure ignores moves, takes no maximise request and does
    // not judge the display change as one from outside.
    state.changingMode = 1;
    RestyleMainWindow();
    int result = g_hooks.graphics ? g_hooks.graphics->applyScreenMode(-1, -1, -1, 1, -1) : 0;
    // The notice reaches displayChanged through MainWindowProc, so messages must be pumped while
    // waiting. A nonzero result from the pump also ends the wait.
    int start = GetTickMilliseconds(0);
    while (PumpWindowMessages() == 0 && !state.displayChanged &&
           TickMillisecondsBetween(start, GetTickMilliseconds(0)) < DISPLAY_CHANGE_WAIT_MS) {
    }
    state.changingMode = 0;
    return result;
}

namespace zb {

// Stores the choice and leaves the window alone. The caller must pass 0 or 1, as the log line
// tests for exactly 1.
int SetWindowModeFlag(int flag) {
    g_system.settings.windowMode = flag;
    WriteLog(flag == 1 ? "ウインドウモードフラグが立てられました\n" : "ウインドウモードフラグが倒されました\n");
    return 0;
}

// Gives the live window the style, place and cursor of the mode now in settings.windowMode, so the
// flag must be set first. A user window is left as it is.
int RestyleMainWindow() {
    WindowState& state = g_system.window;
    const CoreSettings& settings = g_system.settings;
    HWND window = state.mainWindow;
    if (!window || settings.userWindow) return 0;
    int screenWidth, screenHeight, depth;
    GetLibraryScreenMode(&screenWidth, &screenHeight, &depth);

    if (settings.windowMode) {
        WriteLog("ウインドウスタイルをウインドウモード用に変更します... ");
        uint32_t style, exStyle;
        GetWindowModeStyles(&style, &exStyle);
        SetWindowLongA(window, GWL_EXSTYLE, static_cast<intptr_t>(exStyle));
        SetWindowLongA(window, GWL_STYLE, static_cast<intptr_t>(style));
        RECT rect;
        WindowedRectangle(style, exStyle, &rect);
        int x = rect.left;
        int y = rect.top;
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        // HWND_NOTOPMOST removes the topmost state that full screen gave the window; HWND_TOP then
        // brings it in front of the other ordinary windows.
        SetWindowPos(window, HWND_NOTOPMOST, x, y, width, height, 0);
        SetWindowPos(window, HWND_TOP, x, y, width, height, 0);
        ReadClientRectangle(window, &state.clientRect);
        // If the client area starts off the left or top of the screen, the window is pushed back.
        // A corner at (-8, -20) gives right = 8 and down = 20, and the client corner lands on (0,
        // 0).
        int right = state.clientRect.left < 0 ? -state.clientRect.left : 0;
        int down = state.clientRect.top < 0 ? -state.clientRect.top : 0;
        if (right || down) {
            x += right;
            y += down;
            // WM_MOVE is not followed during a mode change, so the stored rectangle has to be
            // shifted here along with the window.
            state.clientRect = {state.clientRect.left + right, state.clientRect.top + down,
                                state.clientRect.right + right, state.clientRect.bottom + down};
            SetWindowPos(window, HWND_TOP, x, y, width, height, 0);
        }
        ApplyCursorShown(1);
        WriteLog("完了\n");
    } else {
        WriteLog("ウインドウスタイルをフルスクリーンモード用に変更します... ");
        SetWindowLongA(window, GWL_EXSTYLE, WS_EX_TOPMOST);
        SetWindowLongA(window, GWL_STYLE, static_cast<intptr_t>(WS_POPUP));
        // In full screen the client area is the whole screen, so client and screen coordinates are
        // the same.
        state.clientRect = {0, 0, screenWidth, screenHeight};
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        SetWindowPos(window, HWND_TOPMOST, 0, 0, screenWidth, screenHeight, SWP_NOREDRAW);
        ApplyCursorShown(0);
        WriteLog("完了\n");
    }
    SetActiveWindow(window);
    // Posted so that the window procedure hides the cursor once more if the mode says hidden.
    PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 0);
    return 0;
}

// Resizes the window so that its client area has the size the settings call for. WM_SIZE runs it,
// and the MoveWindow below can send WM_SIZE again; the nested pass arrives at the same size and so
// settles.
int FitMainWindow() {
    WindowState& state = g_system.window;
    CoreSettings& settings = g_system.settings;
    HWND window = state.mainWindow;
    if (settings.userWindow || !window) return 0;
    int screenWidth, screenHeight, depth;
    GetLibraryScreenMode(&screenWidth, &screenHeight, &depth);
    double scaleX, scaleY;
    GetWindowScale(&scaleX, &scaleY);
    int wantedWidth = static_cast<int>(screenWidth * scaleX);
    int wantedHeight = static_cast<int>(screenHeight * scaleY);

    RECT windowRect{}, client{};
    if (!GetWindowRect(window, &windowRect) || !GetClientRect(window, &client)) return 0;
    int clientWidth = client.right - client.left;
    int clientHeight = client.bottom - client.top;
    // The stored corner is kept and the far edges follow the client size measured now, before the
    // window is resized.
    state.clientRect.right = state.clientRect.left + clientWidth;
    state.clientRect.bottom = state.clientRect.top + clientHeight;

    int newWidth, newHeight;
    // Free sizing keeps the size the user dragged, up to the scaled screen: with 640x480 at scale
    // 1, a client area of 800x400 becomes 640x400.
    if (settings.freeSizing) {
        newWidth = settings.explicitClientSize ? settings.explicitClientWidth : clientWidth;
        newHeight = settings.explicitClientSize ? settings.explicitClientHeight : clientHeight;
        // Outside the start sequence an explicit size is used once. It is cleared before
        // MoveWindow so that later passes keep what the user drags.
        if (settings.explicitClientSize && !g_system.starting) settings.explicitClientSize = 0;
        newWidth = std::min(wantedWidth, newWidth);
        newHeight = std::min(wantedHeight, newHeight);
    } else {
        newWidth = wantedWidth;
        newHeight = wantedHeight;
        // Without free sizing the explicit size can make the window smaller than the scaled screen
        // but not larger, and it stays in force.
        if (settings.explicitClientSize) {
            newWidth = std::min(wantedWidth, settings.explicitClientWidth);
            newHeight = std::min(wantedHeight, settings.explicitClientHeight);
        }
    }
    // What the window has beyond its client area is the frame. A 656x519 window around 640x480 has
    // a frame of 16x39, so a wanted 800x600 needs 816x639.
    int frameWidth = (windowRect.right - windowRect.left) - clientWidth;
    int frameHeight = (windowRect.bottom - windowRect.top) - clientHeight;
    RECT rect = windowRect;
    rect.right = rect.left + newWidth + frameWidth;
    rect.bottom = rect.top + newHeight + frameHeight;
    // Replaces the corner and keeps the size. Outside the start sequence it applies once, so that
    // the user can move the window afterwards.
    if (settings.explicitPosition) {
        int width = rect.right - rect.left;
        int height = rect.bottom - rect.top;
        rect = {settings.explicitX, settings.explicitY, settings.explicitX + width, settings.explicitY + height};
        if (!g_system.starting) settings.explicitPosition = 0;
    }
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 1);
    // The first fit in window mode restyles the window. The flag is set before the call because
    // restyling resizes the window, which leads back here.
    if (settings.windowMode && !state.visibleStyle) {
        state.visibleStyle = 1;
        RestyleMainWindow();
    }
    return 0;
}

// Full screen is 1.0 whatever the settings say. Either pointer may be null; the return value is
// the horizontal scale.
double GetWindowScale(double* scaleX, double* scaleY) {
    double x = 1.0, y = 1.0;
    if (g_system.settings.windowMode) {
        x = Positive(g_system.settings.scaleX);
        y = Positive(g_system.settings.scaleY);
    }
    if (scaleX) *scaleX = x;
    if (scaleY) *scaleY = y;
    return x;
}

// Corrects the proposed window rectangle in place while the user drags the border. dragged
// includes the frame, so the frame is taken off before comparing with the screen size and added
// back after.
int ApplySizingRules(int edge, RECT* dragged) {
    HWND window = g_system.window.mainWindow;
    if (!dragged || !window) return 0;
    CoreSettings& settings = g_system.settings;
    int screenWidth, screenHeight, depth;
    GetLibraryScreenMode(&screenWidth, &screenHeight, &depth);
    RECT windowRect{}, client{};
    if (!GetWindowRect(window, &windowRect) || !GetClientRect(window, &client)) return 0;
    int frameWidth = (windowRect.right - windowRect.left) - (client.right - client.left);
    int frameHeight = (windowRect.bottom - windowRect.top) - (client.bottom - client.top);
    int width = dragged->right - dragged->left - frameWidth;
    int height = dragged->bottom - dragged->top - frameHeight;

    // Here the proportions are free and the scaled screen size is just an upper limit; the scale
    // is not touched.
    if (settings.freeSizing || settings.explicitClientSize) {
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        int widest = static_cast<int>(screenWidth * scaleX);
        int tallest = static_cast<int>(screenHeight * scaleY);
        if (width > widest) dragged->right = dragged->left + widest + frameWidth;
        if (height > tallest) dragged->bottom = dragged->top + tallest + frameHeight;
        return 0;
    }
    bool heightFollowsWidth;
    switch (edge) {
        case WMSZ_LEFT:
        case WMSZ_RIGHT: heightFollowsWidth = true; break;
        case WMSZ_TOP:
        case WMSZ_BOTTOM: heightFollowsWidth = false; break;
        // With a 640x480 screen and a client area dragged to 800x500, 500 * 640 = 320000 is less
        // than 800 * 480 = 384000, so the height follows and becomes 600. The products are 64-bit
        // to avoid overflow.
        default:
            // A corner: the direction the user stretched relatively less follows the other one
            // (height / H < width / W, compared without truncating the ratios).
            heightFollowsWidth =
                static_cast<int64_t>(height) * screenWidth < static_cast<int64_t>(width) * screenHeight;
            break;
    }
    if (heightFollowsWidth) {
        dragged->bottom = dragged->top + width * screenHeight / screenWidth + frameHeight;
    } else {
        width = height * screenWidth / screenHeight;
        dragged->right = dragged->left + width + frameWidth;
    }
    // The dragged size becomes the new scale, 800 / 640 = 1.25. Without this FitMainWindow, run by
    // the WM_SIZE that follows, would put the old size back.
    int clientWidth = dragged->right - dragged->left - frameWidth;
    settings.scaleX = settings.scaleY = static_cast<double>(clientWidth) / screenWidth;
    return 0;
}

void FollowWindowMove(HWND window, int clientLeft, int clientTop) {
    RECT client{0, 0, 0, 0};
    // A client rectangle starts at (0, 0), so right and bottom are its width and height.
    GetClientRect(window, &client);
    g_system.window.clientRect = {clientLeft, clientTop, clientLeft + client.right, clientTop + client.bottom};
    if (g_hooks.graphics) g_hooks.graphics->reapplyDrawArea();
}

int GetCursorPosition(int* x, int* y) {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (g_system.settings.windowMode) {
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        // From screen to client to library coordinates: a cursor at 500 with the client area at
        // 100 and scale 1.25 gives 400 / 1.25 = 320. Positions outside the window are not clamped
        // and may be negative.
        cursor.x = static_cast<int>((cursor.x - g_system.window.clientRect.left) / scaleX);
        cursor.y = static_cast<int>((cursor.y - g_system.window.clientRect.top) / scaleY);
    }
    if (x) *x = cursor.x;
    if (y) *y = cursor.y;
    return 0;
}

// Mode 1 shows the cursor and other values hide it, except -1, which applies the stored mode again
// even if nothing seems to have changed.
int ApplyCursorShown(int mode) {
    WindowState& state = g_system.window;
    if (mode != -1) state.cursorShownMode = mode;
    int shown = state.cursorShownMode == 1 ? 1 : 0;
    if (mode != -1 && shown == state.cursorShown) return 0;
    SetCursorDisplayCount(shown != 0);
    if (state.mainWindow) PostMessageA(state.mainWindow, WM_SETCURSOR, reinterpret_cast<WPARAM>(state.mainWindow), 0);
    state.cursorShown = shown;
    return 0;
}

}  // namespace zb
