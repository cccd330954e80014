// Calls from the lower layers up into the subsystems built on top of them.
//
// The core (log, memory, clocks, main window) sits below every subsystem, and
// the graphics below the fonts and movies, yet a few steps must reach up: a
// fatal error ends the whole library, the message pump refills stream sounds,
// the console draws with a font, a graph plays a movie. Each subsystem answers
// with one constant record of function pointers, every one filled; it installs
// the record in one assignment when it starts and removes it when it ends. No
// record means the subsystem is not running, and the step does nothing.
#pragma once

namespace zb {

// The lifecycle's, installed for the whole run of the library.
struct LibraryHooks {
    // The end sequence and the lock's destruction (FatalError).
    int (*endLibrary)();
    void (*destroyLibraryLock)();
    // The requested screen size and depth from the graphics settings (the main window is made before the
    // graphics start); without the record the window takes 640 x 480 at 16 bits.
    void (*getScreenMode)(int* width, int* height, int* depth);
};

// The graphics', installed while they run.
struct GraphicsHooks {
    int (*graphicsReady)();
    // The screen's colour depth, which picks the software screen image's format (image/memimg.h); without the
    // record 32 bits.
    int (*screenColorDepth)();
    // Whether the graphics draw through the drawing device (not into a software screen image).
    int (*drawsThroughDevice)();
    int (*hasDirectDrawObject)();
    int (*getWaitForVerticalSync)();
    int (*setWaitForVerticalSync)(int flag);
    // The flip, device restore, front-screen refresh, draw target, screen mode and restore callback.
    int (*presentScreen)();
    int (*restoreDrawingDevice)();
    int (*refreshFrontScreen)();
    int (*getDrawTarget)();
    int (*applyScreenMode)(int width, int height, int depth, int force, int refreshRate);
    int (*isGraphRestoreCallbackRegistered)();
    // The window moved: the graphics re-apply their draw area.
    void (*reapplyDrawArea)();
    // The size of the screen the program draws on, and of the picture it makes before the window's scale
    // (they differ when a 320 x 240 screen is shown doubled).
    void (*getScreenPicture)(int* screenWidth, int* screenHeight, int* shownWidth, int* shownHeight);
};

// The fonts', installed by the lifecycle for the run of the library; the graphics start and end them.
struct FontHooks {
    // The font subsystem's start (default font made) and end (no font left), run by the graphics start and end.
    void (*startFonts)();
    void (*endFonts)();
    // After the device was rebuilt: the glyph caches are filled again.
    void (*restoreFonts)();
    // At each flip while the on-screen log holds text: draws its lines on the screen (the flip has set the
    // whole screen as the draw area, no blending and no tint, and puts them back after).
    void (*drawOnScreenLog)();
    // The on-screen console's font: made (lostFlag is set when the font goes) and deleted.
    int (*createConsoleFont)(int size, int* lostFlag);
    void (*deleteFont)(int font);
};

// The movies', installed by the lifecycle for the run of the library.
struct MovieHooks {
    // Opens the file (a full path) as a movie with the graph's movie option and reports its frame size and
    // whether it has alpha. The movie handle, or -1 (after logging why).
    int (*openMovie)(const char* fullPath, int option, int* width, int* height, int* hasAlpha);
    // From now on the movie's frames go into this graph (through TransferImageToGraph or the graph's
    // textures). 0 or -1.
    int (*attachMovieToGraph)(int movie, int graph);
    // Before a movie graph is drawn: the movie moves to the frame its clock selects.
    void (*updateMovie)(int movie);
    // The graph is deleted: its movie goes with it.
    void (*closeMovie)(int movie);
    // The window loses and regains the focus.
    void (*pauseAllMovies)();
    void (*resumeAllMovies)();
};

// The sound subsystem's, installed while its device is open.
struct SoundHooks {
    // Refills every stream sound (message pump).
    void (*refillStreamSounds)();
};

// The input subsystem's, installed while it runs.
struct InputHooks {
    int (*reacquireInputDevices)();
    // Ends input (the device rebuild does; the next key query starts it again).
    int (*terminateInput)();
    // The frame boundary, at every ProcessWindowMessages.
    void (*beginInputFrame)();
};

// The records installed now; null for a subsystem that is not running.
struct InstalledHooks {
    const LibraryHooks* library;
    const GraphicsHooks* graphics;
    const FontHooks* fonts;
    const MovieHooks* movies;
    const SoundHooks* sound;
    const InputHooks* input;
};

extern InstalledHooks g_hooks;

}  // namespace zb
