// What the system reports, as the window model turns it into messages: the
// close box, focus, keys, the mouse, moves and border drags, minimise,
// maximise and restore, exposure, and desktop changes. Both back ends call
// these from inside PeekMessageA, so the resulting messages reach the queue
// in the order the system reported them.
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Back-end reports take two paths here. Close, focus, key and mouse reports are posted, so the
// window procedure sees them when the queue is read, while moves, border drags and show-state
// changes go through ApplyWindowRect or ShowWindow, which send to the procedure at once. A sent
// message can destroy the window, so the move and resize paths test liveness again before they
// call WindowChanged. Only keys use TargetOf, which puts the focused window in place of a null
// one.
PlatformWindow* TargetOf(PlatformWindow* window) {
    if (!window) window = FocusedWindow();
    return IsLiveWindow(window) ? window : nullptr;
}

// The low word holds the activation state and the high word whether the window is minimised, so
// WA_ACTIVE on a minimised window gives 0x00010001.
WPARAM ActivationWord(int state, const PlatformWindow* window) {
    return static_cast<WPARAM>(MAKELPARAM(state, window->minimized ? 1 : 0));
}
}  // namespace

void WindowEventCloseBox(PlatformWindow* window) {
    if (IsLiveWindow(window)) PostMessageA(window, WM_CLOSE, 0, 0);
}

void WindowEventFocus(PlatformWindow* window, int focused) {
    if (!IsLiveWindow(window)) return;
    if (focused) {
        // A repeated report posts nothing, so the program sees one activation per real change.
        if (FocusedWindow() == window) return;
        // The old window loses the focus first, which queues its deactivation ahead of the new
        // activation. The recursion ends there, since the losing branch makes no further call.
        if (PlatformWindow* previous = FocusedWindow()) WindowEventFocus(previous, 0);
        SetFocusedWindow(window);
        PostMessageA(window, WM_ACTIVATEAPP, 1, 0);
        PostMessageA(window, WM_ACTIVATE, ActivationWord(WA_ACTIVE, window), 0);
    } else {
        // A late loss report from a window that no longer has the focus must not clear the focus
        // of its successor.
        if (FocusedWindow() != window) return;
        SetFocusedWindow(nullptr);
        PostMessageA(window, WM_ACTIVATEAPP, 0, 0);
        PostMessageA(window, WM_ACTIVATE, ActivationWord(WA_INACTIVE, window), 0);
    }
}

void WindowEventKey(PlatformWindow* window, int virtualKey, int scanCode, int down, int repeat, int altHeld) {
    window = TargetOf(window);
    if (!window || virtualKey <= 0 || virtualKey > 255) return;
    bool system = altHeld || virtualKey == VK_MENU || virtualKey == VK_F10;
    uint32_t message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // Bits 0-15 hold a repeat count of 1. Without Alt, scan code 0x1E gives 0x001E0001 on the
    // first press and 0xC01E0001 on release.
    LPARAM lParam = 1 | (static_cast<LPARAM>(scanCode & 0xFF) << 16);
    if (altHeld) lParam |= KEY_CONTEXT_ALT;
    // Bit 30 says the key was down before this message, which holds for a repeat and for a
    // release.
    if (repeat || !down) lParam |= LPARAM(1) << 30;
    if (!down) lParam |= LPARAM(1) << 31;
    PostMessageA(window, message, static_cast<WPARAM>(virtualKey), lParam);
}

void WindowEventMouseMove(PlatformWindow* window, int clientX, int clientY) {
    if (!IsLiveWindow(window)) return;
    // Queued ahead of the mouse message, so the procedure can choose the cursor before it handles
    // the movement.
    PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(clientX, clientY));
}

void WindowEventMouseButton(PlatformWindow* window, int button, int down, int clientX, int clientY) {
    if (!IsLiveWindow(window) || button < 0 || button > 2) return;
    static const uint32_t kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
    static const uint32_t kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
    uint32_t message = down ? kDown[button] : kUp[button];
    PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, message));
    PostMessageA(window, message, 0, MAKELPARAM(clientX, clientY));
}

void WindowEventMoved(PlatformWindow* window, int clientLeft, int clientTop) {
    if (!IsLiveWindow(window) || window->fullScreen) return;
    int dx = clientLeft - window->clientRect.left;
    int dy = clientTop - window->clientRect.top;
    if (dx == 0 && dy == 0) return;
    RECT rect = window->windowRect;
    // The report names the client corner, but the record is driven by the outer rectangle, so the
    // whole window shifts by the same difference. A client left edge going from 104 to 110 adds 6
    // to both left and right.
    rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
    ApplyWindowRect(window, rect, SIZE_RESTORED);
    if (IsLiveWindow(window)) WindowChanged(window);
}

void WindowEventResized(PlatformWindow* window, int clientWidth, int clientHeight) {
    if (!IsLiveWindow(window) || window->fullScreen || window->minimized || window->maximized) return;
    int oldWidth = window->clientRect.right - window->clientRect.left;
    int oldHeight = window->clientRect.bottom - window->clientRect.top;
    if (clientWidth == oldWidth && clientHeight == oldHeight) return;
    int edge = clientWidth != oldWidth && clientHeight != oldHeight ? WMSZ_BOTTOMRIGHT
               : clientWidth != oldWidth                            ? WMSZ_RIGHT
                                                                    : WMSZ_BOTTOM;
    // The frame keeps its thickness, so the outer rectangle grows by the client's difference: 640
    // to 800 wide moves the right edge by 160.
    RECT dragged = window->windowRect;
    dragged.right += clientWidth - oldWidth;
    dragged.bottom += clientHeight - oldHeight;
    // Sent rather than posted, because the procedure may edit the rectangle through the pointer,
    // and that points at a local variable.
    SendMessageA(window, WM_SIZING, static_cast<WPARAM>(edge), reinterpret_cast<LPARAM>(&dragged));
    if (!IsLiveWindow(window)) return;
    // The procedure may have handed back an inverted rectangle; it becomes an empty one.
    if (dragged.right < dragged.left) dragged.right = dragged.left;
    if (dragged.bottom < dragged.top) dragged.bottom = dragged.top;
    ApplyWindowRect(window, dragged, SIZE_RESTORED);
    if (IsLiveWindow(window)) WindowChanged(window);
}

void WindowEventMinimized(PlatformWindow* window) {
    // The state test makes a report that merely echoes the program's own ShowWindow call do
    // nothing.
    if (IsLiveWindow(window) && !window->minimized) ShowWindow(window, SW_MINIMIZE);
}

void WindowEventMaximized(PlatformWindow* window) {
    if (IsLiveWindow(window) && !window->maximized) ShowWindow(window, SW_MAXIMIZE);
}

void WindowEventRestored(PlatformWindow* window) {
    if (IsLiveWindow(window) && (window->minimized || window->maximized)) ShowWindow(window, SW_RESTORE);
}

void WindowEventExposed(PlatformWindow* window) {
    if (IsLiveWindow(window)) InvalidateRect(window, nullptr, 0);
}

void WindowEventDesktopChanged() { RefreshDisplayModeInForce(); }

void WindowEventQuitRequest() {
    // Posting leaves the window list as it is, so the index stays valid throughout the loop.
    for (int i = 0; i < WindowCount(); ++i) PostMessageA(WindowAt(i), WM_CLOSE, 0, 0);
}

}  // namespace zb::win32
