// The process's message queue: post from any thread, peek on the window
// thread (posted messages first, then WM_PAINT for an invalid window, then
// WM_TIMER for a due timer), translate keys into characters, dispatch to the
// window procedure or the timer's callback, send, and the default window
// procedure.
#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/os/os.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Picks the next message for the window thread from three sources and carries it to a window
// procedure or a timer callback. Only posted messages are stored, here and in posting order;
// WM_PAINT and WM_TIMER are made up on the spot by PeekMessageA from the windows' invalid flags
// and the timer list. A key press goes through TranslateMessage, which posts its character behind
// whatever is already waiting. The queue is shared between threads and needs the lock, while the
// timers are used without one.
std::deque<MSG> g_queue;  // guarded by WindowDataLock()

// The due field is the next firing time on the OsGetSystemMilliseconds clock; with a null
// procedure, WM_TIMER goes to the window instead of a callback.
struct TimerRecord {
    HWND window;
    uintptr_t id;
    uint32_t period;
    uint32_t due;
    TIMERPROC procedure;
};
std::vector<TimerRecord> g_timers;  // window thread only
// Ids for timers without a window: SetTimer ignores the caller's id and takes the next one, so
// such a call adds a timer rather than replacing one.
uintptr_t g_nextThreadTimerId = 0x8000;

// A null filter accepts every window, HWND_THREAD_MESSAGES only messages that have none. The range
// is inclusive, and 0 with 0 means no range at all.
bool Matches(HWND messageWindow, uint32_t message, HWND filter, uint32_t first, uint32_t last) {
    if (filter == HWND_THREAD_MESSAGES) {
        if (messageWindow) return false;
    } else if (filter && messageWindow != filter) {
        return false;
    }
    return (first == 0 && last == 0) || (message >= first && message <= last);
}

// The character a key types, for TranslateMessage; 0 for keys that type none.
int CharacterOfKey(int virtualKey, bool shifted) {
    // Letter keys share their code with the capital: 'A' is 65, so unshifted it gives 65 - 65 +
    // 97, which is 'a'. The digits below ignore shift.
    if (virtualKey >= 'A' && virtualKey <= 'Z') return shifted ? virtualKey : virtualKey - 'A' + 'a';
    if (virtualKey >= '0' && virtualKey <= '9') return virtualKey;
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) return '0' + (virtualKey - VK_NUMPAD0);
    switch (virtualKey) {
        case VK_SPACE: return ' ';
        case VK_RETURN: return '\r';
        case VK_ESCAPE: return 0x1B;
        case VK_BACK: return 0x08;
        case VK_TAB: return '\t';
        default: return 0;
    }
}
}  // namespace

void ClearMessageQueue() {
    std::lock_guard<std::mutex> hold(WindowDataLock());
    g_queue.clear();
}

void DropQueuedMessages(HWND window) {
    std::lock_guard<std::mutex> hold(WindowDataLock());
    g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
                  g_queue.end());
}

void KillWindowTimers(HWND window) {
    g_timers.erase(std::remove_if(g_timers.begin(), g_timers.end(),
                                  [window](const TimerRecord& timer) { return timer.window == window; }),
                   g_timers.end());
}

int PostMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    // pt stays (0, 0): nothing reads it, and asking the system for the cursor costs a round trip.
    MSG posted{window, message, wParam, lParam, OsGetSystemMilliseconds(), {0, 0}};
    std::lock_guard<std::mutex> hold(WindowDataLock());
    // The check and the push share one hold of the lock, so DropQueuedMessages cannot run between
    // them and leave a message for a dropped window. A null window is accepted as a thread
    // message.
    if (window && !IsLiveWindowLocked(window)) return 0;
    g_queue.push_back(posted);
    return 1;
}

void PostQuitMessage(int exitCode) { PostMessageA(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0); }

int PeekMessageA(MSG* message, HWND filter, uint32_t first, uint32_t last, uint32_t removeFlags) {
    if (!message) return 0;
    uint32_t thread = OsGetCurrentThreadId();
    if (WindowThreadId() != 0 && thread != WindowThreadId()) return 0;
    // Pumped before the lock is taken: PostMessageA locks the same non-recursive mutex, so an
    // event that posts a message would deadlock under it.
    if (const WindowBackend* backend = ActiveWindowBackend()) backend->pumpEvents();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    {
        std::lock_guard<std::mutex> hold(WindowDataLock());
        for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
            if (!Matches(it->hwnd, it->message, filter, first, last)) continue;
            *message = *it;
            if (remove) g_queue.erase(it);
            return 1;
        }
    }
    for (int i = 0; i < WindowCount(); ++i) {
        PlatformWindow* window = WindowAt(i);
        if (!window->invalid || !(window->style & WS_VISIBLE)) continue;
        if (!Matches(window, WM_PAINT, filter, first, last)) continue;
        *message = {window, WM_PAINT, 0, 0, OsGetSystemMilliseconds(), POINT{0, 0}};
        return 1;  // stays until the window is validated (BeginPaint)
    }
    uint32_t now = OsGetSystemMilliseconds();
    for (TimerRecord& timer : g_timers) {
        // The signed difference survives the clock's wrap: due 0xFFFFFFF0 and now 0x10 differ by
        // 32, so the timer is due.
        if (static_cast<int32_t>(now - timer.due) < 0) continue;
        if (!Matches(timer.window, WM_TIMER, filter, first, last)) continue;
        *message = {timer.window, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.procedure), now, POINT{0, 0}};
        // Counted from now, so missed ticks merge: period 10, due 100, peeked at 135 gives one
        // message and the next at 145. Without PM_REMOVE the timer stays due.
        if (remove) timer.due = now + timer.period;
        return 1;
    }
    return 0;
}

int TranslateMessage(const MSG* message) {
    if (!message || (message->message != WM_KEYDOWN && message->message != WM_SYSKEYDOWN)) return 0;
    uint8_t keys[256];
    GetKeyboardState(keys);
    int character = CharacterOfKey(static_cast<int>(message->wParam), (keys[VK_SHIFT] & 0x80) != 0);
    if (character == 0) return 0;
    uint32_t charMessage = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    return PostMessageA(message->hwnd, charMessage, static_cast<WPARAM>(character), message->lParam);
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message) return 0;
    // Tested before the window check below, because a timer without a window can only reach its
    // callback here.
    if (message->message == WM_TIMER && message->lParam) {
        auto procedure = reinterpret_cast<TIMERPROC>(message->lParam);
        procedure(message->hwnd, WM_TIMER, message->wParam, OsGetSystemMilliseconds());
        return 0;
    }
    if (!message->hwnd || !IsLiveWindow(message->hwnd)) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

int TranslateAcceleratorA(HWND, HACCEL, MSG*) { return 0; }  // no accelerator tables on this platform

LRESULT SendMessageA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (!IsLiveWindow(window)) return 0;
    return window->procedure(window, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC procedure, HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return procedure ? procedure(window, message, wParam, lParam) : 0;
}

LRESULT DefWindowProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    constexpr WPARAM SC_CLOSE = 0xF060;
    switch (message) {
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            // Nothing is drawn; BeginPaint clears the invalid flag, without which PeekMessageA
            // would offer the same WM_PAINT again.
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SETCURSOR:
            if (LOWORD(static_cast<uintptr_t>(lParam)) == HTCLIENT) {
                SetCursor(ClassCursorOf(window));
                return 1;
            }
            return 0;
        case WM_NCHITTEST: return HTCLIENT;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 travels as WM_SYSCOMMAND, then WM_CLOSE, each through the window's own
            // procedure, which can therefore stop the close before DestroyWindow.
            if (wParam == VK_F4 && (lParam & KEY_CONTEXT_ALT)) SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        default: return 0;
    }
}

uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t milliseconds, TIMERPROC procedure) {
    if (window && !IsLiveWindow(window)) return 0;
    if (!window) id = g_nextThreadTimerId++;
    uint32_t period = std::max<uint32_t>(milliseconds, 1);
    uint32_t due = OsGetSystemMilliseconds() + period;
    for (TimerRecord& timer : g_timers) {
        if (timer.window == window && timer.id == id) {
            timer = {window, id, period, due, procedure};
            return id ? id : 1;
        }
    }
    g_timers.push_back({window, id, period, due, procedure});
    // Zero means failure, so a window timer with id 0 reports 1; its record still holds 0.
    return id ? id : 1;
}

int KillTimer(HWND window, uintptr_t id) {
    auto it = std::find_if(g_timers.begin(), g_timers.end(),
                           [&](const TimerRecord& timer) { return timer.window == window && timer.id == id; });
    if (it == g_timers.end()) return 0;
    g_timers.erase(it);
    return 1;
}

}  // namespace zb::win32
