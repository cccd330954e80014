// The steps that the graphics start and end (graphics_system.cpp) and the
// device close (drawing_device.cpp) take from the rest of the subsystem:
// graph handles, draw state, lights, the software-imaging resources, and the
// fonts, which sit on top of the graphics and are reached through slots.
// graphics_parts_pending.cpp holds the versions that stand in until those
// parts are written; each does nothing.
#pragma once

namespace zb {

// Graph handles: the live count and high-water mark back to 0 (start), every graph
// deleted (end), the library's own restore callback put back (start sequence).
void ResetGraphTableCounters();
}  // namespace zb

int ReleaseAllGraphs();
namespace zb {

void ResetGraphRestoreCallback();

// Draw state: the device defaults after the device is made, the draw settings reset at
// every start, every light deleted at the end (the default light last).
int InitDeviceState();
int ResetDrawSettings();
void DeleteAllLights();

// Device resources of software imaging (released first when the device closes).
void ReleaseSoftwareImagingDeviceResources();

// The device-state cache entries the device setup resets itself (graphics_state.h).
void ResetDeviceStateCacheCore();

// The font subsystem's start (default font made) and end (no font left), run by the
// graphics start and end. Filled by whoever links the font subsystem in; empty: no fonts.
struct FontSteps {
    void (*startFonts)();
    void (*endFonts)();
    // After the device was rebuilt: the glyph caches are filled again.
    void (*restoreFonts)();
    // At each flip while the on-screen log holds text: draws its lines on the screen (the flip has
    // set the whole screen as the draw area, no blending and no tint, and puts them back after).
    void (*drawOnScreenLog)();
    // Around a screen-mode change (graphics end and start again): the default font's settings are
    // remembered before and put back after.
    void (*rememberDefaultFont)();
    void (*restoreDefaultFont)();
};
extern FontSteps g_fontSteps;

}  // namespace zb
