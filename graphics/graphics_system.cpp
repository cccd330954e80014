// Placeholder graphics until the drawing device is built: it starts, draws
// nothing, and the drawing functions report failure.
#include "graphics/graphics_system.h"

#include "zblib.h"

void GetRequestedScreenSize(int* width, int* height) {
    *width = 640;
    *height = 480;
}
int GetRequestedColorDepth() { return 16; }
int HasDisplayModeOfSize(int, int) { return 1; }
int IsHardwareDrawingAllowed() { return 1; }
void ResetGraphRestoreCallback() {}
int StartGraphics() { return 0; }
int EndGraphics() { return 0; }

int SelectDrawTarget(int) { return -1; }
int ClearDrawTarget() { return -1; }
int PresentScreen() { return -1; }
int BlitGraph(int, int, int, int) { return -1; }
int DrawRectangle(int, int, int, int, uint32_t, int) { return -1; }
uint32_t MakeDisplayColor(int red, int green, int blue) {
    return (static_cast<uint32_t>(red & 255) << 16) | (static_cast<uint32_t>(green & 255) << 8) |
           static_cast<uint32_t>(blue & 255);
}
