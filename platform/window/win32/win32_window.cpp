// The Win32 back end: real windows on Windows (ZBLIB_WINDOW=win32, the default
// there).
//
// Each library window is a real window whose client area sits at the client
// rectangle's place and size; the frame is the system's. A window without a
// caption is a popup, WS_THICKFRAME makes it resizable, and a visible topmost
// popup at the origin covers the screen. The system's messages become window
// events (close box, activation, moves, sizes, minimise / maximise / restore,
// paint, keys with their scan codes, the mouse); presenting draws the frame
// with GDI, scaled to the real client size.
#include <cstdio>
#include <cstring>

#include "platform/window/win32/system_window.h"
#include "platform/window/win32/win32_native.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
using namespace zb::win32native;

// The cast is valid only for windows created by CreateNative below, the one place here that stores
// a NativeWindow in the untyped native field; SystemWindowHandle therefore checks the active back
// end before calling this.
NativeWindow* NativeOf(PlatformWindow* window) { return static_cast<NativeWindow*>(window->native); }

// Turns the pointer given at creation back into a window, or null once the window is no longer
// live. Handlers go through this before touching any field, so an event that arrives late for a
// destroyed window is dropped instead of reading its memory.
PlatformWindow* Owner(void* owner) {
    auto* window = static_cast<PlatformWindow*>(owner);
    return IsLiveWindow(window) ? window : nullptr;
}

int ClientWidth(const PlatformWindow* window) { return window->clientRect.right - window->clientRect.left; }
int ClientHeight(const PlatformWindow* window) { return window->clientRect.bottom - window->clientRect.top; }

NativeGeometry GeometryOf(const PlatformWindow* window) {
    NativeGeometry geometry{};
    geometry.left = window->clientRect.left;
    geometry.top = window->clientRect.top;
    // An empty or inverted client rectangle still yields a 1 by 1 native window; clientRect itself
    // is not changed.
    geometry.width = ClientWidth(window) > 0 ? ClientWidth(window) : 1;
    geometry.height = ClientHeight(window) > 0 ? ClientHeight(window) : 1;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so the whole mask must match: a
    // style with only WS_BORDER (0x00800000) is not captioned. The single-bit styles below need
    // only a non-zero test.
    geometry.captioned = (window->style & WS_CAPTION) == WS_CAPTION;
    geometry.resizable = (window->style & WS_THICKFRAME) != 0;
    geometry.topmost = (window->exStyle & WS_EX_TOPMOST) != 0;
    geometry.fullScreen = window->fullScreen;
    geometry.visible = (window->style & WS_VISIBLE) != 0;
    geometry.minimized = window->minimized;
    return geometry;
}

// Mouse positions arrive in real client pixels; the library counts in its client size.
void ToClient(PlatformWindow* window, int x, int y, int* clientX, int* clientY) {
    // The sizes stay 0 if the native call fills in nothing, and the position then passes through
    // unscaled. Otherwise it is scaled in 64 bits, so the product cannot overflow, and truncated:
    // with a real width of 1280 and a client width of 640, x = 1279 becomes 639.
    int width = 0, height = 0;
    NativeClientSize(NativeOf(window), &width, &height);
    *clientX = width > 0 ? static_cast<int>(static_cast<int64_t>(x) * ClientWidth(window) / width) : x;
    *clientY = height > 0 ? static_cast<int>(static_cast<int64_t>(y) * ClientHeight(window) / height) : y;
}

// ---------------------------------------------------------------- events from the system
void OnCloseBox(void* owner) {
    if (PlatformWindow* window = Owner(owner)) WindowEventCloseBox(window);
}
void OnFocus(void* owner, int focused) {
    if (PlatformWindow* window = Owner(owner)) WindowEventFocus(window, focused);
}
void OnKey(void* owner, int virtualKey, int scanCode, int down, int repeat, int alt) {
    // Unlike the other handlers, this one passes the event on even when the owner is not live;
    // WindowEventKey then receives a null window and must accept it.
    WindowEventKey(Owner(owner), virtualKey, scanCode, down, repeat, alt);
}
void OnMouseMove(void* owner, int x, int y) {
    PlatformWindow* window = Owner(owner);
    if (!window) return;
    // The same variables serve as input and output. That works because ToClient takes x and y by
    // value, so writing the results cannot disturb its inputs.
    ToClient(window, x, y, &x, &y);
    WindowEventMouseMove(window, x, y);
}
void OnMouseButton(void* owner, int button, int down, int x, int y) {
    PlatformWindow* window = Owner(owner);
    if (!window) return;
    ToClient(window, x, y, &x, &y);
    WindowEventMouseButton(window, button, down, x, y);
}
void OnMoved(void* owner, int left, int top) {
    PlatformWindow* window = Owner(owner);
    // UpdateNative puts a full-screen window at the origin whatever clientRect says, so a position
    // reported in that state is not the library's own and is not passed on. The same holds back
    // the place of a maximized window.
    if (window && !window->fullScreen && !window->maximized) WindowEventMoved(window, left, top);
}
void OnResized(void* owner, int width, int height) {
    PlatformWindow* window = Owner(owner);
    // A full-screen window has the desktop's real size while the library goes on counting in its
    // own client size. Sizes reported in that state are held back, as are those of maximized and
    // minimized windows.
    if (window && !window->fullScreen && !window->maximized && !window->minimized)
        WindowEventResized(window, width, height);
}
void OnMinimized(void* owner) {
    if (PlatformWindow* window = Owner(owner)) WindowEventMinimized(window);
}
void OnMaximized(void* owner) {
    if (PlatformWindow* window = Owner(owner)) WindowEventMaximized(window);
}
void OnRestored(void* owner) {
    if (PlatformWindow* window = Owner(owner)) WindowEventRestored(window);
}
void OnExposed(void* owner) {
    if (PlatformWindow* window = Owner(owner)) WindowEventExposed(window);
}

// Filled by position, so the order must follow NativeEvents exactly. Several entries share a
// signature, such as minimized, maximized and restored, and the compiler would not notice two of
// them swapped. The last two concern no single window and go straight to the window events.
const NativeEvents kEvents = {OnCloseBox,
                              OnFocus,
                              OnKey,
                              OnMouseMove,
                              OnMouseButton,
                              OnMoved,
                              OnResized,
                              OnMinimized,
                              OnMaximized,
                              OnRestored,
                              OnExposed,
                              WindowEventDesktopChanged,
                              WindowEventQuitRequest};

// ---------------------------------------------------------------- the back-end operations
int Start(char* reason, size_t reasonSize) {
    if (!StartWindows(&kEvents)) {
        snprintf(reason, reasonSize, "the Win32 window back end could not register its window class");
        return -1;
    }
    return 0;
}

int CreateNative(PlatformWindow* window) {
    // The window passes itself as owner; this is the pointer that Owner later checks on each
    // event.
    NativeWindow* native = CreateNativeWindow(window, window->title, GeometryOf(window));
    if (!native) {
        fprintf(stderr, "zblib: Windows could not create a window\n");
        return -1;
    }
    window->native = native;
    return 0;
}

void DestroyNative(PlatformWindow* window) {
    DestroyNativeWindow(NativeOf(window));
    window->native = nullptr;
}

void UpdateNative(PlatformWindow* window) {
    SetNativeTitle(NativeOf(window), window->title);
    if (window->fullScreen) {
        NativeGeometry geometry = GeometryOf(window);
        // Only this local copy is changed. The window's clientRect keeps the library's size, which
        // Present and ToClient need for their scaling.
        geometry.left = geometry.top = 0;
        NativeMode desktop;
        // Without a mode change of our own the screen keeps its size: the frame is scaled to cover it.
        if (NativeDesktopMode(&desktop)) {
            // For example, a 640 by 480 client on a 1920 by 1080 desktop gets a 1920 by 1080
            // window, and Present then scales by 3 and 2.25. If the desktop mode cannot be read,
            // the client size is kept.
            geometry.width = desktop.width;
            geometry.height = desktop.height;
        }
        ApplyNativeGeometry(NativeOf(window), geometry);
        return;
    }
    ApplyNativeGeometry(NativeOf(window), GeometryOf(window));
}

void RaiseNative(PlatformWindow* window) { RaiseNativeWindow(NativeOf(window)); }

int Present(PlatformWindow* window, const void* pixels, int width, int height, int pitchBytes, const RECT& source,
            const RECT& destination) {
    int realWidth = 0, realHeight = 0;
    NativeClientSize(NativeOf(window), &realWidth, &realHeight);
    // An empty client rectangle gives a factor of 1 rather than a division by zero.
    double sx = ClientWidth(window) > 0 ? static_cast<double>(realWidth) / ClientWidth(window) : 1.0;
    double sy = ClientHeight(window) > 0 ? static_cast<double>(realHeight) / ClientHeight(window) : 1.0;
    // Edges are scaled, not widths, so rectangles that touch in client units still touch on
    // screen. At a factor of 1.5, 100 to 201 becomes 150 to 301, and a neighbour starting at 201
    // also starts at 301.
    int left = static_cast<int>(destination.left * sx), top = static_cast<int>(destination.top * sy);
    int right = static_cast<int>(destination.right * sx), bottom = static_cast<int>(destination.bottom * sy);
    bool drawn = PresentNativePixels(NativeOf(window), pixels, width, height, pitchBytes, source.left, source.top,
                                     source.right - source.left, source.bottom - source.top, left, top, right - left,
                                     bottom - top);
    return drawn ? 0 : -1;
}

const uint32_t* PresentedPixels(PlatformWindow*, int*, int*) { return nullptr; }

void FillClient(PlatformWindow* window, const RECT& rect, uint32_t xrgb) {
    FillNativeRect(NativeOf(window), rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, xrgb);
}

// The initializer is positional and follows DEVMODEA, where the depth comes before width and
// height, unlike in NativeMode.
void ToDevMode(const NativeMode& from, DEVMODEA* mode) {
    *mode = {sizeof(DEVMODEA),
             DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY,
             static_cast<uint32_t>(from.bitsPerPixel),
             static_cast<uint32_t>(from.width),
             static_cast<uint32_t>(from.height),
             static_cast<uint32_t>(from.frequency)};
}

void GetDesktopMode(DEVMODEA* mode) {
    NativeMode desktop;
    // On failure the caller's record is left untouched, so it should hold usable values
    // beforehand.
    if (NativeDesktopMode(&desktop)) ToDevMode(desktop, mode);
}

int GetDisplayMode(int index, DEVMODEA* mode) {
    NativeMode offered;
    // Returning 0 for an index without a mode is what ends a caller's count through the modes.
    if (!NativeDisplayMode(index, &offered)) return 0;
    ToDevMode(offered, mode);
    return 1;
}

void GetCursorPosition(POINT* point) {
    int x = 0, y = 0;
    NativeCursorPosition(&x, &y);
    *point = {x, y};
}

void SetCursorPosition(int x, int y) { SetNativeCursorPosition(x, y); }
void ShowCursorNative(int visible) { ShowNativeCursor(visible); }

void ClipCursorNative(PlatformWindow*, const RECT* rect) {
    // Null is translated to the zero-width rectangle that ClipNativeCursor takes as the request to
    // free the cursor.
    if (!rect)
        ClipNativeCursor(0, 0, 0, 0);
    else
        ClipNativeCursor(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

void GetKeys(uint8_t keys[256]) { NativeKeyboardState(keys); }

// Pads come through the input service's own back end on Windows; the window service lists none.
int JoystickCount() { return 0; }
void JoystickName(int, char* name, int size) {
    if (size > 0) name[0] = 0;
}

void EnableScreenSaver(int enabled) { EnableNativeScreenSaver(enabled); }

// One interactive session is one desktop for the double-start lookup (the registry's names are per session).
const char* DesktopName() { return "win32"; }

// The address of this table also identifies the back end: SystemWindowHandle compares it with the
// active one.
const WindowBackend kWin32 = {
    .name = "win32",
    .start = Start,
    .createWindow = CreateNative,
    .destroyWindow = DestroyNative,
    .updateWindow = UpdateNative,
    .raiseWindow = RaiseNative,
    .pumpEvents = PumpNativeMessages,
    .present = Present,
    .presentedPixels = PresentedPixels,
    .fillClient = FillClient,
    .getDesktopMode = GetDesktopMode,
    .getDisplayMode = GetDisplayMode,
    .getCursorPos = GetCursorPosition,
    .setCursorPos = SetCursorPosition,
    .showCursor = ShowCursorNative,
    .clipCursor = ClipCursorNative,
    .getKeyboardState = GetKeys,
    .joystickCount = JoystickCount,
    .joystickName = JoystickName,
    .readPads = nullptr,  // no pads through the window service on Windows yet
    .enableScreenSaver = EnableScreenSaver,
    .desktopName = DesktopName,
};
}  // namespace

const WindowBackend* GetWin32WindowBackend() { return &kWin32; }

void* SystemWindowHandle(HWND window) {
    if (ActiveWindowBackend() != &kWin32) return nullptr;
    std::lock_guard<std::mutex> lock(WindowDataLock());
    // The order matters: liveness is tested first, under the lock, so foreign is not read through
    // a dead handle. A foreign window belongs to another process and has no native window here.
    if (!IsLiveWindowLocked(window) || window->foreign) return nullptr;
    return NativeWindowHandle(NativeOf(window));
}

}  // namespace zb::win32
