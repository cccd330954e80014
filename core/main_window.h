// The main window: its creation and end, its window procedure, the message
// pump that paces the program and holds it while the window is inactive,
// window-mode switching and geometry, and the accessors other subsystems use.
//
// The window settings and state live in SystemState (core/system_state.h).
// Steps that reach graphics, movies or input go through core/hooks.h and do
// nothing while their slot is empty.
#pragma once

#include "platform/window/window.h"

namespace zb {
using win32::HWND;
using win32::LPARAM;
using win32::LRESULT;
using win32::RECT;
using win32::WPARAM;

// ---------------------------------------------------------------- creation, pump, end (main_window.cpp)
// At the library's start, after the system report: resets SystemState, logs the memory totals, runs the timer
// test, refuses a second instance and creates the window. 0 or -1.
int CreateMainWindow();
// At the library's end: takes the window down. 0.
int DestroyMainWindow();
// Dispatches at most five waiting messages; while the window is inactive it holds the caller (refilling
// stream sounds) until the window is active again. 0 while the program may go on, -1 once it must end.
int PumpWindowMessages();
// Holds the caller while the window is inactive.
void WaitWhileInactive();
void BringToForeground(HWND window, int topmost);
// The window-mode style pair of the style index with the additions the settings make.
void GetWindowModeStyles(uint32_t* style, uint32_t* exStyle);

// ---------------------------------------------------------------- the window procedure (window_proc.cpp)
LRESULT MainWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// ---------------------------------------------------------------- mode and geometry (window_mode.cpp)
// ChangeWindowMode (zblib.h) is the public entry.
int SetWindowModeFlag(int flag);
// The client area in screen coordinates; out is left as it was when the window is gone.
void ReadClientRectangle(HWND window, RECT* out);
// The window-mode frame for the given styles: the scaled (or explicit) client size, centred on the
// desktop unless an explicit position is set.
void WindowedRectangle(uint32_t style, uint32_t exStyle, RECT* rect);
// Applies the styles and size of the current mode to the live window. 0.
int RestyleMainWindow();
// Sets the window's size so that its client area has the wanted size. 0.
int FitMainWindow();
// The stored scales in window mode (values <= 0 count as 1.0), 1.0 and 1.0 in full screen; returns scale X.
double GetWindowScale(double* scaleX, double* scaleY);
// The cursor in the library's screen coordinates (client area, divided by the scales, in window mode).
int GetCursorPosition(int* x, int* y);
// 1 or 0 stores a new cursor-shown mode and applies it; -1 applies the stored one again. 0.
int ApplyCursorShown(int mode);
// The border-drag rules on the dragged rectangle (window coordinates of the frame). 0.
int ApplySizingRules(int edge, RECT* dragged);
// The client rectangle follows a move of the window (WM_MOVE, window mode).
void FollowWindowMove(HWND window, int clientLeft, int clientTop);

// ---------------------------------------------------------------- accessors
HWND GetMainWindowHandle();
int GetWindowModeFlag();
int IsMainWindowActive();
int IsQuitSet();
int IsClosePosted();
// The client area in screen coordinates (window mode; the screen rectangle in full screen).
RECT GetMainClientRect();
// Client width and height of the main window now; 0 and 0 without one.
void GetMainClientSize(int* width, int* height);
// The desktop's width, height and depth: the values stored at creation once the library is initialised,
// else read from the system now.
void GetDesktopMode(int* width, int* height, int* depth);
// Planes × bits per pixel of the desktop (GetDesktopMode's depth).
int GetDesktopColorDepth();
// The library's screen size and depth (the graphics settings; 640 x 480 at 16 bits without them).
void GetLibraryScreenMode(int* width, int* height, int* depth);

}  // namespace zb
