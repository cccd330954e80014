// The steps that the graphics start and end (graphics_system.cpp) and the
// device close (drawing_device.cpp) take from the rest of the subsystem:
// graph handles, draw state, lights and the software-imaging resources. The
// fonts, which sit on top of the graphics, are reached through their hooks
// (core/hooks.h).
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

}  // namespace zb
