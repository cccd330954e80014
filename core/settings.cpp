// Start-up setters: plain values in SystemState, refused once the library runs.
#include "core/memory.h"
#include "core/system_state.h"
#include "zblib.h"

namespace {
int SetBeforeStart(int& setting, int value) {
    if (g_system.initialised) return -1;
    setting = value;
    return 0;
}
}  // namespace

int SetWindowlessMode(int flag) { return SetBeforeStart(g_system.settings.windowless, flag != 0); }
int SetNoGraphics(int flag) { return SetBeforeStart(g_system.settings.noGraphics, flag != 0); }
int SetNoSound(int flag) { return SetBeforeStart(g_system.settings.noSound, flag != 0); }
int SetNoInput(int flag) { return SetBeforeStart(g_system.settings.noInput, flag != 0); }
int SetLogDisabled(int flag) { return SetBeforeStart(g_system.settings.logOff, flag != 0); }
int SetLogDatedName(int flag) { return SetBeforeStart(g_system.settings.logDatedName, flag != 0); }
int SetLogNoTimeStamps(int flag) { return SetBeforeStart(g_system.settings.logNoTimeStamps, flag != 0); }
int SetMemoryLogAll(int flag) { return SetBeforeStart(g_memorySettings.logAll, flag != 0); }
int SetMemoryTraceSize(int size) { return SetBeforeStart(g_memorySettings.traceSize, size); }
int SetMemoryTotalsAfterEach(int flag) { return SetBeforeStart(g_memorySettings.totalsAfterEach, flag != 0); }
int SetMemoryCheckAfterEach(int flag) { return SetBeforeStart(g_memorySettings.checkAfterEach, flag != 0); }
