// zblib: a game and multimedia library with one flat set of functions.
//
// Objects the library creates (graphs, fonts, sounds, movies, images) are
// integer handles; every failure returns -1 and is written, in Japanese, to
// the log file "Log.txt" (Shift-JIS). Settings are made by setter functions
// before InitializeLibrary. Call the library from the thread that started it.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- lifecycle
int InitializeLibrary();
int TerminateLibrary();
// 0 while the program may go on, -1 once it must end (window closed, quit).
int ProcessWindowMessages();

// Start-up settings (before InitializeLibrary; -1 once it runs).
int SetWindowlessMode(int flag);  // no window at all
int SetNoGraphics(int flag);      // the graphics subsystem does not start
int SetNoSound(int flag);         // the sound subsystem does not start
int SetNoInput(int flag);         // the input subsystem does not start

// ---------------------------------------------------------------- log
int SetLogDisabled(int flag);      // no log file, no debugger output
int SetLogDatedName(int flag);     // "Log<year>_<month>_<day>_<hour>_<min>_<sec>.txt"
int SetLogNoTimeStamps(int flag);  // lines start without the millisecond stamp

// ---------------------------------------------------------------- memory tracing
int SetMemoryLogAll(int flag);
int SetMemoryTraceSize(int size);  // negative: trace every operation
int SetMemoryTotalsAfterEach(int flag);
int SetMemoryCheckAfterEach(int flag);

// ---------------------------------------------------------------- files and archives
// Files are looked up in ZBA archives first: a folder DATA is covered by an
// archive DATA.ZBA beside it. These settings are made before InitializeLibrary
// (-1 once it runs, or for a value out of range).
int SetUsePlainFilesOnly(int flag);              // 1: no archive lookup at all
int SetArchiveExtension(const char* extension);  // "ZBA"; null or "" restores it; at most 15 bytes, no separators
int SetArchiveKeyString(const char* key);        // the archives' key; null or "": none (the fill byte is used)
int SetArchiveKeyFillByte(int value);            // 0-255, used for all 12 key bytes without a key string; 0xA5
int SetArchiveSecondKeyString(const char* key);  // the key tried second; null or "" restores "ZBLIB-KEY2nd"

// ---------------------------------------------------------------- time
int GetTickMilliseconds(int ignored);

// ---------------------------------------------------------------- window
// 1: run in a window, 0: full screen. Before InitializeLibrary it only records the choice; on a live
// window it restyles it, has the screen made anew and waits (2 s at most) for the display to settle.
// 0, or the result of making the screen anew.
int ChangeWindowMode(int windowed);

// Main-window settings, made before InitializeLibrary (-1 once it runs).
int SetWindowTitle(const char* title);          // empty: "DoRiz"
int SetWindowClassName(const char* className);  // empty: the title, else "Z123987B"; also the double-start key
int SetWindowStyleIndex(int index);             // 0 to 9
int SetAllowDoubleStart(int flag);              // a second instance goes on
int SetAlwaysRun(int flag);                     // keep running while the window is inactive
int SetAllowWindowModeToggle(int flag);         // Alt+Enter and the maximise button switch modes
int SetSizableWindow(int flag);                 // a sizable frame
int SetKeepWindowOnClose(int flag);             // the close box does not end the program
int SetWindowBackgroundColor(int red, int green, int blue);  // before graphics start

// ---------------------------------------------------------------- input
// 1 while the key (a DirectInput key code: 1 Escape, 200 Up, 203 Left,
// 205 Right, 208 Down, ...) is held, else 0. Holds the caller while the window is
// inactive; the key table is read at most once per millisecond. The first call
// before the library starts only starts input and returns 0.
int IsKeyDown(int keyCode);

// ---------------------------------------------------------------- graphics
// The screen is drawn by a Direct3D-9-style device, or, when none can be made or
// hardware drawing is switched off, in software into an image copied to the window.
int SetUseHardwareDrawing(int flag);  // before InitializeLibrary (-1 once it runs); 1 by default
int GetUseHardwareDrawing();
int SetWaitForVerticalSync(int flag);  // 1 by default: each flip waits for the display's next frame
int GetWaitForVerticalSync();
int GetScreenSize(int* width, int* height);  // 640 x 480 unless set; null pointers skipped
int GetScreenColorDepth();                   // 16 unless set
// The size as the program sees it (320 x 240 while a 640 x 480 screen stands in for it).
int GetScreenMode(int* width, int* height, int* colorDepth);

struct DisplayModeEntry {
    int width;
    int height;
    int bitsPerPixel;
    int refreshRate;
};
// Modes of the primary display with more than 15 bits per pixel.
int GetDisplayModeCount();
DisplayModeEntry GetDisplayModeEntry(int index);  // all four fields -1 for an index out of range

class IDirectDraw7;
IDirectDraw7* GetDirectDrawObject();  // null when there is none
int EnableDialogBoxMode(int flag);

// Draw targets: -2 the back screen, -4 the front screen.
int SelectDrawTarget(int graph);
int ClearDrawTarget();
int PresentScreen();
int BlitGraph(int x, int y, int graph, int transparent);
int DrawRectangle(int left, int top, int right, int bottom, uint32_t color, int fill);
uint32_t MakeDisplayColor(int red, int green, int blue);

// ---------------------------------------------------------------- text
int DrawFormattedText(int x, int y, uint32_t color, const char* format, ...);

// ---------------------------------------------------------------- movies
int OpenMovieGraph(const char* fileName, int flags);
// playType 3: loop.
int StartMovieGraph(int graph, int playType, int resumeOnly);
int TellMovieToGraph(int graph);
int GetLastUpdateTimeMovieToGraph(int graph);
