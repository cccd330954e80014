// MainWindowProc: what the library does with each message of its main window.
//
// A user window's own procedure runs first and its result is returned; the
// message hook of the settings sees every message next. Activation changes
// reach graphics, movies and input through core/hooks.h; with a slot empty
// (the subsystem not running) that step does nothing. Mode switches asked
// for here (Alt+Enter, the maximise button) only set a request that the
// message pump carries out.
#include <cstdint>

#include "core/clock.h"
#include "core/hooks.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "core/system_state.h"

namespace zb {
using namespace win32;

namespace {
constexpr WPARAM IMN_CHANGECANDIDATE = 3, IMN_CLOSECANDIDATE = 4, IMN_OPENCANDIDATE = 5, IMN_SETOPENSTATUS = 8,
                 IMN_SETCANDIDATEPOS = 9;

void PauseMovies() {
    if (g_hooks.movies) g_hooks.movies->pauseAllMovies();
}
void ResumeMovies() {
    if (g_hooks.movies) g_hooks.movies->resumeAllMovies();
}
void ReacquireInput() {
    if (g_hooks.input) g_hooks.input->reacquireInputDevices();
}
void RestoreDevice() {
    if (g_hooks.graphics) g_hooks.graphics->restoreDrawingDevice();
}
// Without graphics there is nothing to restore, so nothing is missing either.
bool RestoreCallbackRegistered() { return !g_hooks.graphics || g_hooks.graphics->isGraphRestoreCallbackRegistered(); }
// Both false while the graphics are not running.
bool DrawingThroughDevice() { return g_hooks.graphics && g_hooks.graphics->drawsThroughDevice(); }
bool DrawingIntoSoftwareScreen() { return g_hooks.graphics && !g_hooks.graphics->drawsThroughDevice(); }

// The library closes its own window once, for a reason it has logged.
void PostCloseOnce(HWND window) {
    // The conditions that lead here can come up again before the window is gone; later requests
    // are dropped.
    if (g_system.window.closePosted) return;
    g_system.window.closePosted = 1;
    PostMessageA(window, WM_CLOSE, 0, 0);
}

// Runs on every mouse message, so it must not let the display count drift. Raising it once and
// then lowering it leaves a hidden count as it was (-1, 0, -1), while a visible 2 goes 3, 2, 1, 0,
// -1.
void HideCursorAgain() {
    if (g_system.window.cursorShownMode != 0) return;
    SetCursor(nullptr);
    ShowCursor(1);
    int count = ShowCursor(0);
    while (count >= 0) count = ShowCursor(0);
}

// The low word of wParam is zero when the window loses activation; the high word is nonzero when
// it is minimised.
void HandleActivation(HWND window, WPARAM wParam) {
    WindowState& state = g_system.window;
    const CoreSettings& settings = g_system.settings;
    state.active = LOWORD(wParam) != 0;
    // While the window is being created just the active flag is recorded; the steps below wait for
    // later messages.
    if (state.creating) return;
    bool fullScreen = !settings.windowMode;
    if (state.active) {
        // A nonzero result from presenting is taken as a sign that the device has to be restored.
        if (settings.windowMode && g_hooks.graphics && g_hooks.graphics->presentScreen() != 0) RestoreDevice();
        if (fullScreen && g_system.initialised) {
            // Restoring is skipped for a window activated while minimised. Movies resume whatever
            // alwaysRun says.
            if (!HIWORD(wParam)) RestoreDevice();
            ResumeMovies();
            ReacquireInput();
        } else {
            // With alwaysRun the movies were not paused in window mode, so there is nothing to
            // resume. Full screen before initialisation also comes this way.
            if (!settings.alwaysRun) ResumeMovies();
            ReacquireInput();
        }
    } else {
        // Null settings return the display to the desktop's own mode before the window is
        // minimised.
        if (fullScreen && DrawingIntoSoftwareScreen()) {
            ChangeDisplaySettingsA(nullptr, 0);
            ShowWindow(window, SW_MINIMIZE);
        }
        if (fullScreen && g_hooks.graphics && g_hooks.graphics->hasDirectDrawObject()) {
            // Without a restore callback the program could not rebuild its graphics on return, so
            // the library closes its window. The return also skips the activation callback. A user
            // window is never closed this way.
            if (!RestoreCallbackRegistered() && !settings.userWindow) {
                WriteLog("復元関数が登録されていないため終了します\n");
                PostCloseOnce(window);
                return;
            }
            PauseMovies();
        } else {
            if (!settings.alwaysRun) PauseMovies();
            ReacquireInput();
        }
        if (state.clipped) {
            ClipCursor(nullptr);
            state.clipped = 0;  // confined again once the window is active and the cursor inside
        }
    }
    // Called last, for gain and loss alike, when devices, movies and input have been dealt with.
    if (settings.activationCallback) settings.activationCallback(state.active, settings.activationUserValue);
}

void HandlePaint(HWND window) {
    WindowState& state = g_system.window;
    const CoreSettings& settings = g_system.settings;
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run in full screen too, where nothing is drawn: they mark the area
    // as painted, and without them WM_PAINT would keep coming.
    HDC context = BeginPaint(window, &paint);
    if (settings.windowMode) {
        state.painting = 1;
        if (g_system.initialised || state.windowRegion) {
            const GraphicsHooks* graphics = g_hooks.graphics;
            if (graphics && graphics->getDrawTarget() == -2) {
                // The wait for vertical sync is switched off for the refresh, so that painting
                // does not hold up the message loop, and the program's setting is put back
                // afterwards.
                int wait = graphics->getWaitForVerticalSync();
                graphics->setWaitForVerticalSync(0);
                graphics->refreshFrontScreen();
                graphics->setWaitForVerticalSync(wait);
            }
        } else if (settings.backgroundColorSet) {
            // The brush is made for each paint and must be deleted, or GDI objects would pile up.
            // The stock brush below needs no deletion.
            HBRUSH brush =
                CreateSolidBrush(RGB(settings.backgroundRed, settings.backgroundGreen, settings.backgroundBlue));
            FillRect(context, &paint.rcPaint, brush);
            DeleteObject(brush);
        } else {
            FillRect(context, &paint.rcPaint, GetStockObject(BLACK_BRUSH));
        }
        state.painting = 0;
    }
    EndPaint(window, &paint);
}

// Judges a change of display made by others while in window mode; the library's own switches set
// changingMode and go straight to the last line.
void HandleDisplayChange(HWND window, WPARAM wParam, LPARAM lParam) {
    WindowState& state = g_system.window;
    bool closing = false;
    if (g_system.settings.windowMode && !state.changingMode) {
        int width, height, depth;
        GetLibraryScreenMode(&width, &height, &depth);
        // wParam carries the new colour depth, lParam the width in its low word and the height in
        // its high word.
        int newDepth = static_cast<int>(wParam);
        int newWidth = LOWORD(static_cast<uintptr_t>(lParam));
        int newHeight = HIWORD(static_cast<uintptr_t>(lParam));
        if (newDepth != depth || newWidth != width || newHeight != height) {
            // For a 640x480 screen in 16 bits with the callback registered, a desktop of 1024x768
            // in 32 bits is accepted, while 24 bits, 8 bits or a width of 600 closes the window.
            if (!RestoreCallbackRegistered() || newDepth == 24 || (newDepth == 8 && depth != 8) || newWidth < width ||
                newHeight < height) {
                WriteLog("復元関数が登録されていないためか画面が２４ビットカラーに変更されたため終了します\n");
                WriteLog("またはスクリーンが小さすぎるためか色ビット数の違いが大きいためか終了します\n");
                PostCloseOnce(window);
                closing = true;
            } else {
                ResumeMovies();
            }
        }
    }
    // This is the notice ChangeWindowMode waits for. It is withheld when the window is about to
    // close.
    if (!closing) state.displayChanged = 1;
}

LRESULT HandleImeNotify(HWND window, WPARAM wParam, LPARAM lParam) {
    WindowState& state = g_system.window;
    switch (wParam) {
        case IMN_CHANGECANDIDATE:
        case IMN_OPENCANDIDATE:
        case IMN_SETCANDIDATEPOS: {
            HIMC context = ImmGetContext(window);
            // With no buffer the call returns the number of bytes needed; the second call below
            // fills the block.
            uint32_t size = ImmGetCandidateListA(context, 0, nullptr, 0);
            if (size == 0) {
                WriteLogFormat("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x\n",
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)),
                               static_cast<unsigned>(reinterpret_cast<uintptr_t>(context)));
            } else {
                void* block = ZB_ALLOC(size);
                if (!block)
                    FatalErrorFormat(
                        "漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
                        static_cast<int>(size));
                if (ImmGetCandidateListA(context, 0, block, size) == 0) {
                    FreeMemory(block);
                    WriteLogFormat("漢字変換候補の取得に失敗しました  BufSize:%d\n", static_cast<int>(size));
                } else {
                    // The old list is released after the new one has been read completely, so a
                    // failed read leaves the previous list in place. imeCandidateList owns its
                    // block.
                    if (state.imeCandidateList) FreeMemory(state.imeCandidateList);
                    state.imeCandidateList = block;
                }
            }
            ImmReleaseContext(window, context);
            return 0;
        }
        case IMN_CLOSECANDIDATE:
            if (state.imeCandidateList) FreeMemory(state.imeCandidateList);
            // Cleared so that the next list does not free the same block again.
            state.imeCandidateList = nullptr;
            return 0;
        case IMN_SETOPENSTATUS: {
            // The default handling and the pump below can bring this notice in again; the flag
            // ends such a nested call at once.
            if (state.imeInOpenStatusChange) return 0;
            state.imeInOpenStatusChange = 1;
            DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
            // Messages are pumped for up to 2000 microseconds before the open status is read; a
            // nonzero result from the pump ends this early.
            uint64_t start = GetTickMicroseconds(0);
            while (PumpWindowMessages() == 0 && GetTickMicroseconds(0) - start < 2000) {
            }
            HIMC context = ImmGetContext(window);
            state.imeOpen = ImmGetOpenStatus(context);
            ImmReleaseContext(window, context);
            state.imeInOpenStatusChange = 0;
            return 0;
        }
        default: return DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
    }
}
}  // namespace

// Cases that break end at the last line, with the user procedure's result or the system's default
// handling. Cases that return give their own value and skip both.
LRESULT MainWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    const CoreSettings& settings = g_system.settings;
    WindowState& state = g_system.window;
    const bool userWindow = settings.userWindow != 0;
    LRESULT userResult = 0;
    if (userWindow && state.savedWindowProc)
        userResult = CallWindowProcA(state.savedWindowProc, window, message, wParam, lParam);
    // The hook's result is not used, so it can watch messages but not hold them back.
    if (settings.messageHook) settings.messageHook(window, message, wParam, lParam);

    switch (message) {
        case WM_CREATE:
            if (state.windowRegion) SetWindowRgn(window, state.windowRegion, 0);
            break;
        case WM_DESTROY:
            // A user window's end is its owner's business, so neither the quit flag nor the quit
            // message is set for it.
            if (userWindow) break;
            WriteLog("ウインドウが破棄されようとしています\n");
            state.destroyed = 1;
            // noQuitMessage spares the program's own message loop; the quit flag is set either
            // way.
            if (!settings.noQuitMessage) PostQuitMessage(0);
            state.quit = 1;
            WriteLog("ソフトを終了する準備が整いました\n");
            break;
        case WM_MOVE:
            // The coordinates are signed 16-bit values: a low word of 0xFFF8 means -8, and without
            // the cast it would read as 65528.
            if (settings.windowMode && !state.changingMode)
                FollowWindowMove(window, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                                 static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
            break;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                // Maximising a window asks for full screen instead of a refit. It is ignored
                // during creation or a mode change, when the library itself is sizing the window.
                if (settings.modeToggleAllowed && !state.changingMode && !state.creating && settings.windowMode)
                    state.toggleRequest = 1;
            } else {
                FitMainWindow();
            }
            break;
        case WM_PAINT: HandlePaint(window); break;
        case WM_CLOSE:
            if (userWindow) break;
            WriteLog("ウインドウを閉じようとしています\n");
            // The end sequence always closes; a close request while running may be kept back.
            if (!settings.keepWindowOnClose || g_system.ending == ENDING_IN_PROGRESS) DestroyWindow(window);
            // DestroyWindow has already run WM_DESTROY by now. The request is recorded only from
            // ENDING_NONE, so a running end sequence keeps its state.
            if (g_system.ending == ENDING_NONE) g_system.ending = ENDING_CLOSE_REQUESTED;
            // Returning here keeps the default handling from destroying the window, which would
            // defeat keepWindowOnClose.
            return 0;
        case WM_ACTIVATEAPP:
            // Only the loss of activation is taken from this message; gaining it is left to
            // WM_ACTIVATE.
            if (wParam == 0) HandleActivation(window, 0);
            break;
        case WM_ACTIVATE: HandleActivation(window, wParam); break;
        case WM_SETCURSOR:
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: HideCursorAgain(); break;
        case WM_DISPLAYCHANGE: HandleDisplayChange(window, wParam, lParam); break;
        case WM_NCHITTEST:
            if (DrawingThroughDevice() && !settings.windowMode) {
                POINT cursor{0, 0};
                GetCursorPos(&cursor);
                // In full screen through the device, rows 0 to 7 are reported as menu and not as
                // client area.
                if (cursor.y < 8) return HTMENU;
            }
            break;
        case WM_SYSCHAR:
            // Alt+Enter arrives as a carriage return in WM_SYSCHAR. Unlike the maximise button it
            // also works from full screen, and returning 0 keeps it from the default handling.
            if (wParam == '\r' && settings.modeToggleAllowed) {
                state.toggleRequest = 1;
                return 0;
            }
            break;
        case WM_IME_STARTCOMPOSITION:
        case WM_IME_ENDCOMPOSITION:
        // Skipping the default handling keeps the IME from opening its own composition window.
        case WM_IME_COMPOSITION: return 0;
        // The zero lParam clears the bits that ask the IME to show its windows.
        case WM_IME_SETCONTEXT: return DefWindowProcA(window, message, wParam, 0);
        case WM_IME_NOTIFY: return HandleImeNotify(window, wParam, lParam);
        case WM_SYSCOMMAND:
            // The low four bits belong to the system and are masked off before comparing.
            // Returning here stops the screen saver and monitor power-down.
            if ((wParam & 0xFFF0) == SC_MONITORPOWER || (wParam & 0xFFF0) == SC_SCREENSAVE) return 1;
            break;
        case WM_SIZING:
            // lParam points to the proposed rectangle, which is edited in place; wParam names the
            // edge or corner being dragged.
            if (settings.windowMode && !userWindow)
                ApplySizingRules(static_cast<int>(wParam), reinterpret_cast<RECT*>(lParam));
            break;
        case WM_MOVING:
            // Overwriting the proposed rectangle with the current one pins a full-screen window
            // where it is.
            if (!settings.windowMode) GetWindowRect(window, reinterpret_cast<RECT*>(lParam));
            break;
        default: break;
    }
    return userWindow ? userResult : DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace zb
