// Start-up setters: plain values in SystemState, refused once the library runs.
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// Stores start-up choices that can change only until g_system.initialised is set; after that the
// setters refuse with -1 and leave the value alone. Flag setters reduce their argument to 0 or 1
// and pass it on with a reference to the target field. The two text setters first turn the
// program's string into internal text through a PublicCall, then store it under the same start-up
// rule.
int SetBeforeStart(int& setting, int value) {
    if (g_system.initialised) return -1;
    setting = value;
    return 0;
}
}  // namespace

}  // namespace zb

using namespace zb;

int SetWindowlessMode(int flag) { return SetBeforeStart(g_system.settings.windowless, flag != 0); }
int SetNoGraphics(int flag) { return SetBeforeStart(g_system.settings.noGraphics, flag != 0); }
int SetNoSound(int flag) { return SetBeforeStart(g_system.settings.noSound, flag != 0); }
int SetNoInput(int flag) { return SetBeforeStart(g_system.settings.noInput, flag != 0); }
int SetLogDisabled(int flag) { return SetBeforeStart(g_system.settings.logOff, flag != 0); }
int SetLogDatedName(int flag) { return SetBeforeStart(g_system.settings.logDatedName, flag != 0); }
int SetLogNoTimeStamps(int flag) { return SetBeforeStart(g_system.settings.logNoTimeStamps, flag != 0); }
int SetLogUtf8(int flag) { return SetBeforeStart(g_system.settings.logUtf8, flag != 0); }
// The four memory settings live in g_memorySettings, not in g_system, yet the same start-up test
// applies because the helper takes the target by reference.
int SetMemoryLogAll(int flag) { return SetBeforeStart(g_memorySettings.logAll, flag != 0); }
// Stored unchanged, since a negative size has its own meaning: trace every operation.
int SetMemoryTraceSize(int size) { return SetBeforeStart(g_memorySettings.traceSize, size); }
int SetMemoryTotalsAfterEach(int flag) { return SetBeforeStart(g_memorySettings.totalsAfterEach, flag != 0); }
int SetMemoryCheckAfterEach(int flag) { return SetBeforeStart(g_memorySettings.checkAfterEach, flag != 0); }

namespace zb {

namespace {
// Text that does not fit is refused, not cut: a field of 64 bytes takes at most 63 characters.
// Null is refused too, and the old text stays.
int SetTextBeforeStart(char* setting, size_t size, const char* value) {
    if (g_system.initialised || !value) return -1;
    if (strlen(value) >= size) return -1;
    snprintf(setting, size, "%s", value);
    return 0;
}
}  // namespace

}  // namespace zb

int SetWindowTitle(const char* title) {
    zb::PublicCall call("SetWindowTitle");
    // As large as the setting itself, so the converted text is held to the same limit.
    char text[sizeof(g_system.settings.windowTitle)];
    const char* internal = call.ProgramString(title, text, sizeof(text));
    // Separates a failed conversion from a null title, which goes on to the common setter and is
    // refused there.
    if (title && !internal) return call.Failed();
    return call.Result(
        SetTextBeforeStart(g_system.settings.windowTitle, sizeof(g_system.settings.windowTitle), internal));
}
int SetWindowClassName(const char* className) {
    zb::PublicCall call("SetWindowClassName");
    char text[sizeof(g_system.settings.className)];
    const char* internal = call.ProgramString(className, text, sizeof(text));
    if (className && !internal) return call.Failed();
    return call.Result(SetTextBeforeStart(g_system.settings.className, sizeof(g_system.settings.className), internal));
}
int SetWindowStyleIndex(int index) {
    // The range is tested first, so an index outside 0 to 9 gives -1 both before and after the
    // start.
    if (index < 0 || index > 9) return -1;
    return SetBeforeStart(g_system.settings.styleIndex, index);
}
int SetAllowDoubleStart(int flag) { return SetBeforeStart(g_system.settings.allowDoubleStart, flag != 0); }
int SetAlwaysRun(int flag) { return SetBeforeStart(g_system.settings.alwaysRun, flag != 0); }
int SetAllowWindowModeToggle(int flag) { return SetBeforeStart(g_system.settings.modeToggleAllowed, flag != 0); }
int SetSizableWindow(int flag) { return SetBeforeStart(g_system.settings.sizableFrame, flag != 0); }
int SetKeepWindowOnClose(int flag) { return SetBeforeStart(g_system.settings.keepWindowOnClose, flag != 0); }
int SetWindowBackgroundColor(int red, int green, int blue) {
    if (g_system.initialised) return -1;
    CoreSettings& settings = g_system.settings;
    // Records that a colour was chosen, which the components alone cannot show: 0, 0, 0 is a valid
    // choice.
    settings.backgroundColorSet = 1;
    // Keeps the low eight bits instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes
    // 255.
    settings.backgroundRed = red & 255;
    settings.backgroundGreen = green & 255;
    settings.backgroundBlue = blue & 255;
    return 0;
}
