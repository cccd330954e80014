// The real window behind a library window on Windows, for a service that draws into it itself (the
// Direct3D 9 back end). Plain types only: no <windows.h> here.
#pragma once

#include "platform/window/window.h"

namespace zb::win32 {

// The system's HWND of a live window of the Win32 window back end; null for any other window or back end.
void* SystemWindowHandle(HWND window);

}  // namespace zb::win32
