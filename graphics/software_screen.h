// The software mode's screen: a MEMIMG of the screen size that every drawing
// of that mode goes into and the flip copies to the window, and the two work
// images of the same size that text drawing uses.
#pragma once

#include "image/pixel_format.h"

namespace zb {

// Makes the three images (32-bit unless the colour depth is 16), fills the screen
// with the background colour and makes it the software draw target. A screen that
// cannot be made ends the process.
void CreateSoftwareScreen();
void ReleaseSoftwareScreens();

// The pixel layout colours are packed in: the screen image's in the software mode,
// R5G6B5 or X8R8G8B8 by the colour depth otherwise.
const PixelLayout* ScreenColorLayout();

}  // namespace zb
