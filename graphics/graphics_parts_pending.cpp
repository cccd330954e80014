// Stand-ins for the graph-handle, draw-state and software-imaging steps that
// the graphics start and end call, and for the public drawing functions,
// until those parts exist. The steps do nothing; the drawing functions report
// failure.
#include "graphics/graphics_parts.h"
#include "zblib.h"

void ResetGraphTableCounters() {}
int ReleaseAllGraphs() { return 0; }
void ResetGraphRestoreCallback() {}

int InitDeviceState() { return 0; }
int ResetDrawSettings() { return 0; }
void DeleteAllLights() {}

void ReleaseSoftwareImagingDeviceResources() {}

int SelectDrawTarget(int) { return -1; }
int ClearDrawTarget() { return -1; }
int PresentScreen() { return -1; }
int BlitGraph(int, int, int, int) { return -1; }
int DrawRectangle(int, int, int, int, uint32_t, int) { return -1; }
