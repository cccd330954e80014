// Window-manager services in the vocabulary of the library's window code:
// window classes and windows with Win32 style bits and frame arithmetic, one
// message queue per process with peek, translate, dispatch, post and quit,
// timers delivered through dispatch, painting, the cursor, the desktop and
// its display modes, the keyboard state by virtual-key code, joysticks, and
// presenting a 32-bit frame into a window's client area.
//
// Messages carry the Windows numeric codes, so a window procedure reads as it
// would on Windows. Geometry is kept here in screen coordinates (outer window
// rectangle and client rectangle); the frame around the client area follows
// fixed metrics, and a back end shows the client area where it says.
//
// Back ends (chosen once, at first use, by ZBLIB_WINDOW): "sdl" (default) is a
// real window through SDL2 on X11 or Wayland; "headless" keeps everything in
// memory for tests and machines without a display, with the injection calls
// at the end of this file standing for the user and the system.
//
// Windows belong to the thread that created the first one: messages are
// retrieved on that thread only; any thread may post.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::win32 {

// ---------------------------------------------------------------- handles and records
struct PlatformWindow;
using HWND = PlatformWindow*;
using HINSTANCE = void*;
using HICON = const void*;
using HCURSOR = const void*;
using HBRUSH = const void*;
using HGDIOBJ = const void*;
using HDC = PlatformWindow*;  // painting goes straight into the window's client area
using HACCEL = void*;
using HRGN = void*;
using HIMC = void*;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR

struct RECT {
    int32_t left, top, right, bottom;
};
struct POINT {
    int32_t x, y;
};

using WNDPROC = LRESULT (*)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
using TIMERPROC = void (*)(HWND window, uint32_t message, uintptr_t timerId, uint32_t time);

struct MSG {
    HWND hwnd;  // null for a thread message
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
    POINT pt;
};

struct WNDCLASSEXA {
    uint32_t cbSize;
    uint32_t style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;
    HICON hIconSm;
};

struct PAINTSTRUCT {
    HDC hdc;
    int fErase;
    RECT rcPaint;
};

// Display modes (the DEVMODEA fields the library uses).
struct DEVMODEA {
    uint32_t dmSize;
    uint32_t dmFields;
    uint32_t dmBitsPerPel;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFrequency;
};

struct JOYCAPSA {
    char szPname[32];
    uint32_t wNumAxes;
    uint32_t wNumButtons;
};

// ---------------------------------------------------------------- numeric codes
constexpr uint32_t WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_PAINT = 0x000F,
                   WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014, WM_SHOWWINDOW = 0x0018,
                   WM_ACTIVATEAPP = 0x001C, WM_SETCURSOR = 0x0020, WM_NCHITTEST = 0x0084, WM_KEYDOWN = 0x0100,
                   WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                   WM_SYSCHAR = 0x0106, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEMOVE = 0x0200,
                   WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                   WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A, WM_SIZING = 0x0214,
                   WM_MOVING = 0x0216, WM_IME_STARTCOMPOSITION = 0x010D, WM_IME_ENDCOMPOSITION = 0x010E,
                   WM_IME_COMPOSITION = 0x010F, WM_IME_SETCONTEXT = 0x0281, WM_IME_NOTIFY = 0x0282,
                   WM_DISPLAYCHANGE = 0x007E, WM_USER = 0x0400;

// WM_ACTIVATE low word; the high word is non-zero when the window is minimised.
constexpr int WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// WM_SIZE wParam.
constexpr int SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// WM_SIZING wParam: the edge or corner being dragged.
constexpr int WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6,
              WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;
// WM_SYSCOMMAND wParam.
constexpr WPARAM SC_SCREENSAVE = 0xF140, SC_MONITORPOWER = 0xF170;
// WM_NCHITTEST results.
constexpr LRESULT HTCLIENT = 1, HTMENU = 5;

// Window styles and extended styles.
constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_VISIBLE = 0x10000000, WS_MINIMIZE = 0x20000000,
                   WS_MAXIMIZE = 0x01000000, WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                   WS_SYSMENU = 0x00080000, WS_THICKFRAME = 0x00040000, WS_MINIMIZEBOX = 0x00020000,
                   WS_MAXIMIZEBOX = 0x00010000;
constexpr uint32_t WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020, WS_EX_TOOLWINDOW = 0x00000080,
                   WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200;
// Class styles.
constexpr uint32_t CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002;

// Frame metrics the arithmetic below uses (pixels).
constexpr int SM_CYCAPTION_PIXELS = 19, SM_CXBORDER_PIXELS = 1, SM_CXDLGFRAME_PIXELS = 3, SM_CXFRAME_PIXELS = 4,
              SM_CXEDGE_PIXELS = 2;

// GetWindowLongA / SetWindowLongA.
constexpr int GWL_WNDPROC = -4, GWL_STYLE = -16, GWL_EXSTYLE = -20;
// ShowWindow.
constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_MAXIMIZE = 3, SW_SHOW = 5, SW_MINIMIZE = 6,
              SW_RESTORE = 9;
// SetWindowPos.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
constexpr uint32_t SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                   SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040, SWP_HIDEWINDOW = 0x0080;
// PeekMessageA: the window filter (HWND)-1 asks for thread messages only.
inline HWND const HWND_THREAD_MESSAGES = reinterpret_cast<HWND>(-1);
constexpr uint32_t PM_NOREMOVE = 0x0000, PM_REMOVE = 0x0001;

// GetSystemMetrics.
constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1;
// GetDeviceCaps (of the desktop: pass a null device context).
constexpr int BITSPIXEL = 12, PLANES = 14;
// Stock objects and resources.
constexpr int WHITE_BRUSH = 0, BLACK_BRUSH = 4, NULL_BRUSH = 5;
constexpr uintptr_t IDI_APPLICATION = 32512, IDC_ARROW = 32512;
// SystemParametersInfoA.
constexpr uint32_t SPI_GETSCREENSAVEACTIVE = 0x0010, SPI_SETSCREENSAVEACTIVE = 0x0011,
                   SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000, SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
constexpr uint32_t SPIF_SENDCHANGE = 0x0002;
// ChangeDisplaySettingsA.
constexpr uint32_t DM_BITSPERPEL = 0x00040000, DM_PELSWIDTH = 0x00080000, DM_PELSHEIGHT = 0x00100000,
                   DM_DISPLAYFREQUENCY = 0x00400000;
constexpr uint32_t CDS_FULLSCREEN = 0x00000004;
constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0, DISP_CHANGE_FAILED = -1, DISP_CHANGE_BADMODE = -2;
constexpr uint32_t ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
// joyGetDevCapsA.
constexpr uint32_t JOYERR_NOERROR = 0, JOYERR_PARMS = 165, JOYERR_UNPLUGGED = 167;

// Virtual-key codes (the ones with names here; letters and digits are their ASCII codes).
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
              VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
              VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28,
              VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_NUMPAD0 = 0x60, VK_MULTIPLY = 0x6A, VK_ADD = 0x6B,
              VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F4 = 0x73, VK_F10 = 0x79,
              VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2,
              VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5, VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB,
              VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD, VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0,
              VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC, VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2;

// Key-message lParam: bit 29 is set while Alt is held, bit 30 when the key was already down, bit 31 on release.
constexpr LPARAM KEY_CONTEXT_ALT = LPARAM(1) << 29;

inline constexpr uint16_t LOWORD(uintptr_t value) { return static_cast<uint16_t>(value & 0xFFFF); }
inline constexpr uint16_t HIWORD(uintptr_t value) { return static_cast<uint16_t>((value >> 16) & 0xFFFF); }
inline constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
inline constexpr COLORREF RGB(int red, int green, int blue) {
    return static_cast<COLORREF>((red & 255) | ((green & 255) << 8) | ((blue & 255) << 16));
}

// ---------------------------------------------------------------- the back end
// "sdl" or "headless": the back end in use, chosen on first need from ZBLIB_WINDOW (default "sdl").
// Null when the named back end is unknown or could not start (its reason went to standard error).
const char* GetWindowBackendName();

// ---------------------------------------------------------------- classes and windows
HINSTANCE GetModuleHandleA(const char* moduleName);
HICON LoadIconA(HINSTANCE instance, uintptr_t resourceId);
HCURSOR LoadCursorA(HINSTANCE instance, uintptr_t resourceId);
HGDIOBJ GetStockObject(int object);

// The class atom, 0 when a class of that name exists already or the back end is missing.
uint16_t RegisterClassExA(const WNDCLASSEXA* windowClass);
// 0 while windows of the class still exist or when there is no such class.
int UnregisterClassA(const char* className, HINSTANCE instance);

// Top-level windows only (parent and menu must be null). Sends WM_CREATE, and WM_SIZE and WM_MOVE as
// Windows does; the window starts hidden unless the style has WS_VISIBLE. Null on failure.
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE instance, void* parameter);
// Sends WM_DESTROY, frees the window's timers; the handle is invalid afterwards.
int DestroyWindow(HWND window);
int IsWindow(HWND window);
// The first window of this class (and title, when not null), in this process or, on the same desktop,
// in another process of the same user. A window of another process is a handle that only IsWindow accepts.
HWND FindWindowA(const char* className, const char* windowName);

int ShowWindow(HWND window, int command);  // the previous visibility
int UpdateWindow(HWND window);             // sends WM_PAINT now when part of the client area is invalid
int InvalidateRect(HWND window, const RECT* rect, int erase);
int SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, uint32_t flags);
int MoveWindow(HWND window, int x, int y, int width, int height, int repaint);
int GetWindowRect(HWND window, RECT* rect);
int GetClientRect(HWND window, RECT* rect);  // (0, 0, width, height)
int ClientToScreen(HWND window, POINT* point);
// Grows the client rectangle by the frame the styles give.
int AdjustWindowRectEx(RECT* rect, uint32_t style, int menu, uint32_t exStyle);
intptr_t GetWindowLongA(HWND window, int index);
// A style set here takes effect on the frame at the next SetWindowPos, as on Windows.
intptr_t SetWindowLongA(HWND window, int index, intptr_t value);
int SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* text, int size);
int SetWindowRgn(HWND window, HRGN region, int redraw);

int BringWindowToTop(HWND window);
HWND SetActiveWindow(HWND window);
int SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId);
int AttachThreadInput(uint32_t attachThread, uint32_t toThread, int attach);
int IsIconic(HWND window);

// ---------------------------------------------------------------- messages
// filter: null for any message of this thread, HWND_THREAD_MESSAGES for thread messages, else one window.
// Posted messages first, then WM_PAINT for an invalid window, then WM_TIMER for a due timer. Also lets the
// back end turn what the system reported into messages. 0 when nothing matches or on another thread.
int PeekMessageA(MSG* message, HWND filter, uint32_t firstMessage, uint32_t lastMessage, uint32_t removeFlags);
// WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character posts WM_CHAR / WM_SYSCHAR.
int TranslateMessage(const MSG* message);
// A WM_TIMER carrying a TIMERPROC in lParam calls it instead of the window procedure.
LRESULT DispatchMessageA(const MSG* message);
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);
// A null window posts a thread message. Any thread may post. 0 when the window is not valid.
int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// WM_CLOSE destroys the window; WM_PAINT validates; WM_SETCURSOR sets the class cursor; WM_SYSCOMMAND
// SC_CLOSE becomes WM_CLOSE; everything else 0.
LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// A timer of the window with this id fires every `milliseconds` (at least 1) as WM_TIMER when the queue is
// otherwise empty; setting an existing id again restarts it. The id, or 0 on failure.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t milliseconds, TIMERPROC procedure);
int KillTimer(HWND window, uintptr_t id);

// ---------------------------------------------------------------- painting
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
int EndPaint(HWND window, const PAINTSTRUCT* paint);
HBRUSH CreateSolidBrush(COLORREF color);
int DeleteObject(HGDIOBJ object);
// Fills a rectangle of the client area (client coordinates). NULL_BRUSH fills nothing.
int FillRect(HDC context, const RECT* rect, HBRUSH brush);

// Copies an X8R8G8B8 frame into the window's client area: the source rectangle of the frame (null: all of it)
// is scaled to the destination rectangle of the client area (null: the whole client area). 0 or -1.
int PresentPixelsToWindow(HWND window, const void* pixels, int width, int height, int pitchBytes, const RECT* source,
                          const RECT* destination);
// Headless back end: the last presented client-area picture (X8R8G8B8, client width x height), for tests; null when
// none.
const uint32_t* GetPresentedPixels(HWND window, int* width, int* height);

// ---------------------------------------------------------------- cursor
int GetCursorPos(POINT* point);  // screen coordinates
int SetCursorPos(int x, int y);
// Adds 1 or -1 to the display count and returns it; the cursor shows while the count is >= 0.
int ShowCursor(int show);
// Null hides the cursor until a cursor is set again. The previous cursor.
HCURSOR SetCursor(HCURSOR cursor);
// Confines the cursor to a screen rectangle; null frees it.
int ClipCursor(const RECT* rect);

// ---------------------------------------------------------------- desktop and display modes
int GetSystemMetrics(int index);
// Of the desktop; the context is ignored.
int GetDeviceCaps(HDC context, int index);
// Mode number 0, 1, ... until it fails (0 returned); ENUM_CURRENT_SETTINGS for the mode in force. device: null.
int EnumDisplaySettingsA(const char* device, uint32_t modeNumber, DEVMODEA* mode);
// Null goes back to the desktop's own mode. A change posts WM_DISPLAYCHANGE (depth, width | height << 16) to
// every window. A mode not in the list: DISP_CHANGE_BADMODE.
int32_t ChangeDisplaySettingsA(const DEVMODEA* mode, uint32_t flags);
int SystemParametersInfoA(uint32_t action, uint32_t parameter, void* value, uint32_t winIni);

// ---------------------------------------------------------------- input method (none on this platform)
int WINNLSEnableIME(HWND window, int enable);
HIMC ImmGetContext(HWND window);
int ImmReleaseContext(HWND window, HIMC context);
// Bytes of the candidate list (0: none); copies it when buffer is not null.
uint32_t ImmGetCandidateListA(HIMC context, uint32_t index, void* buffer, uint32_t size);
int ImmGetOpenStatus(HIMC context);

// ---------------------------------------------------------------- keyboard and joysticks
// 256 bytes by virtual-key code: bit 7 set while the key is down (as of the last PeekMessageA).
int GetKeyboardState(uint8_t keys[256]);
uint32_t joyGetNumDevs();
uint32_t joyGetDevCapsA(uintptr_t joystickId, JOYCAPSA* caps, uint32_t size);

// ---------------------------------------------------------------- headless injection
// What a user or the system does to the headless desktop; the resulting messages are posted as the SDL back
// end posts them for the real events. Any thread may call these. Other back ends ignore them.
void HeadlessPressKey(int virtualKey);
void HeadlessReleaseKey(int virtualKey);
void HeadlessClickCloseBox(HWND window);
// Focus lost (0) or gained (1): WM_ACTIVATEAPP and WM_ACTIVATE.
void HeadlessSetFocus(HWND window, int focused);
// The user dragged the border until the client area had this size: WM_SIZING, then the resize.
void HeadlessResizeClientArea(HWND window, int width, int height);
void HeadlessClickMaximizeBox(HWND window);
void HeadlessMoveCursor(int x, int y);
// Another program changed the display mode: the desktop takes it and WM_DISPLAYCHANGE is posted.
void HeadlessChangeDisplayMode(int width, int height, int bitsPerPixel);
void HeadlessSetJoystickCount(int count);

}  // namespace zb::win32
