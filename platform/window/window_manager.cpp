// Window classes and windows: creation and destruction, styles and window
// long values, the outer and client rectangles with the frame arithmetic,
// show / position / move, focus and foreground, and the lookup by class name
// (this process first, then the other processes on the same desktop through
// the live-window registry). Also picks the back end on first need.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/backend/backend_choice.h"
#include "platform/os/append_or_fail.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_registry.h"

namespace zb::win32 {

// Keeps the lists of classes and windows and carries changes of a window record to its procedure
// and the back end. An outer rectangle goes into ApplyWindowRect, which derives the client
// rectangle from the styles and sends WM_SIZE and WM_MOVE; WindowChanged then works out the
// full-screen state, updates the back end and refreshes the display mode. Sent messages run
// program code that may destroy the window, so the create, show and position paths test
// IsLiveWindow again before they go on. The window lock covers list changes and liveness tests and
// is released before a message is sent. Each class counts its windows, which guards its removal
// and times its registry entry.
struct WindowClassRecord {
    char name[256];
    uint32_t style;
    WNDPROC procedure;
    HICON icon;
    HCURSOR cursor;
    HBRUSH background;
    int windowCount;
    int registryHandle;  // held while the class has windows, -1 otherwise
};

namespace {
// Holds a getter rather than a started back end, so an entry can be listed without being started;
// StartBackendEntry does that when the choice is made.
struct BackendEntry {
    const char* name;
    const WindowBackend* (*get)();
};
// The first is the default: the system's own windows where the library runs on Windows, else SDL's.
const BackendEntry kBackends[] = {
#if defined(_WIN32)
    {"win32", GetWin32WindowBackend},
#else
    {"sdl", GetSdlWindowBackend},
#endif
    {"headless", GetHeadlessWindowBackend}};

// One attempt per process: after a failure g_backend stays null and later calls do not try again.
std::once_flag g_backendOnce;
const WindowBackend* g_backend = nullptr;

std::mutex g_windowLock;  // the list of live windows and the message queue
// Owns the records: CreateWindowExA allocates and appends them, DestroyWindow removes and deletes
// them.
std::vector<PlatformWindow*> g_windows;
std::vector<WindowClassRecord*> g_classes;
// Set again whenever a window is created while the list is empty, so a later set of windows may
// belong to another thread.
uint32_t g_windowThread = 0;
PlatformWindow* g_focusWindow = nullptr;
// One record shared by all matches in other processes. It is never listed in g_windows, so calls
// that test IsLiveWindow refuse it; IsWindow accepts it by its address.
PlatformWindow g_foreignWindow = [] {
    PlatformWindow window{};
    window.magic = WINDOW_MAGIC;
    window.foreign = 1;
    return window;
}();
// Only the addresses of these tokens matter: they serve as non-null handles.
int g_instanceToken = 0;
int g_iconToken = 0;
int g_arrowCursorToken = 0;

// Why no back end started; said on standard error only once a program asks for a window, so that a
// program that wants none (the windowless mode) starts without a word.
char g_backendFailure[512];
bool g_backendFailureShown = false;

// Turns the back end's 0 for success into the true that the chooser expects.
bool StartBackendEntry(void*, int index, char* reason, size_t reasonSize) {
    return kBackends[index].get()->start(reason, reasonSize) == 0;
}

void StartBackend() {
    BackendChoice choice = ChooseBackend({"window", "ZBLIB_WINDOW", nullptr}, kBackends, StartBackendEntry, nullptr);
    // A negative index means that no entry started. The reason is copied because the choice is
    // gone when this function returns.
    if (choice.index >= 0)
        g_backend = kBackends[choice.index].get();
    else
        snprintf(g_backendFailure, sizeof(g_backendFailure), "%s", choice.reason);
}

// The back end for a window the program asks for; null (and the reason on standard error, once) when none.
const WindowBackend* BackendForWindows() {
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend && !g_backendFailureShown) {
        g_backendFailureShown = true;
        fprintf(stderr, "zblib: %s\n", g_backendFailure[0] ? g_backendFailure : "no window back end");
    }
    return backend;
}

WindowClassRecord* FindClass(const char* name) {
    // strcasecmp cannot take null, and CreateWindowExA passes the caller's class name on
    // unchecked.
    if (!name) return nullptr;
    for (WindowClassRecord* record : g_classes)
        if (strcasecmp(record->name, name) == 0) return record;
    return nullptr;
}

void ShrinkByFrame(const RECT& windowRect, uint32_t style, uint32_t exStyle, RECT* client) {
    RECT insets;
    GetFrameInsets(style, exStyle, &insets);
    client->left = windowRect.left + insets.left;
    client->top = windowRect.top + insets.top;
    // A window smaller than its frame gets an empty client area instead of an inverted one. With
    // insets of 4 and a window from 0 to 5, the left edge is 4 and the right is max(4, 1) = 4.
    client->right = std::max(client->left, windowRect.right - insets.right);
    client->bottom = std::max(client->top, windowRect.bottom - insets.bottom);
}

// The bit may also be a mask of several styles, as when ShowWindow clears the minimised and
// maximised bits together.
void SetStyleBit(PlatformWindow* window, uint32_t bit, bool on) {
    if (on)
        window->style |= bit;
    else
        window->style &= ~bit;
}
}  // namespace

// ---------------------------------------------------------------- shared with the other files
const WindowBackend* ActiveWindowBackend() {
    // Threads that arrive during the start wait until it has finished, so they read the final
    // value of g_backend.
    std::call_once(g_backendOnce, StartBackend);
    return g_backend;
}

const char* GetWindowBackendName() {
    const WindowBackend* backend = ActiveWindowBackend();
    return backend ? backend->name : nullptr;
}

std::mutex& WindowDataLock() { return g_windowLock; }

int WindowCount() { return static_cast<int>(g_windows.size()); }
PlatformWindow* WindowAt(int index) { return g_windows[static_cast<size_t>(index)]; }

// The caller must hold the window lock; IsLiveWindow would lock the same non-recursive mutex a
// second time. The handle is only compared, not followed, so a pointer to a deleted window can be
// tested.
bool IsLiveWindowLocked(HWND window) {
    return window && std::find(g_windows.begin(), g_windows.end(), window) != g_windows.end();
}

bool IsLiveWindow(HWND window) {
    std::lock_guard<std::mutex> hold(g_windowLock);
    return IsLiveWindowLocked(window);
}

uint32_t WindowThreadId() { return g_windowThread; }
PlatformWindow* FocusedWindow() { return g_focusWindow; }
void SetFocusedWindow(PlatformWindow* window) { g_focusWindow = window; }

void GetFrameInsets(uint32_t style, uint32_t exStyle, RECT* insets) {
    // The frame styles do not add up: the first match in this order sets the edge, and only the
    // client edge is added on top.
    int edge = 0;
    if (style & WS_THICKFRAME)
        edge = SM_CXFRAME_PIXELS;
    else if (style & WS_DLGFRAME)
        edge = SM_CXDLGFRAME_PIXELS;
    else if (style & WS_BORDER)
        edge = SM_CXBORDER_PIXELS;
    if (exStyle & WS_EX_CLIENTEDGE) edge += SM_CXEDGE_PIXELS;
    insets->left = insets->right = insets->bottom = edge;
    // WS_CAPTION is made of two bits, WS_BORDER and WS_DLGFRAME, so both must be present. A plain
    // border alone gets no caption height.
    insets->top = edge + ((style & WS_CAPTION) == WS_CAPTION ? SM_CYCAPTION_PIXELS : 0);
}

void WindowChanged(PlatformWindow* window) {
    // Every condition must hold, and the size plays no part. A caption bit, a missing topmost
    // style or an origin other than (0, 0) makes it an ordinary window.
    window->fullScreen = (window->style & WS_VISIBLE) && (window->style & WS_POPUP) &&
                         !(window->style & (WS_CAPTION | WS_THICKFRAME)) && (window->exStyle & WS_EX_TOPMOST) &&
                         window->windowRect.left == 0 && window->windowRect.top == 0 && !window->minimized;
    if (g_backend) g_backend->updateWindow(window);
    // Comes after the full-screen state is worked out, because the mode in force can follow the
    // client size of a full-screen window.
    RefreshDisplayModeInForce();
}

void ApplyWindowRect(PlatformWindow* window, const RECT& windowRect, int sizeType) {
    // A copy, since the client rectangle is overwritten below and the old one decides which
    // messages are due.
    RECT oldClient = window->clientRect;
    window->windowRect = windowRect;
    ShrinkByFrame(windowRect, window->style, window->exStyle, &window->clientRect);
    const RECT& client = window->clientRect;
    int width = client.right - client.left;
    int height = client.bottom - client.top;
    bool sized = width != oldClient.right - oldClient.left || height != oldClient.bottom - oldClient.top;
    bool moved = client.left != oldClient.left || client.top != oldClient.top;
    // Only a changed size invalidates the whole client area and sends WM_SIZE; a pure move keeps
    // what is drawn.
    if (sized) {
        window->invalid = 1;
        window->invalidRect = {0, 0, width, height};
        SendMessageA(window, WM_SIZE, static_cast<WPARAM>(sizeType), MAKELPARAM(width, height));
    }
    // The WM_SIZE handler may have destroyed the window or moved it again, hence the liveness test
    // and the fresh read of the client rectangle.
    if (moved && IsLiveWindow(window))
        SendMessageA(window, WM_MOVE, 0, MAKELPARAM(window->clientRect.left, window->clientRect.top));
}

// ---------------------------------------------------------------- resources
HINSTANCE GetModuleHandleA(const char*) { return &g_instanceToken; }
HICON LoadIconA(HINSTANCE, uintptr_t) { return &g_iconToken; }
HCURSOR LoadCursorA(HINSTANCE, uintptr_t) { return &g_arrowCursorToken; }

// ---------------------------------------------------------------- classes
uint16_t RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName || !windowClass->lpfnWndProc)
        return 0;
    // A class needs a working back end, so a program without one already fails here. Names that
    // differ only in case count as duplicates.
    if (!BackendForWindows() || FindClass(windowClass->lpszClassName)) return 0;
    auto* record = new (std::nothrow) WindowClassRecord{};
    if (!record) return 0;
    snprintf(record->name, sizeof(record->name), "%s", windowClass->lpszClassName);
    record->style = windowClass->style;
    record->procedure = windowClass->lpfnWndProc;
    record->icon = windowClass->hIcon;
    record->cursor = windowClass->hCursor;
    record->background = windowClass->hbrBackground;
    // Zero is a valid registry handle, so -1 has to mark that none is held.
    record->registryHandle = -1;
    if (!AppendOrFail(g_classes, record)) {
        delete record;
        return 0;
    }
    // The list already contains the new class, so the first one gets 0xC001 and success is never
    // reported as 0.
    return static_cast<uint16_t>(0xC000 + g_classes.size());
}

int UnregisterClassA(const char* className, HINSTANCE) {
    WindowClassRecord* record = FindClass(className);
    // Windows point at their class record, so it must outlive the last of them.
    if (!record || record->windowCount > 0) return 0;
    g_classes.erase(std::find(g_classes.begin(), g_classes.end(), record));
    delete record;
    return 1;
}

HCURSOR ClassCursorOf(HWND window) {
    // The shared record for foreign windows has no class, so it yields null.
    return window && !window->foreign && window->windowClass ? window->windowClass->cursor : nullptr;
}

// ---------------------------------------------------------------- windows
HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* windowName, uint32_t style, int x, int y,
                     int width, int height, HWND parent, void* menu, HINSTANCE, void* parameter) {
    const WindowBackend* backend = BackendForWindows();
    WindowClassRecord* record = FindClass(className);
    // Windows with a parent or a menu are not created; the caller gets null.
    if (!backend || !record || parent || menu) return nullptr;

    auto* window = new (std::nothrow) PlatformWindow{};
    if (!window) return nullptr;
    window->magic = WINDOW_MAGIC;
    window->windowClass = record;
    window->procedure = record->procedure;
    // The minimised and maximised bits mirror the record's own fields, which start at 0;
    // ShowWindow sets both together.
    window->style = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
    window->exStyle = exStyle;
    snprintf(window->title, sizeof(window->title), "%s", windowName ? windowName : "");
    window->windowRect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // The geometry is complete before the back end is called, so it can create its side from the
    // record.
    ShrinkByFrame(window->windowRect, window->style, window->exStyle, &window->clientRect);
    window->invalid = 1;
    window->invalidRect = {0, 0, window->clientRect.right - window->clientRect.left,
                           window->clientRect.bottom - window->clientRect.top};

    bool firstWindow = g_windows.empty();
    if (firstWindow) {
        // A new set of windows starts with an empty queue: what is left there (the WM_QUIT of the windows
        // that went before) belongs to them.
        g_windowThread = OsGetCurrentThreadId();
        ClearMessageQueue();
    }
    // Done before the window is listed or counted, so on failure there is only the record to
    // delete.
    if (backend->createWindow(window) != 0) {
        delete window;
        return nullptr;
    }
    bool listed;
    {
        // Other threads may be searching the list while they post messages.
        std::lock_guard<std::mutex> hold(g_windowLock);
        listed = AppendOrFail(g_windows, window);
    }
    if (!listed) {
        backend->destroyWindow(window);
        delete window;
        return nullptr;
    }
    // Counted before WM_CREATE, because DestroyWindow lowers the count and may run from inside
    // that message.
    record->windowCount += 1;
    // The first window of a class makes it visible to other processes; further windows share that
    // entry.
    if (record->windowCount == 1 && backend->desktopName()) {
        record->registryHandle = HoldLiveWindowClass(backend->desktopName(), record->name);
    }

    // The caller's parameter is itself the lParam here. On -1 the window is already listed and
    // counted, so it goes through the full DestroyWindow, which returns 0 if the procedure has
    // destroyed it already.
    if (SendMessageA(window, WM_CREATE, 0, reinterpret_cast<LPARAM>(parameter)) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (!IsLiveWindow(window)) return nullptr;
    const RECT& client = window->clientRect;
    // Sent by hand, because creation sets the rectangles without ApplyWindowRect and the program
    // still needs its first size and position.
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right - client.left, client.bottom - client.top));
    if (!IsLiveWindow(window)) return nullptr;
    SendMessageA(window, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    if (!IsLiveWindow(window)) return nullptr;
    // Left until the procedure has seen its first messages, so the back end gets the styles and
    // rectangle as the handlers left them.
    WindowChanged(window);
    return window;
}

int DestroyWindow(HWND window) {
    // The flag stops a WM_DESTROY handler that calls DestroyWindow again from tearing the window
    // down twice.
    if (!IsLiveWindow(window) || window->destroying) return 0;
    window->destroying = 1;
    // The window is still listed here, so the handler can go on using its handle.
    SendMessageA(window, WM_DESTROY, 0, 0);
    KillWindowTimers(window);
    {
        std::lock_guard<std::mutex> hold(g_windowLock);
        // Taken off the list before its messages are dropped, so that liveness tests already fail
        // during the rest of the teardown.
        g_windows.erase(std::find(g_windows.begin(), g_windows.end(), window));
    }
    DropQueuedMessages(window);
    if (g_focusWindow == window) g_focusWindow = nullptr;
    if (g_backend) g_backend->destroyWindow(window);
    WindowClassRecord* record = window->windowClass;
    record->windowCount -= 1;
    // The last window of the class gives up the registry entry; the next one created takes a new
    // one.
    if (record->windowCount == 0 && record->registryHandle >= 0) {
        ReleaseLiveWindowClass(record->registryHandle);
        record->registryHandle = -1;
    }
    window->magic = 0;
    delete window;
    // The mode in force may have come from this window's client size. The record is deleted by
    // now, so nothing may read it here.
    RefreshDisplayModeInForce();
    return 1;
}

int IsWindow(HWND window) { return window == &g_foreignWindow || IsLiveWindow(window); }

HWND FindWindowA(const char* className, const char* windowName) {
    if (!className) return nullptr;
    // Windows of this process win, the oldest first. The class name ignores case, while a given
    // title must match exactly.
    for (PlatformWindow* window : g_windows) {
        if (strcasecmp(window->windowClass->name, className) != 0) continue;
        if (windowName && strcmp(window->title, windowName) != 0) continue;
        return window;
    }
    const WindowBackend* backend = ActiveWindowBackend();
    // In other processes the lookup goes by class name alone; the title is not passed on.
    if (backend && backend->desktopName() && IsWindowClassLiveElsewhere(backend->desktopName(), className))
        return &g_foreignWindow;
    return nullptr;
}

int ShowWindow(HWND window, int command) {
    if (!IsLiveWindow(window)) return 0;
    int wasVisible = (window->style & WS_VISIBLE) != 0;
    switch (command) {
        case SW_HIDE: SetStyleBit(window, WS_VISIBLE, false); break;
        case SW_MINIMIZE:
        // Minimising leaves both rectangles as they are, so a later restore still knows the size.
        // WM_SIZE carries a size of 0 by 0.
        case SW_SHOWMINIMIZED:
            SetStyleBit(window, WS_VISIBLE, true);
            if (!window->minimized) {
                window->minimized = 1;
                SetStyleBit(window, WS_MINIMIZE, true);
                SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, 0);
            }
            break;
        case SW_MAXIMIZE: {
            SetStyleBit(window, WS_VISIBLE, true);
            // A second maximise must stop here, or restoreRect would be overwritten with the
            // maximised rectangle.
            if (window->maximized) break;
            window->minimized = 0;
            SetStyleBit(window, WS_MINIMIZE, false);
            window->maximized = 1;
            SetStyleBit(window, WS_MAXIMIZE, true);
            window->restoreRect = window->windowRect;
            // The frame's edges lie beyond the display; the caption stays on it.
            DEVMODEA mode;
            GetDisplayModeInForce(&mode);
            RECT insets;
            GetFrameInsets(window->style, window->exStyle, &insets);
            // insets.left is used for the top as well, because insets.top includes the caption.
            // With edges of 4 on a 1024 by 768 display the window spans -4, -4 to 1028, 772, so
            // the client area is 1024 wide and ends at 768.
            RECT maximizedRect = {-insets.left, -insets.left, static_cast<int32_t>(mode.dmPelsWidth) + insets.right,
                                  static_cast<int32_t>(mode.dmPelsHeight) + insets.bottom};
            ApplyWindowRect(window, maximizedRect, SIZE_MAXIMIZED);
            break;
        }
        default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE
            SetStyleBit(window, WS_VISIBLE, true);
            // SW_SHOW only makes the window visible; a minimised or maximised window keeps that
            // state.
            if ((command == SW_RESTORE || command == SW_SHOWNORMAL) && (window->minimized || window->maximized)) {
                bool wasMaximized = window->maximized;
                window->minimized = window->maximized = 0;
                SetStyleBit(window, WS_MINIMIZE | WS_MAXIMIZE, false);
                const RECT& client = window->clientRect;
                // After a plain minimise the rectangles have not changed, so ApplyWindowRect would
                // find nothing to report and WM_SIZE is sent directly.
                if (wasMaximized)
                    ApplyWindowRect(window, window->restoreRect, SIZE_RESTORED);
                else
                    SendMessageA(window, WM_SIZE, SIZE_RESTORED,
                                 MAKELPARAM(client.right - client.left, client.bottom - client.top));
            }
            break;
    }
    // The messages sent above may have destroyed the window; the result was saved in a local
    // variable beforehand.
    if (!IsLiveWindow(window)) return wasVisible;
    // A window that was hidden has nothing on screen yet, so its whole client area is erased and
    // painted.
    if (!wasVisible && (window->style & WS_VISIBLE)) InvalidateRect(window, nullptr, 1);
    WindowChanged(window);
    return wasVisible;
}

int SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, uint32_t flags) {
    if (!IsLiveWindow(window)) return 0;
    if (!(flags & SWP_NOZORDER)) {
        // Of the z-order values only these two have an effect here. The topmost style also counts
        // towards the full-screen state.
        if (insertAfter == HWND_TOPMOST) window->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) window->exStyle &= ~WS_EX_TOPMOST;
    }
    if (flags & SWP_SHOWWINDOW) SetStyleBit(window, WS_VISIBLE, true);
    if (flags & SWP_HIDEWINDOW) SetStyleBit(window, WS_VISIBLE, false);
    RECT rect = window->windowRect;
    if (!(flags & SWP_NOMOVE)) {
        rect = {x, y, x + (rect.right - rect.left), y + (rect.bottom - rect.top)};
    }
    if (!(flags & SWP_NOSIZE)) {
        // Measured from the left and top edges after the move. A window at 10, 10 moved to 200,
        // 100 with size 300 by 200 ends at 500, 300.
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    // Only a call that sets both position and size ends the maximised state.
    if (window->maximized && !(flags & (SWP_NOMOVE | SWP_NOSIZE))) {
        window->maximized = 0;
        SetStyleBit(window, WS_MAXIMIZE, false);
    }
    // Runs even when neither position nor size was given, which is how a style changed through
    // SetWindowLongA reaches the client rectangle.
    ApplyWindowRect(window, rect, SIZE_RESTORED);
    if (!IsLiveWindow(window)) return 1;
    if (!(flags & SWP_NOREDRAW)) InvalidateRect(window, nullptr, 1);
    WindowChanged(window);
    return 1;
}

int MoveWindow(HWND window, int x, int y, int width, int height, int repaint) {
    // SWP_NOZORDER makes SetWindowPos ignore HWND_TOP, so the topmost style stays as it was.
    return SetWindowPos(window, HWND_TOP, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

int GetWindowRect(HWND window, RECT* rect) {
    if (!IsLiveWindow(window) || !rect) return 0;
    *rect = window->windowRect;
    return 1;
}

int GetClientRect(HWND window, RECT* rect) {
    if (!IsLiveWindow(window) || !rect) return 0;
    *rect = {0, 0, window->clientRect.right - window->clientRect.left,
             window->clientRect.bottom - window->clientRect.top};
    return 1;
}

int ClientToScreen(HWND window, POINT* point) {
    if (!IsLiveWindow(window) || !point) return 0;
    // Client coordinates start at 0, 0, so adding the client area's screen corner is the whole
    // conversion.
    point->x += window->clientRect.left;
    point->y += window->clientRect.top;
    return 1;
}

int AdjustWindowRectEx(RECT* rect, uint32_t style, int menu, uint32_t exStyle) {
    if (!rect) return 0;
    RECT insets;
    GetFrameInsets(style, exStyle, &insets);
    rect->left -= insets.left;
    // The reverse of ShrinkByFrame, except that a menu adds the height of one caption, which
    // GetFrameInsets knows nothing about.
    rect->top -= insets.top + (menu ? SM_CYCAPTION_PIXELS : 0);
    rect->right += insets.right;
    rect->bottom += insets.bottom;
    return 1;
}

intptr_t GetWindowLongA(HWND window, int index) {
    if (!IsLiveWindow(window)) return 0;
    switch (index) {
        case GWL_STYLE: return static_cast<intptr_t>(window->style);
        case GWL_EXSTYLE: return static_cast<intptr_t>(window->exStyle);
        case GWL_WNDPROC: return reinterpret_cast<intptr_t>(window->procedure);
        default: return 0;
    }
}

intptr_t SetWindowLongA(HWND window, int index, intptr_t value) {
    if (!IsLiveWindow(window)) return 0;
    intptr_t previous = GetWindowLongA(window, index);
    switch (index) {
        case GWL_STYLE: {
            // The caller's minimised and maximised bits are ignored in favour of the current ones.
            // Writing WS_POPUP to a maximised window therefore leaves WS_MAXIMIZE set.
            uint32_t keep = window->style & (WS_MINIMIZE | WS_MAXIMIZE);
            window->style = (static_cast<uint32_t>(value) & ~(WS_MINIMIZE | WS_MAXIMIZE)) | keep;
            break;
        }
        case GWL_EXSTYLE: window->exStyle = static_cast<uint32_t>(value); break;
        case GWL_WNDPROC:
            // A null procedure is ignored, as messages need one to go to. The old one is returned
            // so that the caller can chain to it.
            if (value) window->procedure = reinterpret_cast<WNDPROC>(value);
            return previous;
        default: return 0;
    }
    // The rectangles are not worked out again here; the client area follows at the next
    // ApplyWindowRect.
    WindowChanged(window);
    return previous;
}

int SetWindowTextA(HWND window, const char* text) {
    if (!IsLiveWindow(window)) return 0;
    // Null gives an empty title, and text beyond 255 bytes is cut to fit the record.
    snprintf(window->title, sizeof(window->title), "%s", text ? text : "");
    WindowChanged(window);
    return 1;
}

int GetWindowTextA(HWND window, char* text, int size) {
    if (!IsLiveWindow(window) || !text || size <= 0) return 0;
    snprintf(text, static_cast<size_t>(size), "%s", window->title);
    // The length of what was copied, without the terminator: a size of 4 returns 3 at most.
    return static_cast<int>(strlen(text));
}

int SetWindowRgn(HWND window, HRGN region, int) {
    if (!IsLiveWindow(window)) return 0;
    window->region = region;
    return 1;
}

int BringWindowToTop(HWND window) {
    if (!IsLiveWindow(window)) return 0;
    if (g_backend) g_backend->raiseWindow(window);
    return 1;
}

HWND SetActiveWindow(HWND window) {
    // The focus itself changes only when the system's report reaches WindowEventFocus, so this
    // reads the window that was active before the request.
    HWND previous = g_focusWindow;
    if (IsLiveWindow(window) && g_backend) g_backend->raiseWindow(window);
    return previous;
}

int SetForegroundWindow(HWND window) {
    if (!IsLiveWindow(window)) return 0;
    if (g_backend) g_backend->raiseWindow(window);
    return 1;
}

HWND GetForegroundWindow() { return g_focusWindow; }

uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId) {
    // The process is always given as 0; only the thread is real, and it is the same for all live
    // windows.
    if (processId) *processId = 0;
    return IsLiveWindow(window) ? g_windowThread : 0;
}

int AttachThreadInput(uint32_t, uint32_t, int) { return 1; }

int IsIconic(HWND window) { return IsLiveWindow(window) && window->minimized; }

}  // namespace zb::win32
