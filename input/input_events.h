// Input between frames: key and mouse-button edges, typed characters, the
// wheel, the mouse position and the pads. Raw events from the window back
// end collect into the "pending" half; each ProcessWindowMessages makes it
// the frame's half, which the public queries read.
#pragma once

namespace zb {

// Listens to the window back end while input runs.
void StartInputEvents();
void StopInputEvents();
// The frame boundary (ProcessWindowMessages): edges, wheel and pads of the frame just ended become readable.
void BeginInputFrame();

}  // namespace zb
