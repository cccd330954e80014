// zblib public functions: the screen, graphs and drawing. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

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
