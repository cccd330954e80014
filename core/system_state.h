// SystemState: the runtime core's one record of settings, lifecycle flags,
// log state, system information, the library lock and the main window.
//
// Settings are set before InitializeLibrary and survive the reset that the
// main-window creation performs (ResetSystemStateForWindowCreation); so do
// the system information, the log's folder, file name and start time, and
// the lock. Everything else returns to zero at that reset.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

constexpr int LIBRARY_LOCK_WAITERS = 4096;

struct LibraryLockWaiter {
    uint32_t threadId;
    OsEvent* event;
};

struct LibraryLock {
    int created;
    int recursion;
    int held;
    uint32_t owner;  // 0xFFFFFFFF when free
    LibraryLockWaiter waiters[LIBRARY_LOCK_WAITERS];
    int waiterCount;
    OsCriticalSection* guard;
};

struct CoreSettings {
    // Which subsystems start.
    int windowMode;
    int windowless;
    int userWindow;
    int noGraphics;
    int noSound;
    int noInput;
    // Log.
    int logOff;
    int logDatedName;
    int logNoTimeStamps;
};

struct SystemInfo {
    char osDescription[256];
    char cpuName[64];
    int cpuSpeedMhz;
    uint32_t availableMemory;
    uint32_t totalMemory;
    int osCode;
    int mmx, sse, sse2;
    int hasTimeStampCounter;
    uint64_t timeStampTicksPerSecond;
    int64_t performanceFrequency;
    int usePerformanceCounter;
};

struct LogState {
    char folder[OS_MAX_PATH];
    char fileName[64];
    int tabLevel;
    int midLine;
    uint32_t startTime;
};

constexpr int ON_SCREEN_LOG_LINES = 80;
constexpr int ON_SCREEN_LOG_LINE_BYTES = 255;

struct OnScreenLog {
    int started;
    int font;
    int fontLost;
    int fontSize;
    int hasText;
    char lines[ON_SCREEN_LOG_LINES][ON_SCREEN_LOG_LINE_BYTES];
};

// The part of the main window's state that the rest of the core reads.
struct WindowState {
    void* mainWindow;
    uint32_t mainThread;
    int active;
    int quit;
    int destroyed;
    int closePosted;
};

struct SystemState {
    // Kept across the reset at window creation.
    CoreSettings settings;
    SystemInfo sysInfo;
    LogState log;
    LibraryLock lock;
    int starting;

    // Cleared by the reset.
    int initialised;
    int ending;
    int comStarted;
    char startDirectory[OS_MAX_PATH];
    OnScreenLog onScreenLog;
    WindowState window;
};

extern SystemState g_system;

// Zeroes every field of SystemState that is not kept (see the top of this file).
void ResetSystemStateForWindowCreation();
