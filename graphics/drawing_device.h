// Opening and closing the drawing device: the renderer module ("d3d9.dll"),
// the DirectDraw object that serves vertical-blank waits, the Direct3D object
// and device with their presentation parameters, the Z buffer, and the
// fall-back to the software mode when any of them cannot be had.
#pragma once

namespace zb {

// Chooses the mode and opens it: 0, or -1 when not even the software mode can run
// (no renderer module, no DirectDraw object, or a display change that failed).
int OpenDrawingDevice();
// Releases every device object, in the reverse order of their making. 0.
int CloseDrawingDevice();

// The steps of OpenDrawingDevice, each 0 or -1 after logging why.
int AcquireDirectDrawObject();
int AcquireDirect3DObject();
int CreateDrawingDevice();
int CreateZBuffer();
// The smallest power of two not below value (1 for 0 or less).
int NextPowerOfTwo(int value);

}  // namespace zb
