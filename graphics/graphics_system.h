// The graphics subsystem's steps in the library's start and end sequences.
#pragma once

// The requested screen (defaults 640 × 480, 16 bits).
void GetRequestedScreenSize(int* width, int* height);
int GetRequestedColorDepth();
int HasDisplayModeOfSize(int width, int height);
int IsHardwareDrawingAllowed();
// Puts the library's own graph-restore callback back in place.
void ResetGraphRestoreCallback();
int StartGraphics();
int EndGraphics();
