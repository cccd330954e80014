// The graphics subsystem's steps in the library's start and end sequences.
#pragma once

namespace zb {

// The requested screen (defaults 640 x 480, 16 bits) and whether full screen has a mode
// of that size (the display-mode list is built on first need).
void GetRequestedScreenSize(int* width, int* height);
int GetRequestedColorDepth();
int HasDisplayModeOfSize(int width, int height);
int IsHardwareDrawingAllowed();
// Puts the library's own graph-restore callback back in place.
void ResetGraphRestoreCallback();
// The whole start of the subsystem: 0, or -1 when not even the software mode can run.
int StartGraphics();
// The whole end: every graph, the device, the screen images and the shader pack. 0.
int EndGraphics();

}  // namespace zb
