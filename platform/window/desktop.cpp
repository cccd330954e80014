// The desktop: metrics and colour depth, display modes and their change
// (with WM_DISPLAYCHANGE to every window), system parameters (screen saver,
// foreground lock time-out), the cursor (position, display count, clipping),
// the keyboard state, joysticks, and the input-method calls, which do
// nothing here.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Holds a valid mode only while g_hasRequestedMode is true. GetDisplayModeInForce then prefers it
// to the desktop's mode and to the size of a full-screen window.
DEVMODEA g_requestedMode{};  // set by ChangeDisplaySettingsA
bool g_hasRequestedMode = false;
// The mode RefreshDisplayModeInForce last saw, kept so that the next call can tell whether
// anything changed. It means nothing until g_knowsModeInForce is set.
DEVMODEA g_lastModeInForce{};
bool g_knowsModeInForce = false;
uint32_t g_foregroundLockTimeout = 200000;
int g_screenSaverActive = 1;  // the switch as last set, whether or not a back end runs

int g_cursorCount = 0;
HCURSOR g_cursor = reinterpret_cast<HCURSOR>(1);  // the arrow until set otherwise
// The visibility last worked out. It starts at 1 to match a count of 0 with the arrow set, so the
// back end is not called until the result differs.
int g_cursorVisibleApplied = 1;
RECT g_clipRect{};
bool g_clipped = false;

// The refresh rate is left out on purpose of the comparison: a change of rate alone sends no
// WM_DISPLAYCHANGE, and ChangeDisplaySettingsA tests the rate separately.
bool SameMode(const DEVMODEA& a, const DEVMODEA& b) {
    return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel;
}

// The cursor shows while the count is not negative and a cursor is set. From a count of 0, two
// ShowCursor(0) calls give -2 but reach the back end once; two ShowCursor(1) calls are then needed
// to show it again.
void ApplyCursorVisibility() {
    int visible = g_cursorCount >= 0 && g_cursor != nullptr;
    if (visible == g_cursorVisibleApplied) return;
    g_cursorVisibleApplied = visible;
    if (const WindowBackend* backend = ActiveWindowBackend()) backend->showCursor(visible);
}
}  // namespace

// Picks the mode in order of precedence: the requested mode, then the desktop's mode with the
// client size of the first full-screen window, then the plain desktop mode. Without a back end the
// desktop counts as 0 x 0 at 32 bits.
void GetDisplayModeInForce(DEVMODEA* mode) {
    const WindowBackend* backend = ActiveWindowBackend();
    DEVMODEA desktop{sizeof(DEVMODEA), DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL, 32, 0, 0, 0};
    if (backend) backend->getDesktopMode(&desktop);
    *mode = desktop;
    if (g_hasRequestedMode) {
        *mode = g_requestedMode;
        return;
    }
    for (int i = 0; i < WindowCount(); ++i) {
        const PlatformWindow* window = WindowAt(i);
        if (!window->fullScreen) continue;
        // Only the size is replaced; colour depth and the remaining fields stay those of the
        // desktop.
        mode->dmPelsWidth = static_cast<uint32_t>(window->clientRect.right - window->clientRect.left);
        mode->dmPelsHeight = static_cast<uint32_t>(window->clientRect.bottom - window->clientRect.top);
        return;
    }
}

// Compares the mode in force with the one last seen and posts WM_DISPLAYCHANGE to the windows if
// it differs. The first call only records the mode, since there is nothing earlier to compare it
// with.
void RefreshDisplayModeInForce() {
    DEVMODEA mode;
    GetDisplayModeInForce(&mode);
    if (g_knowsModeInForce && SameMode(mode, g_lastModeInForce)) return;
    bool announce = g_knowsModeInForce;
    // Stored before the messages are posted, so a later call with the same mode announces nothing
    // more.
    g_lastModeInForce = mode;
    g_knowsModeInForce = true;
    if (!announce) return;
    for (int i = 0; i < WindowCount(); ++i)
        PostMessageA(WindowAt(i), WM_DISPLAYCHANGE, mode.dmBitsPerPel,
                     MAKELPARAM(static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight)));
}

// The screen size follows the mode in force, so it changes with a requested mode or a full-screen
// window. Other indices give 0.
int GetSystemMetrics(int index) {
    DEVMODEA mode;
    GetDisplayModeInForce(&mode);
    if (index == SM_CXSCREEN) return static_cast<int>(mode.dmPelsWidth);
    if (index == SM_CYSCREEN) return static_cast<int>(mode.dmPelsHeight);
    return 0;
}

// The device context is ignored. One plane is reported, so planes times bits per pixel equals the
// colour depth.
int GetDeviceCaps(HDC, int index) {
    if (index == PLANES) return 1;
    if (index != BITSPIXEL) return 0;
    DEVMODEA mode;
    GetDisplayModeInForce(&mode);
    return static_cast<int>(mode.dmBitsPerPel);
}

int EnumDisplaySettingsA(const char*, uint32_t modeNumber, DEVMODEA* mode) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!mode || !backend) return 0;
    // Tested before the range check below, because ENUM_CURRENT_SETTINGS is a very large unsigned
    // number that the check would refuse.
    if (modeNumber == ENUM_CURRENT_SETTINGS) {
        GetDisplayModeInForce(mode);
        return 1;
    }
    // The limit comes before the cast, so a huge number cannot turn into a negative index. A 0
    // from the back end marks the end of the list.
    if (modeNumber > 100000 || !backend->getDisplayMode(static_cast<int>(modeNumber), mode)) return 0;
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    return 1;
}

// A null mode drops the request and returns to the desktop's mode. Otherwise the named fields are
// laid over the mode in force, and the result must be one the back end offers. The flags are
// ignored.
int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend) return DISP_CHANGE_FAILED;
    if (!mode) {
        g_hasRequestedMode = false;
    } else {
        DEVMODEA current;
        GetDisplayModeInForce(&current);
        // Fields the caller does not name keep their present values: at 1920 x 1080 x 32, a
        // request naming just 16 bits looks for 1920 x 1080 x 16.
        DEVMODEA wanted = current;
        if (mode->dmFields & DM_PELSWIDTH) wanted.dmPelsWidth = mode->dmPelsWidth;
        if (mode->dmFields & DM_PELSHEIGHT) wanted.dmPelsHeight = mode->dmPelsHeight;
        if (mode->dmFields & DM_BITSPERPEL) wanted.dmBitsPerPel = mode->dmBitsPerPel;
        bool wantsRate = (mode->dmFields & DM_DISPLAYFREQUENCY) != 0;
        bool found = false;
        DEVMODEA offered;
        for (int i = 0; !found && backend->getDisplayMode(i, &offered); ++i)
            found = SameMode(offered, wanted) && (!wantsRate || offered.dmDisplayFrequency == mode->dmDisplayFrequency);
        // Leaves before g_requestedMode is touched, so a refused request keeps the earlier mode in
        // force.
        if (!found) return DISP_CHANGE_BADMODE;
        if (wantsRate) wanted.dmDisplayFrequency = mode->dmDisplayFrequency;
        g_requestedMode = wanted;
        g_hasRequestedMode = true;
    }
    // Full-screen windows are updated before the refresh, so that the comparison there reads any
    // client size this changes.
    for (int i = 0; i < WindowCount(); ++i)
        if (WindowAt(i)->fullScreen) backend->updateWindow(WindowAt(i));
    RefreshDisplayModeInForce();
    return DISP_CHANGE_SUCCESSFUL;
}

// Returns 1 for a handled action, and 0 for an unknown one or a null destination. The last
// argument is ignored.
int SystemParametersInfoA(uint32_t action, uint32_t parameter, void* value, uint32_t) {
    switch (action) {
        case SPI_SETSCREENSAVEACTIVE:
            g_screenSaverActive = parameter != 0;
            if (const WindowBackend* backend = ActiveWindowBackend()) backend->enableScreenSaver(parameter != 0);
            return 1;
        case SPI_GETSCREENSAVEACTIVE:
            if (!value) return 0;
            *static_cast<int*>(value) = g_screenSaverActive;
            return 1;
        case SPI_GETFOREGROUNDLOCKTIMEOUT:
            if (!value) return 0;
            *static_cast<uint32_t*>(value) = g_foregroundLockTimeout;
            return 1;
        case SPI_SETFOREGROUNDLOCKTIMEOUT:
            // The time-out is carried in the pointer itself; value is not an address here and must
            // not be read through.
            g_foregroundLockTimeout = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
            return 1;
        default: return 0;
    }
}

// ---------------------------------------------------------------- cursor
int GetCursorPos(POINT* point) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!point) return 0;
    *point = {0, 0};
    // The point has already been zeroed, so a caller that ignores the 0 result still reads defined
    // coordinates.
    if (!backend) return 0;
    backend->getCursorPos(point);
    if (g_clipped) {
        // Right and bottom are exclusive: left 0 and right 640 allow 0 to 639. The inner max keeps
        // the upper bound from falling below the lower, which std::clamp requires; an empty
        // rectangle at 100 gives 100.
        point->x = std::clamp(point->x, g_clipRect.left, std::max(g_clipRect.left, g_clipRect.right - 1));
        point->y = std::clamp(point->y, g_clipRect.top, std::max(g_clipRect.top, g_clipRect.bottom - 1));
    }
    return 1;
}

int SetCursorPos(int x, int y) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend) return 0;
    backend->setCursorPos(x, y);
    return 1;
}

int ShowCursor(int show) {
    g_cursorCount += show ? 1 : -1;
    ApplyCursorVisibility();
    return g_cursorCount;
}

// A null cursor hides the pointer even while the display count is not negative.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous = g_cursor;
    g_cursor = cursor;
    ApplyCursorVisibility();
    return previous;
}

int ClipCursor(const RECT* rect) {
    const WindowBackend* backend = ActiveWindowBackend();
    // The rectangle is remembered even without a back end, because GetCursorPos applies it by
    // itself. A null rectangle ends the clipping.
    g_clipped = rect != nullptr;
    if (rect) g_clipRect = *rect;
    if (!backend) return 0;
    PlatformWindow* window = FocusedWindow();
    // The back end needs a window to clip for: the focused one, or else the first.
    if (!window && WindowCount() > 0) window = WindowAt(0);
    if (window) backend->clipCursor(window, rect);
    return 1;
}

// ---------------------------------------------------------------- input method: none here
int WINNLSEnableIME(HWND, int) { return 1; }
// With no context to hand out, the calls below ignore theirs and return fixed answers.
HIMC ImmGetContext(HWND) { return nullptr; }
int ImmReleaseContext(HWND, HIMC) { return 1; }
uint32_t ImmGetCandidateListA(HIMC, uint32_t, void*, uint32_t) { return 0; }
int ImmGetOpenStatus(HIMC) { return 0; }

// ---------------------------------------------------------------- keyboard and joysticks
int GetKeyboardState(uint8_t keys[256]) {
    // Cleared first, so that a failed call leaves no key down.
    memset(keys, 0, 256);
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend) return 0;
    backend->getKeyboardState(keys);
    return 1;
}

// The number of ids that may be asked about, not of joysticks plugged in; joyGetDevCapsA accepts
// the same range.
uint32_t joyGetNumDevs() { return 16; }

uint32_t joyGetDevCapsA(uintptr_t joystickId, JOYCAPSA* caps, uint32_t size) {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!caps || size < sizeof(JOYCAPSA) || joystickId >= 16) return JOYERR_PARMS;
    // With two joysticks plugged in, ids 0 and 1 are described, 2 to 15 give JOYERR_UNPLUGGED and
    // 16 upwards gives JOYERR_PARMS.
    if (!backend || static_cast<int>(joystickId) >= backend->joystickCount()) return JOYERR_UNPLUGGED;
    memset(caps, 0, sizeof(JOYCAPSA));
    backend->joystickName(static_cast<int>(joystickId), caps->szPname, sizeof(caps->szPname));
    caps->wNumAxes = 2;
    caps->wNumButtons = 4;
    return JOYERR_NOERROR;
}

}  // namespace zb::win32
