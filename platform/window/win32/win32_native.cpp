// The Win32 window manager behind win32_native.h: one window class, a window
// per library window, its messages turned into the owner's events.
#include "platform/window/win32/win32_native.h"

#include <windows.h>

#include <new>
#include <string>

namespace zb::win32native {

// Wraps top-level Win32 windows: it creates and reshapes them, hands their messages to one shared
// table of event callbacks, and draws 32-bit pixels or solid fills into them with GDI. The table
// must be set by StartWindows before windows are made. Each window carries a pointer to its
// NativeWindow in its user data, which is how the window procedure finds the owner to report to.
// PumpNativeMessages takes queued messages and dispatches them to that procedure. The applying
// flag mutes move and size reports while the code itself changes the window.
struct NativeWindow {
    HWND handle;
    void* owner;
    NativeGeometry geometry;  // as last applied
    int applying;             // inside our own SetWindowPos / ShowWindow: their echoes are not the user's
};

namespace {
const wchar_t kClassName[] = L"zblib-window";
// Kept as a pointer, not copied, so the table must outlive the windows that report through it.
const NativeEvents* g_events = nullptr;
int g_cursorShown = 1;

std::wstring Wide(const char* text) {
    // The count includes the terminating null, which the last resize cuts off again: "abc" gives 4
    // and ends as length 3.
    int count = MultiByteToWideChar(932, 0, text, -1, nullptr, 0);
    if (count <= 0) return L"";
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(932, 0, text, -1, wide.data(), count);
    wide.resize(static_cast<size_t>(count - 1));
    return wide;
}

DWORD StyleOf(const NativeGeometry& geometry) {
    if (geometry.fullScreen || !geometry.captioned) return WS_POPUP;
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (geometry.resizable) style |= WS_THICKFRAME | WS_MAXIMIZEBOX;
    return style;
}

// Geometry describes the client area, while Win32 places the whole frame. A 640x480 client at
// 100,100 starts as 100,100,740,580 and grows outward by the borders and caption; WS_POPUP adds
// nothing.
RECT OuterRect(const NativeGeometry& geometry, DWORD style) {
    RECT rect = {geometry.left, geometry.top, geometry.left + geometry.width, geometry.top + geometry.height};
    AdjustWindowRectEx(&rect, style, FALSE, 0);
    return rect;
}

NativeWindow* WindowOf(HWND handle) {
    return reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

void ReportClientPlace(NativeWindow* window) {
    POINT origin = {0, 0};
    ClientToScreen(window->handle, &origin);
    g_events->moved(window->owner, origin.x, origin.y);
}

LRESULT CALLBACK WindowProcedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    // The pointer passed to CreateWindowExW is stored at this early message. Messages that come
    // before it find null user data and take the default path below.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    NativeWindow* window = WindowOf(handle);
    if (!window || !g_events) return DefWindowProcW(handle, message, wParam, lParam);
    void* owner = window->owner;
    switch (message) {
        // Returning 0 keeps DefWindowProcW from destroying the window; the owner decides what
        // closing means.
        case WM_CLOSE: g_events->closeBox(owner); return 0;
        case WM_ACTIVATE: g_events->focus(owner, LOWORD(wParam) != WA_INACTIVE); return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: {
            int down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
            // Bit 30 tells that the key was down before this message. It is also set on releases,
            // hence the test of down first.
            int repeat = down && (lParam & (1 << 30)) != 0;
            int alt = (lParam & (1 << 29)) != 0;
            // Bits 16 to 23 hold the scan code. The extended-key bit 24 is cut off, so left and
            // right Ctrl give the same scan code.
            g_events->key(owner, static_cast<int>(wParam), static_cast<int>((lParam >> 16) & 0xFF), down, repeat, alt);
            // The system's own meaning of F10 and Alt (the menu loop) would stall the program's frames.
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) break;
            return 0;
        }
        case WM_SYSCHAR: return 0;  // no beep for Alt+Enter and friends
        case WM_MOUSEMOVE:
            // The casts to short keep the sign: 0xFFFB becomes -5, not 65531.
            g_events->mouseMove(owner, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP: {
            // Relies on the numeric order of the messages, left, right, middle: WM_RBUTTONDOWN
            // (0x0204) lies above WM_LBUTTONUP (0x0202) and below WM_RBUTTONUP (0x0205), so it
            // gives 1.
            int button = message <= WM_LBUTTONUP ? 0 : message <= WM_RBUTTONUP ? 1 : 2;
            int down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
            g_events->mouseButton(owner, button, down, static_cast<short>(LOWORD(lParam)),
                                  static_cast<short>(HIWORD(lParam)));
            return 0;
        }
        case WM_MOVE:
            // A minimized window is parked far off screen and a maximized one fills the monitor,
            // so neither position is reported as the window's place.
            if (!window->applying && !IsIconic(handle) && !IsZoomed(handle)) ReportClientPlace(window);
            return 0;
        case WM_SIZE:
            if (window->applying) return 0;
            if (wParam == SIZE_MINIMIZED) {
                g_events->minimized(owner);
            } else if (wParam == SIZE_MAXIMIZED) {
                g_events->maximized(owner);
            } else {
                // Since window->geometry holds what was last applied, restored is sent only if
                // that geometry was minimized, and it comes before resized.
                if (window->geometry.minimized || IsZoomed(handle) == FALSE) {
                    if (window->geometry.minimized) g_events->restored(owner);
                }
                g_events->resized(owner, LOWORD(lParam), HIWORD(lParam));
            }
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // The empty BeginPaint and EndPaint pair validates the update region; without it the
            // system would keep producing WM_PAINT.
            BeginPaint(handle, &paint);
            EndPaint(handle, &paint);
            g_events->exposed(owner);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // the frame covers the whole client area
        case WM_DISPLAYCHANGE: g_events->desktopChanged(); return 0;
        default: break;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}
}  // namespace

bool StartWindows(const NativeEvents* events) {
    g_events = events;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    windowClass.lpszClassName = kClassName;
    // A class that is already registered counts as success, so a repeated call can still replace
    // the event table.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

NativeWindow* CreateNativeWindow(void* owner, const char* title, const NativeGeometry& geometry) {
    // Applying starts at 1 because CreateWindowExW sends move and size messages before it returns,
    // when handle is still null.
    auto* window = new (std::nothrow) NativeWindow{nullptr, owner, geometry, 1};
    if (!window) return nullptr;
    DWORD style = StyleOf(geometry);
    RECT outer = OuterRect(geometry, style);
    window->handle = CreateWindowExW(geometry.topmost ? WS_EX_TOPMOST : 0, kClassName, Wide(title).c_str(), style,
                                     outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), window);
    window->applying = 0;
    if (!window->handle) {
        delete window;
        return nullptr;
    }
    // The style has no WS_VISIBLE, so the window starts hidden whatever the geometry asks.
    // Recording that makes the first ApplyNativeGeometry with visible set call ShowWindow.
    window->geometry.visible = 0;
    return window;
}

void DestroyNativeWindow(NativeWindow* window) {
    if (!window) return;
    // Cleared first, so messages sent during DestroyWindow go to the default handler and the owner
    // gets no events from a dying window.
    SetWindowLongPtrW(window->handle, GWLP_USERDATA, 0);
    DestroyWindow(window->handle);
    delete window;
}

void SetNativeTitle(NativeWindow* window, const char* title) { SetWindowTextW(window->handle, Wide(title).c_str()); }

void ApplyNativeGeometry(NativeWindow* window, const NativeGeometry& geometry) {
    window->applying = 1;
    DWORD style = StyleOf(geometry);
    DWORD oldStyle = static_cast<DWORD>(GetWindowLongPtrW(window->handle, GWL_STYLE));
    // StyleOf never yields these state bits. They are carried over so that a style change doesn't
    // alter the shown, minimized or maximized state by itself.
    DWORD keep = oldStyle & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    if ((oldStyle & ~keep) != style) SetWindowLongPtrW(window->handle, GWL_STYLE, style | keep);
    RECT outer = OuterRect(geometry, style);
    HWND order = geometry.topmost || geometry.fullScreen ? HWND_TOPMOST : HWND_NOTOPMOST;
    // SWP_FRAMECHANGED makes the system recompute the frame after the style change. Placement is
    // skipped when the window is to be minimized.
    if (!geometry.minimized)
        SetWindowPos(window->handle, order, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // Compared with the previously applied geometry, which is why that is overwritten only
    // afterwards. Hidden wins over minimized, and leaving the minimized state uses SW_SHOWNORMAL.
    if (geometry.visible != window->geometry.visible || geometry.minimized != window->geometry.minimized) {
        int command = !geometry.visible ? SW_HIDE : geometry.minimized ? SW_MINIMIZE : SW_SHOWNORMAL;
        ShowWindow(window->handle, command);
    }
    window->geometry = geometry;
    window->applying = 0;
}

void RaiseNativeWindow(NativeWindow* window) {
    if (window->geometry.visible) SetForegroundWindow(window->handle);
}

void PumpNativeMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        // WM_QUIT becomes an event and doesn't end the loop; the rest of the queue is still
        // emptied.
        if (message.message == WM_QUIT) {
            g_events->quitRequest();
            continue;
        }
        DispatchMessageW(&message);
    }
}

void* NativeWindowHandle(NativeWindow* window) { return window ? window->handle : nullptr; }

void NativeClientSize(NativeWindow* window, int* width, int* height) {
    RECT client;
    GetClientRect(window->handle, &client);
    *width = client.right - client.left;
    *height = client.bottom - client.top;
}

bool PresentNativePixels(NativeWindow* window, const void* pixels, int width, int height, int pitchBytes,
                         int sourceLeft, int sourceTop, int sourceWidth, int sourceHeight, int left, int top,
                         int destinationWidth, int destinationHeight) {
    // The DIB is exactly the source's rows, so its vertical origin means the same whichever way GDI counts
    // rows of a top-down DIB; the source's columns are picked by xSrc.
    (void)width;
    // The row range must lie inside the source, since the row pointer below is computed from it.
    // Nothing is drawn otherwise.
    if (sourceTop < 0 || sourceHeight <= 0 || sourceTop + sourceHeight > height) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    // The width comes from the pitch so that padded rows keep their stride: 2560 bytes make 640
    // pixels. The negative height marks the rows as top-down.
    info.bmiHeader.biWidth = pitchBytes / 4;
    info.bmiHeader.biHeight = -sourceHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    const auto* rows = static_cast<const uint8_t*>(pixels) + static_cast<size_t>(sourceTop) * pitchBytes;
    HDC context = GetDC(window->handle);
    if (!context) return false;
    // Shrinking drops pixels instead of combining their colors.
    SetStretchBltMode(context, COLORONCOLOR);
    int lines = StretchDIBits(context, left, top, destinationWidth, destinationHeight, sourceLeft, 0, sourceWidth,
                              sourceHeight, rows, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window->handle, context);
    return lines != 0;
}

void FillNativeRect(NativeWindow* window, int left, int top, int width, int height, uint32_t xrgb) {
    HDC context = GetDC(window->handle);
    if (!context) return;
    // COLORREF holds red in the low byte, so the channels are taken apart and reordered:
    // 0x00FF8000 becomes RGB(255, 128, 0).
    HBRUSH brush = CreateSolidBrush(RGB((xrgb >> 16) & 255, (xrgb >> 8) & 255, xrgb & 255));
    RECT area = {left, top, left + width, top + height};
    FillRect(context, &area, brush);
    DeleteObject(brush);
    ReleaseDC(window->handle, context);
}

namespace {
bool ModeOf(DWORD index, NativeMode* mode) {
    DEVMODEW settings{};
    settings.dmSize = sizeof(settings);
    if (!EnumDisplaySettingsW(nullptr, index, &settings)) return false;
    *mode = {static_cast<int>(settings.dmPelsWidth), static_cast<int>(settings.dmPelsHeight),
             static_cast<int>(settings.dmBitsPerPel), static_cast<int>(settings.dmDisplayFrequency)};
    return true;
}
}  // namespace

bool NativeDesktopMode(NativeMode* mode) { return ModeOf(ENUM_CURRENT_SETTINGS, mode); }
// Negative indexes are refused because, cast to DWORD, -1 would equal ENUM_CURRENT_SETTINGS and
// return the current mode. An index past the last mode gives false, which ends a count up from 0.
bool NativeDisplayMode(int index, NativeMode* mode) { return index >= 0 && ModeOf(static_cast<DWORD>(index), mode); }

void NativeCursorPosition(int* x, int* y) {
    POINT point = {0, 0};
    GetCursorPos(&point);
    *x = point.x;
    *y = point.y;
}

void SetNativeCursorPosition(int x, int y) { SetCursorPos(x, y); }

void ShowNativeCursor(int visible) {
    // The system counts shows and hides; the library asks for a state.
    if (!!visible == !!g_cursorShown) return;
    g_cursorShown = visible;
    ShowCursor(visible ? TRUE : FALSE);
}

void ClipNativeCursor(int left, int top, int width, int height) {
    // A width of zero or less frees the cursor; otherwise the area is in screen coordinates.
    if (width <= 0) {
        ClipCursor(nullptr);
        return;
    }
    RECT area = {left, top, left + width, top + height};
    ClipCursor(&area);
}

// Bit 0x80 means down and 0x01 toggled, as with Caps Lock. The state follows the messages this
// thread has taken from its queue, so it advances with pumping. If the query fails, keys is left
// untouched.
void NativeKeyboardState(uint8_t keys[256]) {
    BYTE state[256];
    if (!GetKeyboardState(state)) return;
    for (int i = 0; i < 256; ++i) keys[i] = state[i] & 0x81;
}

void EnableNativeScreenSaver(int enabled) {
    // ES_CONTINUOUS holds the request until the next such call from the same thread; alone, it
    // clears the earlier request.
    SetThreadExecutionState(enabled ? ES_CONTINUOUS : ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
}

}  // namespace zb::win32native
