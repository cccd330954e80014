// The contract between the shared window code (classes, windows, geometry,
// queue, timers, display modes) and a back end (sdl/, headless/), and the
// window record both sides see. Private to platform/window/.
//
// The shared code owns every rule of the window model; a back end only shows
// a window's client area where the record says, and turns what its system
// reports into the calls of "events" below, from inside pumpEvents (that is,
// on the window thread, during PeekMessageA).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/window/raw_input.h"
#include "platform/window/window.h"

namespace zb::win32 {

struct WindowClassRecord;

struct PlatformWindow {
    uint32_t magic;  // WINDOW_MAGIC while live
    int foreign;     // stands for a window of another process (FindWindowA)
    WindowClassRecord* windowClass;
    WNDPROC procedure;
    uint32_t style;
    uint32_t exStyle;
    char title[256];  // Shift-JIS, as the library passes it
    RECT windowRect;  // screen coordinates, frame included
    RECT clientRect;  // screen coordinates
    int minimized;
    int maximized;
    RECT restoreRect;  // window rectangle before maximising
    int invalid;       // part of the client area awaits WM_PAINT
    RECT invalidRect;  // client coordinates
    int fullScreen;    // as last worked out by the shared code (popup, topmost, at the origin, visible)
    HRGN region;
    int destroying;
    void* native;  // the back end's own state
};
constexpr uint32_t WINDOW_MAGIC = 0x574E4457u;

struct WindowBackend {
    const char* name;
    // 0, or -1 with the reason in reason (shown on standard error once a window is wanted).
    int (*start)(char* reason, size_t reasonSize);
    // The native side of a new window (still hidden); 0 or -1.
    int (*createWindow)(PlatformWindow* window);
    void (*destroyWindow)(PlatformWindow* window);
    // Title, styles, visibility, minimised state, client rectangle or full-screen state changed.
    void (*updateWindow)(PlatformWindow* window);
    void (*raiseWindow)(PlatformWindow* window);
    // Turns what the system reported since the last call into window events.
    void (*pumpEvents)();
    // source: within the frame, non-empty. destination: client coordinates, non-empty, and it may reach past
    // the client area (the back end clips while it scales).
    int (*present)(PlatformWindow* window, const void* pixels, int width, int height, int pitchBytes,
                   const RECT& source, const RECT& destination);
    const uint32_t* (*presentedPixels)(PlatformWindow* window, int* width, int* height);
    void (*fillClient)(PlatformWindow* window, const RECT& rect, uint32_t xrgb);
    // The desktop's own mode and the list of modes the display offers.
    void (*getDesktopMode)(DEVMODEA* mode);
    int (*getDisplayMode)(int index, DEVMODEA* mode);
    void (*getCursorPos)(POINT* point);
    void (*setCursorPos)(int x, int y);
    void (*showCursor)(int visible);
    // Screen rectangle, or null to free the cursor.
    void (*clipCursor)(PlatformWindow* window, const RECT* rect);
    void (*getKeyboardState)(uint8_t keys[256]);
    int (*joystickCount)();
    void (*joystickName)(int index, char* name, int size);
    // The pads by slot (PAD_SLOTS of them, cleared by the caller, hats -1); hot-plugging is seen here.
    void (*readPads)(zb::PadReading* pads);
    void (*enableScreenSaver)(int enabled);
    // The name of the desktop that other processes share for the double-start lookup, or null when
    // windows of other processes cannot be seen (a desktop of this process alone).
    const char* (*desktopName)();
};

const WindowBackend* GetSdlWindowBackend();
const WindowBackend* GetWin32WindowBackend();
const WindowBackend* GetHeadlessWindowBackend();

// The back end in use, started on first need; null when it could not start.
const WindowBackend* ActiveWindowBackend();

// ---------------------------------------------------------------- shared code used across files
// Live windows of this process, oldest first.
int WindowCount();
PlatformWindow* WindowAt(int index);
bool IsLiveWindow(HWND window);
// Guards the list of live windows and the message queue (any thread may post); never held while a window
// procedure runs.
std::mutex& WindowDataLock();
bool IsLiveWindowLocked(HWND window);
// The window that has the keyboard focus, as the focus events left it.
PlatformWindow* FocusedWindow();
void SetFocusedWindow(PlatformWindow* window);
HCURSOR ClassCursorOf(HWND window);
// Sets the outer rectangle, works out the client rectangle from the styles, and sends WM_SIZE (with this size
// type) and WM_MOVE when the client area changed size or place.
void ApplyWindowRect(PlatformWindow* window, const RECT& windowRect, int sizeType);
// Thread that owns the windows and retrieves messages (0 before the first window).
uint32_t WindowThreadId();
// The desktop's current mode: a mode set by ChangeDisplaySettingsA, else the client size of a full-screen
// window at the desktop's depth, else the desktop's own mode. Posts WM_DISPLAYCHANGE when it changed.
void GetDisplayModeInForce(DEVMODEA* mode);
void RefreshDisplayModeInForce();
// Frees the window's timers / drops its queued messages.
void KillWindowTimers(HWND window);
void DropQueuedMessages(HWND window);
void ClearMessageQueue();
// Works out the full-screen state and tells the back end; called after every change of a window.
void WindowChanged(PlatformWindow* window);
// Frame thicknesses of the styles: client rectangle = window rectangle shrunk by these.
void GetFrameInsets(uint32_t style, uint32_t exStyle, RECT* insets);

// ---------------------------------------------------------------- events (back ends call these)
void WindowEventCloseBox(PlatformWindow* window);
void WindowEventFocus(PlatformWindow* window, int focused);
// virtualKey 0 is ignored; scanCode goes into bits 16-23 of lParam.
void WindowEventKey(PlatformWindow* window, int virtualKey, int scanCode, int down, int repeat, int altHeld);
void WindowEventMouseMove(PlatformWindow* window, int clientX, int clientY);
// button 0 left, 1 right, 2 middle.
void WindowEventMouseButton(PlatformWindow* window, int button, int down, int clientX, int clientY);
// The system moved the client area's top-left corner to this screen position.
void WindowEventMoved(PlatformWindow* window, int clientLeft, int clientTop);
// The user dragged the border until the client area had this size (WM_SIZING, then the resize).
void WindowEventResized(PlatformWindow* window, int clientWidth, int clientHeight);
void WindowEventMinimized(PlatformWindow* window);
void WindowEventMaximized(PlatformWindow* window);
void WindowEventRestored(PlatformWindow* window);
void WindowEventExposed(PlatformWindow* window);
// The desktop's own mode changed (another program, a monitor change).
void WindowEventDesktopChanged();
// A request from outside to end the program (a signal): WM_CLOSE to every window.
void WindowEventQuitRequest();

}  // namespace zb::win32
