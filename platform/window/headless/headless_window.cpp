// The headless back end: a desktop kept in memory, for tests and machines
// without a display (ZBLIB_WINDOW=headless).
//
// The desktop is 1920 x 1080 at 32 bits with a short list of modes; each
// window keeps the picture last presented into its client area. What a user
// or the system would do arrives through the Headless* calls of window.h:
// they queue an event from any thread, and the next PeekMessageA on the
// window thread turns it into the same window events the SDL back end
// reports. A window shown for the first time takes the focus, as it does on
// a desktop. The desktop is this process's own unless ZBLIB_HEADLESS_DESKTOP
// names one that processes share (for the double-start lookup).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/os/os.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Hangs on PlatformWindow::native from CreateNative to DestroyNative. Width and height describe
// the stored picture, which can lag behind the client area until the next UpdateNative or Present.
struct HeadlessWindow {
    std::vector<uint32_t> pixels;  // client width x height once something was presented
    int width = 0;
    int height = 0;
    // Stays true after the window is hidden, so showing it again does not report the focus a
    // second time.
    bool shownOnce = false;
};

enum class EventKind {
    Key,
    CloseBox,
    Focus,
    Resize,
    Maximize,
    Cursor,
    DisplayMode,
    Text,
    MouseButton,
    Wheel,
    PadButton
};
// The meaning of a, b and c depends on the kind: a key and its down flag, a width and height, a
// cursor position, a display mode with its bits, or a pad slot, button and down flag. The text is
// an owned copy, so the caller's buffer may go once the event is queued.
struct PendingEvent {
    EventKind kind;
    PlatformWindow* window;
    int a, b, c;
    std::string text;
};

// Guards g_pending, which any thread may fill and PumpEvents empties.
std::mutex g_pendingLock;
std::vector<PendingEvent> g_pending;

// Bit 0x80 marks a key that is down. SetKey writes here as events are processed, so a key press
// that is still queued does not show yet.
uint8_t g_keys[256];
// In screen coordinates. Queued cursor events and SetCursorPosition both write it.
POINT g_cursor{0, 0};
std::atomic<int> g_joysticks{0};  // plugged in at once: nothing to post
std::mutex g_padLock;             // tests plug and move pads from any thread
// Read and written under g_padLock.
zb::PadReading g_pads[zb::PAD_SLOTS];
DEVMODEA g_desktop{
    sizeof(DEVMODEA), DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY, 32, 1920, 1080, 60};
// The position in this list is the mode number that callers enumerate, so new modes go at the end
// and existing numbers stay valid.
std::vector<DEVMODEA> g_modes;
// Keeps the text alive behind the pointer DesktopName returns; the next lookup that finds a name
// overwrites it.
std::string g_desktopName;

HeadlessWindow* StateOf(PlatformWindow* window) { return static_cast<HeadlessWindow*>(window->native); }

// A mode already listed with the same size and depth is not added again, so repeated calls are
// harmless to the numbering.
void AddMode(uint32_t width, uint32_t height, uint32_t bits) {
    for (const DEVMODEA& mode : g_modes)
        if (mode.dmPelsWidth == width && mode.dmPelsHeight == height && mode.dmBitsPerPel == bits) return;
    g_modes.push_back({sizeof(DEVMODEA), DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY, bits,
                       width, height, 60});
}

bool IsHeadless() {
    const WindowBackend* backend = ActiveWindowBackend();
    return backend && strcmp(backend->name, "headless") == 0;
}

// Events are dropped unless the headless back end is the active one. The Headless* calls pass
// their work through here, apart from those that change joystick or pad state directly.
void Queue(EventKind kind, PlatformWindow* window, int a = 0, int b = 0, int c = 0, const char* text = "") {
    if (!IsHeadless()) return;
    std::lock_guard<std::mutex> hold(g_pendingLock);
    g_pending.push_back({kind, window, a, b, c, text});
}

// The topmost visible window whose client area holds the screen point, or null.
PlatformWindow* WindowUnder(int x, int y) {
    // Walks from the last window to the first, so where two overlap the later one in the list
    // wins. Right and bottom edges lie outside a window: a client area from 0 to 640 holds x = 639
    // but not 640.
    for (int i = WindowCount() - 1; i >= 0; --i) {
        PlatformWindow* window = WindowAt(i);
        const RECT& client = window->clientRect;
        if ((window->style & WS_VISIBLE) && x >= client.left && x < client.right && y >= client.top &&
            y < client.bottom)
            return window;
    }
    return nullptr;
}

// The generic Shift, Ctrl and Alt entries follow their left and right keys.
void SetKey(int virtualKey, bool down) {
    // A generic key is stored as its left key, because the generic entries are worked out again
    // below and a value written to them alone would be lost. Releasing VK_SHIFT while the right
    // Shift is held therefore leaves VK_SHIFT down.
    if (virtualKey == VK_SHIFT) virtualKey = VK_LSHIFT;
    if (virtualKey == VK_CONTROL) virtualKey = VK_LCONTROL;
    if (virtualKey == VK_MENU) virtualKey = VK_LMENU;
    g_keys[virtualKey] = down ? 0x80 : 0;
    g_keys[VK_SHIFT] = (g_keys[VK_LSHIFT] | g_keys[VK_RSHIFT]) & 0x80;
    g_keys[VK_CONTROL] = (g_keys[VK_LCONTROL] | g_keys[VK_RCONTROL]) & 0x80;
    g_keys[VK_MENU] = (g_keys[VK_LMENU] | g_keys[VK_RMENU]) & 0x80;
}

// Raw key reports name a side, so a generic key is reported as the left one that SetKey marks.
int SpecificKeyOf(int virtualKey) {
    if (virtualKey == VK_SHIFT) return VK_LSHIFT;
    if (virtualKey == VK_CONTROL) return VK_LCONTROL;
    if (virtualKey == VK_MENU) return VK_LMENU;
    return virtualKey;
}

// The reverse direction, for window events: left and right keys are folded into the generic code.
int MessageKeyOf(int virtualKey) {
    if (virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT) return VK_SHIFT;
    if (virtualKey == VK_LCONTROL || virtualKey == VK_RCONTROL) return VK_CONTROL;
    if (virtualKey == VK_LMENU || virtualKey == VK_RMENU) return VK_MENU;
    return virtualKey;
}

// Runs on the thread that pumps, with g_pendingLock already released. Input goes out as a raw
// report, as a window event, or as both.
void ProcessEvent(const PendingEvent& event) {
    switch (event.kind) {
        case EventKind::Key: {
            int virtualKey = event.a & 0xFF;
            bool down = event.b != 0;
            // Must be read before SetKey overwrites the entry; the repeat test below depends on
            // the old state.
            bool wasDown = (g_keys[virtualKey == VK_SHIFT ? VK_LSHIFT : virtualKey] & 0x80) != 0;
            SetKey(virtualKey, down);
            // Raw reports are sent on changes only, while the window event goes out each time.
            // Pressing A twice without a release gives one raw report and two window events, the
            // second with its down && wasDown argument true.
            if (down != wasDown) zb::ReportRawKey(SpecificKeyOf(virtualKey), down);
            WindowEventKey(nullptr, MessageKeyOf(virtualKey), 0, down, down && wasDown, (g_keys[VK_MENU] & 0x80) != 0);
            break;
        }
        case EventKind::CloseBox: WindowEventCloseBox(event.window); break;
        case EventKind::Focus: WindowEventFocus(event.window, event.a); break;
        case EventKind::Resize: WindowEventResized(event.window, event.a, event.b); break;
        case EventKind::Maximize: WindowEventMaximized(event.window); break;
        case EventKind::Cursor: {
            // The position is stored even when no window lies beneath it. Moves over the bare
            // desktop are not reported further.
            g_cursor = {event.a, event.b};
            PlatformWindow* over = WindowUnder(event.a, event.b);
            if (!over) break;
            // Screen to client coordinates: a cursor at x = 300 over a client area starting at 100
            // gives 200.
            int clientX = event.a - over->clientRect.left, clientY = event.b - over->clientRect.top;
            zb::ReportRawMouseMove(over, clientX, clientY);
            WindowEventMouseMove(over, clientX, clientY);
            break;
        }
        case EventKind::Text: zb::ReportRawText(event.text.c_str()); break;
        case EventKind::MouseButton: {
            // The raw report does not depend on a window being under the cursor, whereas the
            // window event does. The position used is the one at processing time, so a move queued
            // before the click already counts.
            zb::ReportRawMouseButton(event.a, event.b);
            PlatformWindow* over = WindowUnder(g_cursor.x, g_cursor.y);
            if (over)
                WindowEventMouseButton(over, event.a, event.b, g_cursor.x - over->clientRect.left,
                                       g_cursor.y - over->clientRect.top);
            break;
        }
        case EventKind::Wheel: zb::ReportRawMouseWheel(event.a); break;
        case EventKind::PadButton: zb::ReportRawPadButton(event.a, event.b, event.c); break;
        case EventKind::DisplayMode:
            g_desktop.dmPelsWidth = static_cast<uint32_t>(event.a);
            g_desktop.dmPelsHeight = static_cast<uint32_t>(event.b);
            g_desktop.dmBitsPerPel = static_cast<uint32_t>(event.c);
            // The new desktop mode joins the list before the change is reported, so whoever reacts
            // to the event can already find and select it.
            AddMode(g_desktop.dmPelsWidth, g_desktop.dmPelsHeight, g_desktop.dmBitsPerPel);
            WindowEventDesktopChanged();
            break;
    }
}

// ---------------------------------------------------------------- the back-end operations
int Start(char*, size_t) {
    // Into an empty list this puts the six 16-bit modes at 0 to 5 and the 32-bit ones at 6 to 11.
    // AddMode skips duplicates, so starting again leaves the list as it is.
    for (uint32_t bits : {16u, 32u}) {
        AddMode(640, 480, bits);
        AddMode(800, 600, bits);
        AddMode(1024, 768, bits);
        AddMode(1280, 720, bits);
        AddMode(1280, 1024, bits);
        AddMode(1920, 1080, bits);
    }
    return 0;
}

int CreateNative(PlatformWindow* window) {
    // The nothrow form turns a failed allocation into the -1 result instead of an exception.
    window->native = new (std::nothrow) HeadlessWindow;
    return window->native ? 0 : -1;
}

void DestroyNative(PlatformWindow* window) {
    delete StateOf(window);
    window->native = nullptr;
}

void UpdateNative(PlatformWindow* window) {
    HeadlessWindow* state = StateOf(window);
    int width = window->clientRect.right - window->clientRect.left;
    int height = window->clientRect.bottom - window->clientRect.top;
    // Before the first Present the picture stays empty, so PresentedPixels keeps returning null.
    // Afterwards a change of size clears the picture to black instead of scaling it.
    if (!state->pixels.empty() && (width != state->width || height != state->height)) {
        state->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        state->width = width;
        state->height = height;
    }
    if ((window->style & WS_VISIBLE) && !state->shownOnce) {
        // Set before the focus is reported, so an update made while that event is handled cannot
        // report it again.
        state->shownOnce = true;
        // Windows with WS_EX_TRANSPARENT appear without taking the focus.
        if (!(window->exStyle & WS_EX_TRANSPARENT)) WindowEventFocus(window, 1);
    }
}

// Reports the focus for a visible window and ignores a hidden one; no window order is kept here.
void RaiseNative(PlatformWindow* window) {
    if (window->style & WS_VISIBLE) WindowEventFocus(window, 1);
}

void PumpEvents() {
    std::vector<PendingEvent> events;
    {
        // The queue is taken out under the lock and handled after its release. A handler may then
        // call a Headless* function without blocking on the same mutex; what it queues waits for
        // the next pump.
        std::lock_guard<std::mutex> hold(g_pendingLock);
        events.swap(g_pending);
    }
    // Events are handled in the order they were queued, so a cursor move followed by a click hits
    // the new position.
    for (const PendingEvent& event : events) ProcessEvent(event);
}

// count pixels with their top byte cleared; four at a time where SSE2 is there (the build leaves such a
// loop scalar).
void CopyRowWithoutAlpha(uint32_t* out, const uint32_t* from, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi32(0x00FFFFFF);
    // Unaligned loads and stores let a row start at any column. For a count of 10 this handles
    // pixels 0 to 7 and leaves 8 and 9 to the loop below; a count of zero or less copies nothing.
    for (; x + 4 <= count; x += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), mask));
#endif
    for (; x < count; ++x) out[x] = from[x] & 0x00FFFFFFu;
}

// Copies the source rectangle of a 32-bit picture into the window's stored one, stretched to the
// destination by taking the nearest pixel at or before each position. The picture's own size is
// not consulted, so the source rectangle must lie inside it.
int Present(PlatformWindow* window, const void* pixels, int, int, int pitchBytes, const RECT& source,
            const RECT& destination) {
    HeadlessWindow* state = StateOf(window);
    int width = window->clientRect.right - window->clientRect.left;
    int height = window->clientRect.bottom - window->clientRect.top;
    // An empty client area has nothing to store, and this counts as success.
    if (width <= 0 || height <= 0) return 0;
    // The first picture, or one for a new client size, starts from black. Otherwise pixels outside
    // the destination keep what was presented before.
    if (state->pixels.empty() || state->width != width || state->height != height) {
        state->pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        state->width = width;
        state->height = height;
    }
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    // The 64-bit type keeps the products in the scaling below from overflowing.
    int64_t sourceWidth = source.right - source.left;
    int64_t sourceHeight = source.bottom - source.top;
    int64_t destinationWidth = destination.right - destination.left;
    int64_t destinationHeight = destination.bottom - destination.top;
    // Just the loop bounds are clipped to the client area; the scaling still counts from the
    // unclipped destination, so a picture partly outside keeps its proportions.
    int top = destination.top < 0 ? 0 : destination.top;
    int bottom = destination.bottom > height ? height : destination.bottom;
    int left = destination.left < 0 ? 0 : destination.left;
    int right = destination.right > width ? width : destination.right;
    for (int y = top; y < bottom; ++y) {
        // With the destination from -100 to 100 and 100 source rows starting at 0, y = 0 reads row
        // 100 * 100 / 200 = 50. The division cannot meet a zero height, because an empty
        // destination leaves the loop no rows.
        int64_t sourceY = source.top + (y - destination.top) * sourceHeight / destinationHeight;
        const auto* row = reinterpret_cast<const uint32_t*>(bytes + sourceY * pitchBytes);
        uint32_t* out = &state->pixels[static_cast<size_t>(y) * static_cast<size_t>(width)];
        // Equal widths suffice for the row copy: any vertical scaling is already contained in
        // sourceY.
        if (sourceWidth == destinationWidth) {
            // One to one, the usual case: a straight row copy.
            CopyRowWithoutAlpha(out + left, row + source.left + (left - destination.left), right - left);
            continue;
        }
        for (int x = left; x < right; ++x) {
            // Stretching 320 columns to 640 from left edges of 0, x = 100 and x = 101 both read
            // column 50.
            int64_t sourceX = source.left + (x - destination.left) * sourceWidth / destinationWidth;
            out[x] = row[sourceX] & 0x00FFFFFFu;
        }
    }
    return 0;
}

// Null until something has been presented, with width and height left untouched. The pointer leads
// into the window's own storage, so it does not outlive a change of size or the window.
const uint32_t* PresentedPixels(PlatformWindow* window, int* width, int* height) {
    HeadlessWindow* state = StateOf(window);
    if (state->pixels.empty()) return nullptr;
    if (width) *width = state->width;
    if (height) *height = state->height;
    return state->pixels.data();
}

void FillClient(PlatformWindow*, const RECT&, uint32_t) {}  // GDI painting shows nothing here

void GetDesktopMode(DEVMODEA* mode) { *mode = g_desktop; }

// The 0 past the last mode is what ends the search loop in ChangeDisplaySettingsA.
int GetDisplayMode(int index, DEVMODEA* mode) {
    if (index < 0 || index >= static_cast<int>(g_modes.size())) return 0;
    *mode = g_modes[static_cast<size_t>(index)];
    return 1;
}

void GetCursorPosition(POINT* point) { *point = g_cursor; }
// Takes effect at once and reports no mouse movement, unlike HeadlessMoveCursor, which queues an
// event.
void SetCursorPosition(int x, int y) { g_cursor = {x, y}; }
void ShowCursorNative(int) {}
void ClipCursorNative(PlatformWindow*, const RECT*) {}
void GetKeys(uint8_t keys[256]) { memcpy(keys, g_keys, 256); }
int JoystickCount() { return g_joysticks; }
void JoystickName(int index, char* name, int size) {
    snprintf(name, static_cast<size_t>(size), "Headless pad %d", index);
}
// Copies all slots under one lock, so no half-changed pad is seen. The caller's array must hold
// PAD_SLOTS entries.
void ReadHeadlessPads(zb::PadReading* pads) {
    std::lock_guard<std::mutex> hold(g_padLock);
    memcpy(pads, g_pads, sizeof(g_pads));
}
void EnableScreenSaver(int) {}
// Read at each lookup, so a test may join a shared desktop after the back end started.
const char* DesktopName() {
    const char* shared = OsGetEnvironment("ZBLIB_HEADLESS_DESKTOP");
    // An unset variable and an empty one both mean a desktop private to this process.
    if (!shared || !*shared) return nullptr;
    g_desktopName = std::string("headless-") + shared;
    return g_desktopName.c_str();
}

// The name is also what IsHeadless compares, so the two strings must stay the same.
const WindowBackend kHeadless = {
    .name = "headless",
    .start = Start,
    .createWindow = CreateNative,
    .destroyWindow = DestroyNative,
    .updateWindow = UpdateNative,
    .raiseWindow = RaiseNative,
    .pumpEvents = PumpEvents,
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
    .readPads = ReadHeadlessPads,
    .enableScreenSaver = EnableScreenSaver,
    .desktopName = DesktopName,
};
}  // namespace

const WindowBackend* GetHeadlessWindowBackend() { return &kHeadless; }

// This changes no key state by itself; g_keys follows when the window thread pumps.
void HeadlessPressKey(int virtualKey) { Queue(EventKind::Key, nullptr, virtualKey, 1); }
void HeadlessReleaseKey(int virtualKey) { Queue(EventKind::Key, nullptr, virtualKey, 0); }
void HeadlessClickCloseBox(HWND window) { Queue(EventKind::CloseBox, window); }
void HeadlessSetFocus(HWND window, int focused) { Queue(EventKind::Focus, window, focused != 0); }
void HeadlessResizeClientArea(HWND window, int width, int height) { Queue(EventKind::Resize, window, width, height); }
void HeadlessClickMaximizeBox(HWND window) { Queue(EventKind::Maximize, window); }
void HeadlessMoveCursor(int x, int y) { Queue(EventKind::Cursor, nullptr, x, y); }
void HeadlessChangeDisplayMode(int width, int height, int bitsPerPixel) {
    Queue(EventKind::DisplayMode, nullptr, width, height, bitsPerPixel);
}
// Takes effect at once, without an event. A negative count becomes 0.
void HeadlessSetJoystickCount(int count) { g_joysticks = count < 0 ? 0 : count; }

// A null text becomes an empty string, because std::string must not be built from a null pointer.
void HeadlessTypeText(const char* utf8) { Queue(EventKind::Text, nullptr, 0, 0, 0, utf8 ? utf8 : ""); }
void HeadlessPressMouseButton(int button) { Queue(EventKind::MouseButton, nullptr, button, 1); }
void HeadlessReleaseMouseButton(int button) { Queue(EventKind::MouseButton, nullptr, button, 0); }
void HeadlessTurnMouseWheel(int steps) { Queue(EventKind::Wheel, nullptr, steps); }

// Takes the lowest free slot and returns its number, or -1 when all are in use. The reading is
// reset first, so nothing is left of a pad that used the slot before.
int HeadlessPlugPad(const char* name) {
    std::lock_guard<std::mutex> hold(g_padLock);
    for (int slot = 0; slot < zb::PAD_SLOTS; ++slot) {
        zb::PadReading& pad = g_pads[slot];
        if (pad.connected) continue;
        pad = zb::PadReading{};
        pad.connected = 1;
        pad.hat = -1;
        snprintf(pad.name, sizeof(pad.name), "%s", name ? name : "");
        return slot;
    }
    return -1;
}

namespace {
// The pad of a plugged slot, with the pad lock held by the caller; null otherwise.
zb::PadReading* PluggedPad(int slot) {
    // The range is tested before the array is touched, so callers may pass any slot number.
    if (slot < 0 || slot >= zb::PAD_SLOTS || !g_pads[slot].connected) return nullptr;
    return &g_pads[slot];
}
}  // namespace

// Resets the whole reading, held buttons included, without queueing release events.
void HeadlessUnplugPad(int slot) {
    std::lock_guard<std::mutex> hold(g_padLock);
    if (zb::PadReading* pad = PluggedPad(slot)) *pad = zb::PadReading{};
}

void HeadlessSetPadAxis(int slot, int axis, int value) {
    std::lock_guard<std::mutex> hold(g_padLock);
    zb::PadReading* pad = PluggedPad(slot);
    if (!pad || axis < 0 || axis >= zb::PAD_AXES) return;
    // Values beyond the 16-bit range are held at its ends instead of wrapping: 40000 becomes
    // 32767.
    pad->axes[axis] = static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Changes the polled state at once and queues an event for the same change, which is reported at
// the next pump.
void HeadlessSetPadButton(int slot, int button, int down) {
    {
        // The inner block releases the pad lock before Queue takes its own, so the two locks are
        // not held together here.
        std::lock_guard<std::mutex> hold(g_padLock);
        zb::PadReading* pad = PluggedPad(slot);
        if (!pad || button < 0 || button >= zb::PAD_BUTTONS) return;
        uint32_t bit = 1u << button;
        // Setting a button to the state it already has queues nothing. Button 3 uses bit 8, so
        // pressing it twice gives one event.
        if (((pad->buttons & bit) != 0) == (down != 0)) return;
        pad->buttons = down ? pad->buttons | bit : pad->buttons & ~bit;
    }
    Queue(EventKind::PadButton, nullptr, slot, button, down != 0);
}

// Changes the polled reading only; no event is queued, and a slot without a pad is ignored.
void HeadlessSetPadHat(int slot, int hundredthsOfDegree) {
    std::lock_guard<std::mutex> hold(g_padLock);
    if (zb::PadReading* pad = PluggedPad(slot)) pad->hat = hundredthsOfDegree;
}
}  // namespace zb::win32
