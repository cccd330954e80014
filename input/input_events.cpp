// Key and button edges, typed text, the mouse and the pads, from the window
// back end's raw input.
#include "input/input_events.h"

#include <cmath>
#include <cstring>

#include "core/hooks.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "core/text_encoding.h"
#include "input/input_system.h"
#include "platform/window/raw_input.h"
#include "zblib.h"

namespace zb {
namespace {
constexpr int TYPED_QUEUE = 64;
constexpr int MOUSE_BUTTONS = 3;

struct Edges {
    uint8_t keyPressed[256], keyReleased[256];  // by DirectInput key code
    uint8_t mousePressed[MOUSE_BUTTONS], mouseReleased[MOUSE_BUTTONS];
    int wheel;
};

struct TypedCharacter {
    char bytes[5];  // zero-terminated, in the program's encoding
};

struct InputEvents {
    bool listening;
    Edges pending, frame;
    uint8_t mouseDown[MOUSE_BUTTONS];
    int mouseClientX, mouseClientY;
    TypedCharacter typed[TYPED_QUEUE];
    int typedFirst, typedCount;
    PadReading pads[PAD_SLOTS], previousPads[PAD_SLOTS];
    // Button events of the frame under way, and the edges of the frame before, by slot.
    uint32_t padDownEvents[PAD_SLOTS], padUpEvents[PAD_SLOTS];
    uint32_t padPressed[PAD_SLOTS], padReleased[PAD_SLOTS];
    double deadZone = 0.25;
};
InputEvents g_events;

// Marks the DirectInput codes of a virtual key (Enter gives both Enter codes, as the key table does).
void OnKey(int virtualKey, int down) {
    for (int i = 0; i < kKeyTranslationCount; ++i) {
        if (kKeyTranslations[i].virtualKey != virtualKey) continue;
        uint8_t code = kKeyTranslations[i].directInputCode;
        (down ? g_events.pending.keyPressed : g_events.pending.keyReleased)[code] = 1;
    }
}

void QueueCharacter(const char* bytes, size_t length) {
    if (g_events.typedCount == TYPED_QUEUE || length == 0 || length > 4) return;  // a full queue drops new ones
    TypedCharacter& slot = g_events.typed[(g_events.typedFirst + g_events.typedCount) % TYPED_QUEUE];
    memcpy(slot.bytes, bytes, length);
    slot.bytes[length] = 0;
    g_events.typedCount += 1;
}

// Each character as the program reads it; one that Shift-JIS lacks is dropped in the Shift-JIS encoding.
void OnText(const char* utf8) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8);
    size_t length = strlen(utf8);
    for (size_t i = 0, used = 0; i < length; i += used) {
        uint32_t codePoint = DecodeUtf8(bytes + i, length - i, &used);
        char character[5] = {};
        int characterLength = EncodeUtf8(codePoint, character);
        if (codePoint < 0x20 || codePoint == 0x7F) continue;
        if (StringsAreUtf8()) {
            QueueCharacter(character, static_cast<size_t>(characterLength));
            continue;
        }
        char shiftJis[8];
        if (Utf8ToShiftJis(character, shiftJis, sizeof(shiftJis))) QueueCharacter(shiftJis, strlen(shiftJis));
    }
}

void OnMouseMove(HWND window, int clientX, int clientY) {
    if (window != g_system.window.mainWindow) return;
    g_events.mouseClientX = clientX;
    g_events.mouseClientY = clientY;
}

void OnMouseButton(int button, int down) {
    g_events.mouseDown[button] = down != 0;
    (down ? g_events.pending.mousePressed : g_events.pending.mouseReleased)[button] = 1;
}

void OnMouseWheel(int steps) { g_events.pending.wheel += steps; }

void OnPadButton(int slot, int button, int down) {
    (down ? g_events.padDownEvents : g_events.padUpEvents)[slot] |= 1u << button;
}

const RawInputObserver kObserver = {OnKey, OnText, OnMouseMove, OnMouseButton, OnMouseWheel, OnPadButton};

// A change of the state between two readings is an edge; so is a press and release that both fell between them
// (the state never showed it). An event reported a frame late adds nothing the state has not shown.
void ComputePadEdges() {
    for (int slot = 0; slot < PAD_SLOTS; ++slot) {
        uint32_t now = g_events.pads[slot].buttons, before = g_events.previousPads[slot].buttons;
        uint32_t tapped = g_events.padDownEvents[slot] & g_events.padUpEvents[slot] & ~now & ~before;
        g_events.padPressed[slot] = (now & ~before) | tapped;
        g_events.padReleased[slot] = (before & ~now) | tapped;
        g_events.padDownEvents[slot] = g_events.padUpEvents[slot] = 0;
    }
}

bool IsPad(int pad) { return pad >= 0 && pad < PAD_SLOTS && g_events.pads[pad].connected; }
bool IsPadButton(int pad, int button) { return IsPad(pad) && button >= 0 && button < PAD_BUTTONS; }
bool IsMouseButton(int button) { return button >= 0 && button < MOUSE_BUTTONS; }
bool IsKeyCode(int code) { return code >= 0 && code < 256; }

// Outside the dead zone the rest of the half is stretched to the full 0..1000.
int ScaledAxis(int value, bool trigger) {
    double half = value < 0 ? 32768.0 : 32767.0;
    double share = std::fabs(value) / half;
    if (share <= g_events.deadZone) return 0;
    double scaled = (share - g_events.deadZone) / (1.0 - g_events.deadZone) * 1000.0;
    int result = static_cast<int>(scaled + 0.5);
    if (result > 1000) result = 1000;
    if (trigger && value < 0) return 0;
    return value < 0 ? -result : result;
}
}  // namespace

void StartInputEvents() {
    memset(&g_events.pending, 0, sizeof(g_events.pending));
    memset(&g_events.frame, 0, sizeof(g_events.frame));
    memset(g_events.mouseDown, 0, sizeof(g_events.mouseDown));
    g_events.typedFirst = g_events.typedCount = 0;
    memset(g_events.pads, 0, sizeof(g_events.pads));
    memset(g_events.previousPads, 0, sizeof(g_events.previousPads));
    memset(g_events.padDownEvents, 0, sizeof(g_events.padDownEvents));
    memset(g_events.padUpEvents, 0, sizeof(g_events.padUpEvents));
    memset(g_events.padPressed, 0, sizeof(g_events.padPressed));
    memset(g_events.padReleased, 0, sizeof(g_events.padReleased));
    SetRawInputObserver(&kObserver);
    g_events.listening = true;
}

void StopInputEvents() {
    if (!g_events.listening) return;
    SetRawInputObserver(nullptr);
    g_events.listening = false;
}

void BeginInputFrame() {
    g_events.frame = g_events.pending;
    memset(&g_events.pending, 0, sizeof(g_events.pending));
    memcpy(g_events.previousPads, g_events.pads, sizeof(g_events.pads));
    ReadPads(g_events.pads);
    ComputePadEdges();
}

}  // namespace zb

using namespace zb;

int IsKeyPressed(int keyCode) { return zb::IsKeyCode(keyCode) ? g_events.frame.keyPressed[keyCode] : 0; }
int IsKeyReleased(int keyCode) { return zb::IsKeyCode(keyCode) ? g_events.frame.keyReleased[keyCode] : 0; }

int GetTypedCharacter(char* buffer, int size) {
    if (!buffer) return -1;
    if (g_events.typedCount == 0) {
        if (size > 0) buffer[0] = 0;
        return 0;
    }
    const zb::TypedCharacter& character = g_events.typed[g_events.typedFirst];
    int length = static_cast<int>(strlen(character.bytes));
    if (size < length + 1) return -1;
    memcpy(buffer, character.bytes, static_cast<size_t>(length) + 1);
    g_events.typedFirst = (g_events.typedFirst + 1) % zb::TYPED_QUEUE;
    g_events.typedCount -= 1;
    return length;
}

int ClearTypedCharacters() {
    g_events.typedFirst = g_events.typedCount = 0;
    return 0;
}

int GetMousePosition(int* x, int* y) {
    int clientX = g_events.mouseClientX, clientY = g_events.mouseClientY;
    // The client area shows the screen's picture: scaled by the window in window mode, stretched over the
    // whole client area at full screen; a 320 x 240 screen is shown doubled.
    int screenWidth = 640, screenHeight = 480, shownWidth = 640, shownHeight = 480;
    if (g_hooks.graphics) g_hooks.graphics->getScreenPicture(&screenWidth, &screenHeight, &shownWidth, &shownHeight);
    double shownX = clientX, shownY = clientY;
    if (g_system.settings.windowMode) {
        double scaleX = 1.0, scaleY = 1.0;
        GetWindowScale(&scaleX, &scaleY);
        shownX = clientX / scaleX;
        shownY = clientY / scaleY;
    } else {
        RECT client{0, 0, 0, 0};
        if (g_system.window.mainWindow) GetClientRect(g_system.window.mainWindow, &client);
        if (client.right > 0) shownX = static_cast<double>(clientX) * shownWidth / client.right;
        if (client.bottom > 0) shownY = static_cast<double>(clientY) * shownHeight / client.bottom;
    }
    if (x) *x = static_cast<int>(std::floor(shownX * screenWidth / shownWidth));
    if (y) *y = static_cast<int>(std::floor(shownY * screenHeight / shownHeight));
    return 0;
}

int IsMouseButtonDown(int button) { return zb::IsMouseButton(button) ? g_events.mouseDown[button] : 0; }
int IsMouseButtonPressed(int button) { return zb::IsMouseButton(button) ? g_events.frame.mousePressed[button] : 0; }
int IsMouseButtonReleased(int button) { return zb::IsMouseButton(button) ? g_events.frame.mouseReleased[button] : 0; }
int GetMouseWheelSteps() { return g_events.frame.wheel; }

int SetMouseCursorVisible(int visible) { return ApplyCursorShown(visible ? 1 : 0); }

int GetPadCount() {
    int count = 0;
    for (const zb::PadReading& pad : g_events.pads) count += pad.connected ? 1 : 0;
    return count;
}

int IsPadConnected(int pad) { return zb::IsPad(pad) ? 1 : 0; }

int GetPadAxis(int pad, int axis) {
    if (!zb::IsPad(pad) || axis < 0 || axis >= zb::PAD_AXES) return 0;
    return zb::ScaledAxis(g_events.pads[pad].axes[axis], axis >= ZB_PAD_AXIS_TRIGGER_LEFT);
}

int SetPadDeadZone(double zone) {
    if (!(zone >= 0.0 && zone <= 0.99)) return -1;
    g_events.deadZone = zone;
    return 0;
}

int IsPadButtonDown(int pad, int button) {
    return zb::IsPadButton(pad, button) && (g_events.pads[pad].buttons >> button & 1u) ? 1 : 0;
}

int IsPadButtonPressed(int pad, int button) {
    return zb::IsPadButton(pad, button) && (g_events.padPressed[pad] >> button & 1u) ? 1 : 0;
}

int IsPadButtonReleased(int pad, int button) {
    return zb::IsPadButton(pad, button) && (g_events.padReleased[pad] >> button & 1u) ? 1 : 0;
}

int GetPadHat(int pad) { return zb::IsPad(pad) ? g_events.pads[pad].hat : -1; }
