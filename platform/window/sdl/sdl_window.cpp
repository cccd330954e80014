// The SDL2 back end: real windows on X11 or Wayland (ZBLIB_WINDOW=sdl, the
// default).
//
// Each window is an SDL window showing the client area at the client
// rectangle's place and size; the frame is the window manager's. A window
// without a caption is borderless, WS_THICKFRAME makes it resizable, and a
// visible topmost popup at the origin goes real full screen in the display
// mode in force. SDL's events become window events: the close button, focus,
// exposure, moves, resizes (after the drag: SDL gives no notice while it
// lasts), minimise / maximise / restore, keys through the scancode table,
// the mouse, and the quit request a signal makes. Presenting blits the frame
// onto the window surface, scaled to its real size.
//
// Moves and resizes the library asks for come back from the window system
// some time later; until the asked-for geometry is reported (or half a second
// has passed) reports of other geometry are taken as stale, not as the user's.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/os/os.h"
#include "platform/window/sdl/sdl_keymap.h"
#include "platform/window/window.h"
#include "platform/window/window_backend.h"

namespace zb::win32 {

namespace {
// Connects SDL windows, events, surfaces and pads to the library through the table of functions at
// the end. PumpEvents polls SDL and passes its events on, while UpdateNative goes the other way,
// comparing the library's window with the SdlWindow state and asking SDL for what changed. That
// remembered state also lets Stale tell late echoes of our own requests from the user's moves.
// Drawing goes to the window surface, scaled from client size to real size. Pads are opened and
// closed inside ReadSdlPads, and button events count only for pads opened there.
constexpr uint32_t STALE_REPORT_MS = 500;

// The last state given to or heard from SDL, held by the window's native pointer. The defaults
// match a window fresh from CreateNative (hidden, bordered, fixed in size), so the first
// UpdateNative sends only the differences.
struct SdlWindow {
    SDL_Window* window = nullptr;
    std::string title;
    int shown = 0;
    int bordered = 1;
    int resizable = 0;
    int topmost = 0;
    int fullScreen = 0;
    int minimized = 0;
    int x = 0, y = 0, width = 0, height = 0;  // the geometry last asked for
    // Start of the wait that Stale measures while asking is set; the pair serves both size and
    // position.
    uint32_t askedAt = 0;
    bool asking = false;
};

bool g_joysticksStarted = false;
std::string g_desktopName;

// An opened pad: a game controller when SDL knows its layout, else a plain joystick.
struct SdlPad {
    // With a controller, the joystick below belongs to it and is not closed separately. A null
    // joystick marks the slot as free.
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
    // SDL's id for this connection, by which button events name the pad; device indexes can shift
    // as pads come and go.
    SDL_JoystickID instance = -1;
};
SdlPad g_pads[zb::PAD_SLOTS];
bool g_padsStarted = false;

SdlWindow* StateOf(PlatformWindow* window) { return static_cast<SdlWindow*>(window->native); }

PlatformWindow* WindowOfEvent(uint32_t windowId) {
    SDL_Window* native = SDL_GetWindowFromID(windowId);
    if (!native) return nullptr;
    // The pointer CreateNative stored under this key; the live check stops events still queued for
    // a window the library has already dropped.
    auto* window = static_cast<PlatformWindow*>(SDL_GetWindowData(native, "zb"));
    return IsLiveWindow(window) ? window : nullptr;
}

// Titles are Shift-JIS bytes; SDL takes UTF-8.
std::string Utf8Title(const char* title) {
    // The + 1 converts the terminating zero too, so the result ends as a C string. On failure the
    // title's bytes are used unconverted.
    char* converted = SDL_iconv_string("UTF-8", "CP932", title, strlen(title) + 1);
    if (!converted) return title;
    std::string text = converted;
    SDL_free(converted);
    return text;
}

int ClientWidth(const PlatformWindow* window) { return window->clientRect.right - window->clientRect.left; }
int ClientHeight(const PlatformWindow* window) { return window->clientRect.bottom - window->clientRect.top; }

// Real size over the library's client size: the two differ at full screen on a display that kept its mode.
void SurfaceScale(PlatformWindow* window, SDL_Surface* surface, double* sx, double* sy) {
    // A surface 1920 wide over a client area 640 wide gives 3.0; an empty client side gives 1.0
    // instead of dividing by zero.
    int width = ClientWidth(window), height = ClientHeight(window);
    *sx = width > 0 ? static_cast<double>(surface->w) / width : 1.0;
    *sy = height > 0 ? static_cast<double>(surface->h) / height : 1.0;
}

SDL_Rect ScaledRect(const RECT& rect, double sx, double sy) {
    // Edges are scaled and the size is taken from them, so neighbours stay joined: at 1.5, columns
    // 1..3 become 1..4 and 3..5 become 4..7.
    int left = static_cast<int>(rect.left * sx), top = static_cast<int>(rect.top * sy);
    int right = static_cast<int>(rect.right * sx), bottom = static_cast<int>(rect.bottom * sy);
    return {left, top, right - left, bottom - top};
}

// True means the caller ignores the report. A match ends the wait and is ignored as well, because
// the library already has that geometry. Asked at 1000 ms, a different report at 1400 is stale; at
// 1501 the wait is over and it counts as real. The unsigned difference also holds when the tick
// count wraps.
bool Stale(SdlWindow* state, bool matchesAsked) {
    if (!state->asking) return false;
    if (matchesAsked || SDL_GetTicks() - state->askedAt > STALE_REPORT_MS) {
        state->asking = false;
        return matchesAsked;
    }
    return true;
}

void HandleWindowEvent(const SDL_WindowEvent& event) {
    PlatformWindow* window = WindowOfEvent(event.windowID);
    if (!window) return;
    SdlWindow* state = StateOf(window);
    switch (event.event) {
        case SDL_WINDOWEVENT_CLOSE: WindowEventCloseBox(window); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: WindowEventFocus(window, 1); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: WindowEventFocus(window, 0); break;
        case SDL_WINDOWEVENT_EXPOSED: WindowEventExposed(window); break;
        case SDL_WINDOWEVENT_MOVED:
            // While full screen or maximised, the place is the window system's doing; it is
            // neither recorded nor reported as a move.
            if (state->fullScreen || window->maximized) break;
            if (Stale(state, event.data1 == state->x && event.data2 == state->y)) break;
            // Recorded before the library hears of it, so an UpdateNative that follows finds the
            // place unchanged and asks for nothing. Sizes below work the same way.
            state->x = event.data1;
            state->y = event.data2;
            WindowEventMoved(window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            if (state->fullScreen || window->maximized || window->minimized) break;
            if (Stale(state, event.data1 == state->width && event.data2 == state->height)) break;
            state->width = event.data1;
            state->height = event.data2;
            WindowEventResized(window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            // Set first for the same reason: otherwise an UpdateNative that follows would see a
            // difference and minimise the window again.
            state->minimized = 1;
            WindowEventMinimized(window);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED: WindowEventMaximized(window); break;
        case SDL_WINDOWEVENT_RESTORED:
            state->minimized = 0;
            WindowEventRestored(window);
            break;
        default: break;
    }
}

// Mouse positions arrive in the window's real pixels; the library counts in its client size.
void ToClient(PlatformWindow* window, int x, int y, int* clientX, int* clientY) {
    SDL_Window* native = StateOf(window)->window;
    // With a real width of 1920 and a client width of 640, x = 960 gives 960 * 640 / 1920 = 320.
    // The product is taken in 64 bits so it cannot overflow; a zero real size leaves the position
    // as it came.
    int width = 0, height = 0;
    SDL_GetWindowSize(native, &width, &height);
    *clientX = width > 0 ? static_cast<int>(static_cast<int64_t>(x) * ClientWidth(window) / width) : x;
    *clientY = height > 0 ? static_cast<int>(static_cast<int64_t>(y) * ClientHeight(window) / height) : y;
}

// The video drivers that have a display to show on, in SDL's own order; empty when none has. SDL would
// otherwise try them all, and Wayland's library complains on standard error of a session it cannot find.
std::string DriversWithADisplay() {
    auto set = [](const char* name) {
        const char* value = OsGetEnvironment(name);
        return value && *value;
    };
    const char* runtime = OsGetEnvironment("XDG_RUNTIME_DIR");
    // Finds a Wayland session by its usual first socket even when WAYLAND_DISPLAY is unset.
    bool waylandSocket = runtime && *runtime && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
    std::string drivers;
    // Builds the comma-separated list that SDL's driver hint takes, such as "x11,wayland".
    auto add = [&](const char* driver) { drivers += (drivers.empty() ? "" : ",") + std::string(driver); };
    if (set("DISPLAY")) add("x11");
    if (set("WAYLAND_DISPLAY") || waylandSocket) add("wayland");
    if (access("/dev/dri/card0", F_OK) == 0) add("KMSDRM");
    return drivers;
}

// ---------------------------------------------------------------- the back-end operations
int Start(char* reason, size_t reasonSize) {
    // A driver named in SDL_VIDEODRIVER is respected: this probe is skipped, and the showsNothing
    // test further down does not refuse it.
    if (!OsGetEnvironment("SDL_VIDEODRIVER")) {
        std::string drivers = DriversWithADisplay();
        if (drivers.empty()) {
            snprintf(reason, reasonSize,
                     "no display for the SDL window back end (DISPLAY and WAYLAND_DISPLAY are unset); "
                     "run under a desktop or Xvfb, or set ZBLIB_WINDOW=headless");
            return -1;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // SDL would otherwise send SDL_QUIT when the last window closes, and PumpEvents would turn
    // that into a quit request.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");       // the library switches it off itself
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // the window procedure decides that
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        snprintf(reason, reasonSize, "the SDL window back end could not start: %s", SDL_GetError());
        return -1;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    driver = driver ? driver : "";
    // Without a display SDL settles on a driver that shows nothing; that is only wanted when asked for.
    bool showsNothing = strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
    if (showsNothing && !OsGetEnvironment("SDL_VIDEODRIVER")) {
        snprintf(reason, reasonSize,
                 "no display for the SDL window back end (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "run under a desktop or Xvfb, or set ZBLIB_WINDOW=headless");
        // The subsystem did start, so it is stopped again before the failure is returned.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return -1;
    }
    // Typed characters (GetTypedCharacter) come from SDL's text events, composed by the input method where there
    // is one; the window's WM_CHAR messages still come from TranslateMessage.
    SDL_StartTextInput();
    // The name tells one display from another: DISPLAY ":0" gives "sdl-x11-:0". While it is empty,
    // DesktopName returns null.
    if (strcmp(driver, "x11") == 0) {
        const char* display = OsGetEnvironment("DISPLAY");
        g_desktopName = std::string("sdl-x11-") + (display ? display : "");
    } else if (strcmp(driver, "wayland") == 0) {
        const char* display = OsGetEnvironment("WAYLAND_DISPLAY");
        g_desktopName = std::string("sdl-wayland-") + (display ? display : "wayland-0");
    } else if (strcmp(driver, "kmsdrm") == 0) {
        g_desktopName = "sdl-kmsdrm";
    }  // dummy and offscreen drivers: no desktop other processes share
    return 0;
}

int CreateNative(PlatformWindow* window) {
    auto* state = new (std::nothrow) SdlWindow;
    if (!state) return -1;
    state->title = Utf8Title(window->title);
    // SDL gets at least 1 by 1, and the clamped size is what is remembered, so UpdateNative, which
    // clamps alike, sees no change.
    int width = ClientWidth(window) > 0 ? ClientWidth(window) : 1;
    int height = ClientHeight(window) > 0 ? ClientHeight(window) : 1;
    // Created hidden; border, resizing and visibility follow from the style in UpdateNative.
    state->window = SDL_CreateWindow(state->title.c_str(), window->clientRect.left, window->clientRect.top, width,
                                     height, SDL_WINDOW_HIDDEN);
    if (!state->window) {
        fprintf(stderr, "zblib: SDL could not create a window: %s\n", SDL_GetError());
        delete state;
        return -1;
    }
    state->x = window->clientRect.left;
    state->y = window->clientRect.top;
    state->width = width;
    state->height = height;
    SDL_SetWindowData(state->window, "zb", window);
    // Set only once everything worked, so a failed creation leaves native untouched.
    window->native = state;
    return 0;
}

void DestroyNative(PlatformWindow* window) {
    SdlWindow* state = StateOf(window);
    if (!state) return;
    // Unlinked first, so events still to come for this SDL window no longer lead to the library's
    // window.
    SDL_SetWindowData(state->window, "zb", nullptr);
    SDL_DestroyWindow(state->window);
    delete state;
    window->native = nullptr;
}

// Compares each property with the remembered state and calls SDL on a difference, so a repeated
// run without changes asks for nothing, save the display mode at full screen, which is set each
// time.
void UpdateNative(PlatformWindow* window) {
    SdlWindow* state = StateOf(window);
    SDL_Window* native = state->window;
    std::string title = Utf8Title(window->title);
    if (title != state->title) {
        state->title = title;
        SDL_SetWindowTitle(native, title.c_str());
    }
    // WS_CAPTION is made of two bits, so both must be set; one of them alone does not make a
    // caption. WS_THICKFRAME counts as a frame too.
    int bordered = (window->style & WS_CAPTION) == WS_CAPTION || (window->style & WS_THICKFRAME);
    if (bordered != state->bordered) {
        state->bordered = bordered;
        SDL_SetWindowBordered(native, bordered ? SDL_TRUE : SDL_FALSE);
    }
    int resizable = (window->style & WS_THICKFRAME) != 0;
    if (resizable != state->resizable) {
        state->resizable = resizable;
        SDL_SetWindowResizable(native, resizable ? SDL_TRUE : SDL_FALSE);
    }
    int topmost = (window->exStyle & WS_EX_TOPMOST) != 0;
    if (topmost != state->topmost) {
        state->topmost = topmost;
        SDL_SetWindowAlwaysOnTop(native, topmost ? SDL_TRUE : SDL_FALSE);
    }
    if (window->fullScreen) {
        DEVMODEA mode;
        GetDisplayModeInForce(&mode);
        SDL_DisplayMode wanted{SDL_PIXELFORMAT_UNKNOWN, static_cast<int>(mode.dmPelsWidth),
                               static_cast<int>(mode.dmPelsHeight), 0, nullptr};
        SDL_DisplayMode closest;
        // SDL picks the nearest mode at least this large; when there is none the window keeps the
        // mode setting it had, and SurfaceScale makes up for the difference.
        if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) SDL_SetWindowDisplayMode(native, &closest);
        // The size and the full-screen switch are sent on entry only; a mode change while full
        // screen goes through the call above.
        if (!state->fullScreen) {
            SDL_SetWindowSize(native, ClientWidth(window), ClientHeight(window));
            SDL_SetWindowFullscreen(native, SDL_WINDOW_FULLSCREEN);
            state->fullScreen = 1;
        }
    } else {
        bool leftFullScreen = state->fullScreen != 0;
        if (leftFullScreen) {
            SDL_SetWindowFullscreen(native, 0);
            state->fullScreen = 0;
        }
        int width = ClientWidth(window) > 0 ? ClientWidth(window) : 1;
        int height = ClientHeight(window) > 0 ? ClientHeight(window) : 1;
        // No geometry is sent while maximised or minimised; whatever still differs is sent by the
        // first update afterwards.
        if (!window->maximized && !window->minimized) {
            // Leaving full screen, the window system's idea of the geometry is not ours: set it again.
            if (leftFullScreen) state->width = state->height = state->x = state->y = -1;
            // After full screen the remembered size is -1, which no clamped width or height can
            // equal, so the size is asked for again.
            if (width != state->width || height != state->height) {
                state->width = width;
                state->height = height;
                // From here reports of another geometry count as stale until the asked-for one
                // arrives or the wait runs out.
                state->asking = true;
                state->askedAt = SDL_GetTicks();
                SDL_SetWindowSize(native, width, height);
            }
            if (window->clientRect.left != state->x || window->clientRect.top != state->y) {
                state->x = window->clientRect.left;
                state->y = window->clientRect.top;
                state->asking = true;
                state->askedAt = SDL_GetTicks();
                SDL_SetWindowPosition(native, state->x, state->y);
            }
        }
    }
    // Comes after the geometry, so a window that appears has already been asked to take its place
    // and size.
    int shown = (window->style & WS_VISIBLE) != 0;
    if (shown != state->shown) {
        state->shown = shown;
        if (shown)
            SDL_ShowWindow(native);
        else
            SDL_HideWindow(native);
    }
    if (window->minimized != state->minimized) {
        state->minimized = window->minimized;
        if (window->minimized)
            SDL_MinimizeWindow(native);
        else
            SDL_RestoreWindow(native);
    }
}

void RaiseNative(PlatformWindow* window) {
    if (window->style & WS_VISIBLE) SDL_RaiseWindow(StateOf(window)->window);
}

// A pad's button event: a game controller reports its buttons by their controller numbers (its joystick's own
// events are left out), a plain joystick by its own.
void ReportPadButton(SDL_JoystickID instance, bool controllerEvent, int button, bool down) {
    for (int slot = 0; slot < zb::PAD_SLOTS; ++slot) {
        const SdlPad& pad = g_pads[slot];
        if (!pad.joystick || pad.instance != instance) continue;
        // The kinds of event must agree: a controller's press arrives both as a controller and as
        // a joystick button event, and only the first is passed on. Ids of pads not yet opened
        // match no slot and are dropped.
        if ((pad.controller != nullptr) == controllerEvent) zb::ReportRawPadButton(slot, button, down);
        return;
    }
}

void PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT: WindowEventQuitRequest(); break;
            case SDL_WINDOWEVENT: HandleWindowEvent(event.window); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                PlatformWindow* window = WindowOfEvent(event.key.windowID);
                int virtualKey = VirtualKeyOfScancode(event.key.keysym.scancode);
                int alt = (SDL_GetModState() & KMOD_ALT) != 0;
                // Repeats are kept from the observer but still go to the window event below, with
                // the repeat flag. The observer hears the key whether or not a library window was
                // found.
                if (!event.key.repeat) zb::ReportRawKey(virtualKey, event.type == SDL_KEYDOWN);
                WindowEventKey(window, virtualKey, 0, event.type == SDL_KEYDOWN, event.key.repeat, alt);
                break;
            }
            case SDL_MOUSEMOTION: {
                PlatformWindow* window = WindowOfEvent(event.motion.windowID);
                if (!window) break;
                int x, y;
                ToClient(window, event.motion.x, event.motion.y, &x, &y);
                zb::ReportRawMouseMove(window, x, y);
                WindowEventMouseMove(window, x, y);
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                PlatformWindow* window = WindowOfEvent(event.button.windowID);
                if (!window) break;
                // Other buttons become -1, which ReportRawMouseButton drops.
                int button = event.button.button == SDL_BUTTON_LEFT     ? 0
                             : event.button.button == SDL_BUTTON_RIGHT  ? 1
                             : event.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                        : -1;
                int x, y;
                ToClient(window, event.button.x, event.button.y, &x, &y);
                zb::ReportRawMouseButton(button, event.type == SDL_MOUSEBUTTONDOWN);
                WindowEventMouseButton(window, button, event.type == SDL_MOUSEBUTTONDOWN, x, y);
                break;
            }
            case SDL_MOUSEWHEEL:
                // A flipped wheel reports the opposite sign, so it is turned back to keep positive
                // as away from the user.
                zb::ReportRawMouseWheel(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y
                                                                                        : event.wheel.y);
                break;
            case SDL_TEXTINPUT: zb::ReportRawText(event.text.text); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                ReportPadButton(event.cbutton.which, true, event.cbutton.button,
                                event.type == SDL_CONTROLLERBUTTONDOWN);
                break;
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP:
                ReportPadButton(event.jbutton.which, false, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
                break;
            case SDL_DISPLAYEVENT: WindowEventDesktopChanged(); break;
            default: break;
        }
    }
}

int Present(PlatformWindow* window, const void* pixels, int width, int height, int pitchBytes, const RECT& source,
            const RECT& destination) {
    SDL_Window* native = StateOf(window)->window;
    // Fetched anew each time, because a resize makes SDL's earlier surface for the window invalid.
    SDL_Surface* target = SDL_GetWindowSurface(native);
    if (!target) return -1;
    // The surface borrows the caller's pixels, which are only read as a blit source;
    // SDL_FreeSurface below leaves them alone.
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32, pitchBytes,
                                                            SDL_PIXELFORMAT_RGB888);
    if (!frame) return -1;
    double sx, sy;
    SurfaceScale(window, target, &sx, &sy);
    SDL_Rect from = {source.left, source.top, source.right - source.left, source.bottom - source.top};
    SDL_Rect to = ScaledRect(destination, sx, sy);
    // Equal sizes need only a plain blit, others are scaled. Either way SDL clips to the target
    // surface, so the destination may reach past the client area, as PresentPixelsToWindow allows.
    int result = from.w == to.w && from.h == to.h ? SDL_BlitSurface(frame, &from, target, &to)
                                                  : SDL_BlitScaled(frame, &from, target, &to);
    SDL_FreeSurface(frame);
    if (result != 0) return -1;
    return SDL_UpdateWindowSurface(native) == 0 ? 0 : -1;
}

// No copy of presented frames is kept here, so there is nothing to hand out.
const uint32_t* PresentedPixels(PlatformWindow*, int*, int*) { return nullptr; }

void FillClient(PlatformWindow* window, const RECT& rect, uint32_t xrgb) {
    SDL_Window* native = StateOf(window)->window;
    SDL_Surface* target = SDL_GetWindowSurface(native);
    if (!target) return;
    double sx, sy;
    SurfaceScale(window, target, &sx, &sy);
    SDL_Rect area = ScaledRect(rect, sx, sy);
    // Repacked through the surface's own format, which may order its channels differently from
    // 0xRRGGBB.
    SDL_FillRect(target, &area, SDL_MapRGB(target->format, (xrgb >> 16) & 255, (xrgb >> 8) & 255, xrgb & 255));
    SDL_UpdateWindowSurface(native);
}

void ToDevMode(const SDL_DisplayMode& from, DEVMODEA* mode) {
    // Bytes rather than bits are asked for: SDL_PIXELFORMAT_RGB888 has 24 colour bits in 4 bytes
    // and is reported as 32.
    int bytes = SDL_BYTESPERPIXEL(from.format);
    *mode = {sizeof(DEVMODEA),
             DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY,
             static_cast<uint32_t>(bytes >= 4   ? 32
                                   : bytes == 3 ? 24
                                                : bytes * 8),
             static_cast<uint32_t>(from.w),
             static_cast<uint32_t>(from.h),
             static_cast<uint32_t>(from.refresh_rate)};
}

void GetDesktopMode(DEVMODEA* mode) {
    SDL_DisplayMode desktop;
    // When SDL cannot tell, mode is left as the caller passed it.
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) ToDevMode(desktop, mode);
}

int GetDisplayMode(int index, DEVMODEA* mode) {
    SDL_DisplayMode offered;
    // Zero for an index outside the list, so a caller can count up from 0 until it fails.
    if (index < 0 || index >= SDL_GetNumDisplayModes(0) || SDL_GetDisplayMode(0, index, &offered) != 0) return 0;
    ToDevMode(offered, mode);
    return 1;
}

void GetCursorPosition(POINT* point) {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
}

void SetCursorPosition(int x, int y) { SDL_WarpMouseGlobal(x, y); }
void ShowCursorNative(int visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void ClipCursorNative(PlatformWindow* window, const RECT* rect) {
    SDL_Window* native = StateOf(window)->window;
    if (!rect) {
        SDL_SetWindowMouseRect(native, nullptr);
        return;
    }
    // The rectangle is in screen coordinates and SDL wants it relative to the window: with the
    // client area at (100, 50), 100..740 by 50..530 becomes 640 by 480 at (0, 0).
    SDL_Rect area = {rect->left - window->clientRect.left, rect->top - window->clientRect.top, rect->right - rect->left,
                     rect->bottom - rect->top};
    SDL_SetWindowMouseRect(native, &area);
}

void GetKeys(uint8_t keys[256]) {
    int count = 0;
    const Uint8* state = SDL_GetKeyboardState(&count);
    // The loop sets entries and clears none, so two scancodes with one virtual key, such as both
    // Enter keys, count as down when either is.
    for (int scancode = 0; scancode < count; ++scancode) {
        if (!state[scancode]) continue;
        int virtualKey = VirtualKeyOfScancode(static_cast<SDL_Scancode>(scancode));
        if (virtualKey > 0 && virtualKey < 256) keys[virtualKey] = 0x80;
    }
    // The scancode table yields only left and right keys, so the side-neutral ones are derived
    // after the loop; TranslateMessage relies on VK_SHIFT.
    keys[VK_SHIFT] = (keys[VK_LSHIFT] | keys[VK_RSHIFT]) & 0x80;
    keys[VK_CONTROL] = (keys[VK_LCONTROL] | keys[VK_RCONTROL]) & 0x80;
    keys[VK_MENU] = (keys[VK_LMENU] | keys[VK_RMENU]) & 0x80;
    SDL_Keymod mods = SDL_GetModState();
    // Bit 0 means switched on, separate from 0x80 for held down.
    if (mods & KMOD_CAPS) keys[VK_CAPITAL] |= 1;
    if (mods & KMOD_NUM) keys[VK_NUMLOCK] |= 1;
}

int JoystickCount() {
    // RefreshPads sets this flag too, so after it no second start is made here.
    if (!g_joysticksStarted) {
        g_joysticksStarted = true;
        SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    }
    int count = SDL_NumJoysticks();
    return count > 0 ? count : 0;
}

void JoystickName(int index, char* name, int size) {
    const char* text = SDL_JoystickNameForIndex(index);
    snprintf(name, static_cast<size_t>(size), "%s", text ? text : "");
}

// ---------------------------------------------------------------- pads

bool IsOpenInstance(SDL_JoystickID instance) {
    for (const SdlPad& pad : g_pads)
        if (pad.joystick && pad.instance == instance) return true;
    return false;
}

// Closes pads that were unplugged and opens new ones into the lowest free slots.
void RefreshPads() {
    if (!g_padsStarted) {
        g_padsStarted = true;
        g_joysticksStarted = true;
        // The window procedure decides what an inactive window does; SDL would drop pad input without the focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
    }
    SDL_JoystickUpdate();
    // Closing goes first, so a slot freed now can be taken by a new pad in the same call.
    for (SdlPad& pad : g_pads) {
        if (!pad.joystick || SDL_JoystickGetAttached(pad.joystick)) continue;
        if (pad.controller)
            SDL_GameControllerClose(pad.controller);
        else
            SDL_JoystickClose(pad.joystick);
        pad = SdlPad{};
    }
    int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
        SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
        // The instance id stays with a connected pad while its index may shift; checking it keeps
        // an open pad from taking a second slot.
        if (instance < 0 || IsOpenInstance(instance)) continue;
        SdlPad* free = nullptr;
        for (SdlPad& pad : g_pads)
            if (!pad.joystick && !free) free = &pad;
        if (!free) return;
        if (SDL_IsGameController(index)) {
            free->controller = SDL_GameControllerOpen(index);
            free->joystick = free->controller ? SDL_GameControllerGetJoystick(free->controller) : nullptr;
        }
        // Also reached when opening as a controller failed: the pad is then tried as a plain
        // joystick. If that fails as well, the slot stays free and the next call tries again.
        if (!free->joystick) {
            free->controller = nullptr;
            free->joystick = SDL_JoystickOpen(index);
        }
        if (free->joystick) free->instance = SDL_JoystickInstanceID(free->joystick);
    }
}

// SDL's diagonals are two direction bits together; the centre and opposite pairs such as up with
// down give -1.
int HatInHundredths(Uint8 hat) {
    switch (hat) {
        case SDL_HAT_UP: return 0;
        case SDL_HAT_RIGHTUP: return 4500;
        case SDL_HAT_RIGHT: return 9000;
        case SDL_HAT_RIGHTDOWN: return 13500;
        case SDL_HAT_DOWN: return 18000;
        case SDL_HAT_LEFTDOWN: return 22500;
        case SDL_HAT_LEFT: return 27000;
        case SDL_HAT_LEFTUP: return 31500;
        default: return -1;
    }
}

// Expects the reading zeroed, as ReadPads leaves it, since button bits are only added.
void ReadController(SDL_GameController* controller, zb::PadReading* reading) {
    static const SDL_GameControllerAxis kAxes[zb::PAD_AXES] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,       SDL_CONTROLLER_AXIS_RIGHTX,
        SDL_CONTROLLER_AXIS_RIGHTY, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
    for (int axis = 0; axis < zb::PAD_AXES; ++axis)
        reading->axes[axis] = SDL_GameControllerGetAxis(controller, kAxes[axis]);
    // The d-pad is the hat; every other button keeps SDL's number.
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX && button < zb::PAD_BUTTONS; ++button)
        if (SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)))
            reading->buttons |= 1u << button;
    // Up and right together make SDL_HAT_RIGHTUP, hence 4500. The d-pad's own button bits are set
    // by the loop above as well.
    Uint8 hat = 0;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_UP)) hat |= SDL_HAT_UP;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN)) hat |= SDL_HAT_DOWN;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT)) hat |= SDL_HAT_LEFT;
    if (SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT)) hat |= SDL_HAT_RIGHT;
    reading->hat = HatInHundredths(hat);
}

void ReadJoystick(SDL_Joystick* joystick, zb::PadReading* reading) {
    // Axes and buttons keep the joystick's own order; those beyond PAD_AXES or PAD_BUTTONS are
    // left out, and missing ones stay zero.
    int axes = SDL_JoystickNumAxes(joystick);
    for (int axis = 0; axis < zb::PAD_AXES && axis < axes; ++axis)
        reading->axes[axis] = SDL_JoystickGetAxis(joystick, axis);
    int buttons = SDL_JoystickNumButtons(joystick);
    for (int button = 0; button < zb::PAD_BUTTONS && button < buttons; ++button)
        if (SDL_JoystickGetButton(joystick, button)) reading->buttons |= 1u << button;
    reading->hat = SDL_JoystickNumHats(joystick) > 0 ? HatInHundredths(SDL_JoystickGetHat(joystick, 0)) : -1;
}

void ReadSdlPads(zb::PadReading* pads) {
    RefreshPads();
    for (int slot = 0; slot < zb::PAD_SLOTS; ++slot) {
        const SdlPad& pad = g_pads[slot];
        if (!pad.joystick) continue;
        zb::PadReading& reading = pads[slot];
        reading.connected = 1;
        const char* name = pad.controller ? SDL_GameControllerName(pad.controller) : SDL_JoystickName(pad.joystick);
        // Names longer than 63 bytes are cut, and a pad without a name gets an empty one.
        snprintf(reading.name, sizeof(reading.name), "%s", name ? name : "");
        if (pad.controller)
            ReadController(pad.controller, &reading);
        else
            ReadJoystick(pad.joystick, &reading);
    }
}

void EnableScreenSaver(int enabled) {
    if (enabled)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

const char* DesktopName() { return g_desktopName.empty() ? nullptr : g_desktopName.c_str(); }

const WindowBackend kSdl = {
    .name = "sdl",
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
    .readPads = ReadSdlPads,
    .enableScreenSaver = EnableScreenSaver,
    .desktopName = DesktopName,
};
}  // namespace

// A static table, so the caller owns nothing; fetching it does not start SDL, which is left to its
// start function.
const WindowBackend* GetSdlWindowBackend() { return &kSdl; }

}  // namespace zb::win32
