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
#include "platform/window/window.h"

namespace zb {
using win32::HACCEL;
using win32::HINSTANCE;
using win32::HRGN;
using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::RECT;
using win32::WNDPROC;
using win32::WPARAM;

constexpr int LIBRARY_LOCK_WAITERS = 4096;

// Where the library stands on its way out: running, in the end sequence, or asked by the window to close
// while running (the values are the ones the library has always stored).
enum EndingState : int { ENDING_NONE = 0, ENDING_IN_PROGRESS = 1, ENDING_CLOSE_REQUESTED = 4 };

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
    int logUtf8;  // the log file in UTF-8 with LF line ends (else Shift-JIS with CR LF)
    // Strings the program gives and takes: ZB_ENCODING_SHIFT_JIS or ZB_ENCODING_UTF8.
    int stringEncoding;

    // Main window. All default to 0 or empty.
    int styleIndex;         // 0 to 9: the window-mode style pair
    char windowTitle[256];  // empty: "DoRiz" at creation
    char className[256];    // empty: the title, else "Z123987B"
    int iconId;             // 0: the system's application icon
    int modeToggleAllowed;  // Alt+Enter and the maximise button switch modes
    void (*modeToggleCallback)(void* userValue);
    void* modeToggleUserValue;
    int sizableFrame;
    int hiddenWindow;
    int clipCursor;
    int keepWindowOnClose;
    int noQuitMessage;
    int alwaysRun;
    HACCEL acceleratorTable;
    int backgroundColorSet;
    int backgroundRed, backgroundGreen, backgroundBlue;
    LRESULT (*messageHook)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
    void (*activationCallback)(int active, void* userValue);
    void* activationUserValue;
    int allowDoubleStart;
    int imeEnabled;

    // Window geometry. Scales <= 0 count as 1.0.
    double scaleX, scaleY;
    int freeSizing;
    int explicitClientSize, explicitClientWidth, explicitClientHeight;
    int explicitPosition, explicitX, explicitY;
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

// The main window's state; cleared when the window is created.
struct WindowState {
    HWND mainWindow;
    HINSTANCE instance;
    uint32_t mainThread;
    RECT clientRect;  // screen coordinates (window mode)
    int desktopWidth, desktopHeight, desktopDepth;
    int active;
    int quit;
    int destroyed;
    int closePosted;
    int displayChanged;
    int toggleRequest;
    int changingMode;
    int creating;
    int painting;
    int clipped;
    WNDPROC savedWindowProc;  // the user window's own procedure
    HRGN windowRegion;
    int visibleStyle;     // WS_VISIBLE belongs to the window-mode style
    int cursorShownMode;  // 1 shown, 0 hidden
    int cursorShown;      // the state last applied
    void* imeCandidateList;
    int imeInOpenStatusChange;
    int imeOpen;
};

struct SystemState {
    // Kept across the reset at window creation.
    CoreSettings settings;
    SystemInfo sysInfo;
    LogState log;
    LibraryLock lock;
    int starting;
    // COM and the start folder belong to the start sequence, which made them before the window.
    int comStarted;
    char startDirectory[OS_MAX_PATH];

    // Cleared by the reset.
    int initialised;
    int ending;  // an EndingState
    OnScreenLog onScreenLog;
    WindowState window;
};

extern SystemState g_system;

// Zeroes every field of SystemState that is not kept (see the top of this file).
void ResetSystemStateForWindowCreation();

}  // namespace zb
