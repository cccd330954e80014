// The raw-input observer and the pad reading, over the back end in use.
#include "platform/window/raw_input.h"

#include <cstring>

#include "platform/window/window_backend.h"

namespace zb {
using namespace win32;
namespace {
// Hands input from the back end straight to a single observer and fetches pad states on request.
// Reports check the observer and its callback first, and out-of-range values such as an unmapped
// key (0) or button (-1) are dropped. The pointer is kept, not a copy, so the observer must
// outlive its registration.
const RawInputObserver* g_observer = nullptr;
}  // namespace

void SetRawInputObserver(const RawInputObserver* observer) { g_observer = observer; }

void ReportRawKey(int virtualKey, int down) {
    if (g_observer && g_observer->key && virtualKey > 0 && virtualKey < 256) g_observer->key(virtualKey, down);
}

void ReportRawText(const char* utf8) {
    if (g_observer && g_observer->text && utf8 && utf8[0]) g_observer->text(utf8);
}

void ReportRawMouseMove(HWND window, int clientX, int clientY) {
    if (g_observer && g_observer->mouseMove) g_observer->mouseMove(window, clientX, clientY);
}

void ReportRawMouseButton(int button, int down) {
    if (g_observer && g_observer->mouseButton && button >= 0 && button <= 2) g_observer->mouseButton(button, down);
}

void ReportRawMouseWheel(int steps) {
    if (g_observer && g_observer->mouseWheel && steps != 0) g_observer->mouseWheel(steps);
}

void ReportRawPadButton(int slot, int button, int down) {
    if (g_observer && g_observer->padButton && slot >= 0 && slot < PAD_SLOTS && button >= 0 && button < PAD_BUTTONS)
        g_observer->padButton(slot, button, down);
}

int ReadPads(PadReading pads[PAD_SLOTS]) {
    memset(pads, 0, sizeof(PadReading) * PAD_SLOTS);
    // Set before the back end runs, because 0 would mean the hat points up; slots it leaves alone
    // stay centred, unconnected and zero.
    for (int i = 0; i < PAD_SLOTS; ++i) pads[i].hat = -1;
    const WindowBackend* backend = ActiveWindowBackend();
    if (!backend || !backend->readPads) return 0;
    backend->readPads(pads);
    int count = 0;
    for (int i = 0; i < PAD_SLOTS; ++i) count += pads[i].connected ? 1 : 0;
    return count;
}

}  // namespace zb
