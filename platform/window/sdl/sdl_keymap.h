// SDL scancodes (key positions) to Windows virtual-key codes.
#pragma once

#include <SDL.h>

namespace zb::win32 {

// The virtual key of the key at this position, as a Japanese-layout keyboard
// assigns them (so positions reach the library's DirectInput codes through
// its translation table); 0 for keys without one.
int VirtualKeyOfScancode(SDL_Scancode scancode);

}  // namespace zb::win32
