// zblib public functions: the main window. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- window
// 1: run in a window, 0: full screen. Before InitializeLibrary it only records the choice; on a live
// window it restyles it, has the screen made anew and waits (2 s at most) for the display to settle.
// 0, or the result of making the screen anew.
int ChangeWindowMode(int windowed);

// Main-window settings, made before InitializeLibrary (-1 once it runs).
int SetWindowTitle(const char* title);          // empty: "DoRiz"; -1 when the title is not in Shift-JIS's repertoire
int SetWindowClassName(const char* className);  // empty: the title, else "Z123987B"; also the double-start key
int SetWindowStyleIndex(int index);             // 0 to 9
int SetAllowDoubleStart(int flag);              // a second instance goes on
int SetAlwaysRun(int flag);                     // keep running while the window is inactive
int SetAllowWindowModeToggle(int flag);         // Alt+Enter and the maximise button switch modes
int SetSizableWindow(int flag);                 // a sizable frame
int SetKeepWindowOnClose(int flag);             // the close box does not end the program
int SetWindowBackgroundColor(int red, int green, int blue);  // ClearDrawTarget's colour (black unless set)
