// The real Win32 window manager seen through plain types, so that the window
// back end, which speaks the library's own window vocabulary, never includes
// <windows.h> beside it. Everything here runs on the window thread.
#pragma once

#include <cstdint>

namespace zb::win32native {

struct NativeWindow;

// What the system reports, handed back with the owner pointer given at creation.
struct NativeEvents {
    void (*closeBox)(void* owner);
    void (*focus)(void* owner, int focused);
    void (*key)(void* owner, int virtualKey, int scanCode, int down, int repeat, int altHeld);
    void (*mouseMove)(void* owner, int x, int y);  // real client pixels
    void (*mouseButton)(void* owner, int button, int down, int x, int y);
    void (*moved)(void* owner, int clientLeft, int clientTop);
    void (*resized)(void* owner, int clientWidth, int clientHeight);
    void (*minimized)(void* owner);
    void (*maximized)(void* owner);
    void (*restored)(void* owner);
    void (*exposed)(void* owner);
    void (*desktopChanged)();
    void (*quitRequest)();
};

struct NativeGeometry {
    int left, top, width, height;  // the client area in screen pixels
    int captioned, resizable, topmost, fullScreen, visible, minimized;
};

struct NativeMode {
    int width, height, bitsPerPixel, frequency;
};

// Registers the window class; false when the system refuses.
bool StartWindows(const NativeEvents* events);
// A hidden window whose client area has the geometry's place and size; title in code page 932.
NativeWindow* CreateNativeWindow(void* owner, const char* title, const NativeGeometry& geometry);
void DestroyNativeWindow(NativeWindow* window);
void SetNativeTitle(NativeWindow* window, const char* title);
// Applies styles, place, size, full screen and visibility; the system's echoes of our own changes are not
// reported as the user's.
void ApplyNativeGeometry(NativeWindow* window, const NativeGeometry& geometry);
void RaiseNativeWindow(NativeWindow* window);
// Dispatches what the system queued for this thread's windows.
void PumpNativeMessages();
// The system's HWND of the window, for services that draw into it themselves (Direct3D).
void* NativeWindowHandle(NativeWindow* window);
// Real size of the client area in pixels.
void NativeClientSize(NativeWindow* window, int* width, int* height);
// Draws XRGB pixels (top row first, pitch in bytes) from the source rectangle into the destination one, both
// in pixels of their own; false on failure.
bool PresentNativePixels(NativeWindow* window, const void* pixels, int width, int height, int pitchBytes,
                         int sourceLeft, int sourceTop, int sourceWidth, int sourceHeight, int left, int top,
                         int destinationWidth, int destinationHeight);
void FillNativeRect(NativeWindow* window, int left, int top, int width, int height, uint32_t xrgb);

bool NativeDesktopMode(NativeMode* mode);
bool NativeDisplayMode(int index, NativeMode* mode);
void NativeCursorPosition(int* x, int* y);
void SetNativeCursorPosition(int x, int y);
void ShowNativeCursor(int visible);
// Screen rectangle, or width 0 to free the cursor.
void ClipNativeCursor(int left, int top, int width, int height);
// 0x80 for each virtual key held, bit 0 for toggles, as the system keeps them.
void NativeKeyboardState(uint8_t keys[256]);
void EnableNativeScreenSaver(int enabled);

}  // namespace zb::win32native
