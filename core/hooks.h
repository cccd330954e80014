// Calls from the core up into subsystems that are built on top of it.
//
// The core (log, memory, clocks, main window) sits below every subsystem, yet
// a few of its steps must reach up: a fatal error ends the whole library, the
// message pump refills stream sounds, the console draws with a font. Each
// subsystem fills its slots when it starts and clears them when it ends; an
// empty slot means the subsystem is not running (or does not fill that slot
// yet: those are marked "not filled yet") and the step does nothing.
#pragma once

namespace zb {

// How the graphics draw: through the drawing device (Direct3D mode) or into a software screen image.
enum DrawingMode : int { DRAWING_MODE_SOFTWARE = 0, DRAWING_MODE_DIRECT3D = 1 };

struct CoreHooks {
    // Set by the lifecycle: the end sequence and the lock's destruction (FatalError).
    int (*endLibrary)();
    void (*destroyLibraryLock)();
    // Set by the sound subsystem while its device is open: refill every stream sound (message pump).
    void (*refillStreamSounds)();
    // For the on-screen console: set by the graphics subsystem; the font slots are not filled yet.
    int (*graphicsReady)();
    int (*createConsoleFont)(int size, int* lostFlag);
    void (*deleteFont)(int font);
    // Set by the graphics subsystem: the screen's colour depth, which picks the software
    // screen image's format (image/memimg.h); empty means 32 bits.
    int (*screenColorDepth)();

    // Used by the main window (window procedure, painting, mode switch). Set by the lifecycle from the
    // graphics settings: the requested screen size and depth; empty means 640 x 480 at 16 bits.
    void (*getScreenMode)(int* width, int* height, int* depth);
    // For the graphics subsystem: the flip, device restore, front-screen refresh, draw target, screen mode and
    // restore callback are not filled yet; the vertical-sync wait, the drawing mode and the DirectDraw check are.
    int (*presentScreen)();
    int (*restoreDrawingDevice)();
    int (*refreshFrontScreen)();
    int (*getDrawTarget)();
    int (*getWaitForVerticalSync)();
    int (*setWaitForVerticalSync)(int flag);
    int (*applyScreenMode)(int width, int height, int depth, int force, int refreshRate);
    int (*isGraphRestoreCallbackRegistered)();
    // A DrawingMode value.
    int (*drawingMode)();
    int (*hasDirectDrawObject)();
    // The window moved: the graphics re-apply their draw area. Not filled yet.
    void (*reapplyDrawArea)();
    // For the movie subsystem. Not filled yet.
    void (*pauseAllMovies)();
    void (*resumeAllMovies)();
    // Set by the input subsystem while it runs.
    int (*reacquireInputDevices)();
    // Ends input (the device rebuild does; the next key query starts it again).
    int (*terminateInput)();
    // Set by the input subsystem while it runs: the frame boundary, at every ProcessWindowMessages.
    void (*beginInputFrame)();
    // Set by the graphics subsystem: the size of the screen the program draws on, and of the picture it makes
    // before the window's scale (they differ when a 320 x 240 screen is shown doubled).
    void (*getScreenPicture)(int* screenWidth, int* screenHeight, int* shownWidth, int* shownHeight);
};

extern CoreHooks g_hooks;

}  // namespace zb
