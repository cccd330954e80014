// The main window and its message pump.
#pragma once

// Start step 15: resets SystemState, logs the memory totals, runs the timer test,
// refuses a second instance and creates the window. 0 or -1.
int CreateMainWindow();
// End step: takes the window down. 0.
int DestroyMainWindow();
// Dispatches waiting messages; 0 while the program may go on, -1 once it must end.
int PumpWindowMessages();
// Holds the caller while the window is inactive.
void WaitWhileInactive();
void BringToForeground(void* window, int topmost);
// Planes × bits per pixel of the desktop (the value stored at creation once the library runs).
int GetDesktopColorDepth();
