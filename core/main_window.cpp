// Main window creation and the message pump. This build has no window yet:
// the creation runs the steps that do not need one (state reset, memory
// totals, timer test) and the pump only reports the quit flag.
#include "core/main_window.h"

#include <cstdio>

#include "core/clock.h"
#include "core/log.h"
#include "core/system_state.h"
#include "platform/os/os.h"

int CreateMainWindow() {
    ResetSystemStateForWindowCreation();
    g_system.window.mainThread = OsGetCurrentThreadId();

    uint64_t total = 0;
    uint64_t available = 0;
    OsGetMemoryStatus(&total, &available);
    const double toMb = 1.0 / (1024.0 * 1024.0);
    WriteLogFormat("メモリ総量:%.2fMB  空きメモリ領域:%.2fMB ", total * toMb, available * toMb);
    char debugText[64];
    snprintf(debugText, sizeof(debugText), "%.2fMB\n", available * toMb);
    OsDebugOutput(debugText);
    g_system.sysInfo.totalMemory = static_cast<uint32_t>(total > 0xFFFFFFFFu ? 0xFFFFFFFFu : total);
    g_system.sysInfo.availableMemory = static_cast<uint32_t>(available > 0xFFFFFFFFu ? 0xFFFFFFFFu : available);

    g_system.sysInfo.performanceFrequency = OsQueryPerformanceFrequency();
    RunTimerTest();
    g_system.window.active = 1;
    return 0;
}

int DestroyMainWindow() {
    g_system.window.destroyed = 1;
    g_system.window.quit = 1;
    return 0;
}

int PumpWindowMessages() { return g_system.window.quit ? -1 : 0; }

void WaitWhileInactive() {}

void BringToForeground(void*, int) {}

int GetDesktopColorDepth() { return 32; }
