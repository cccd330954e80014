// The display modes of the primary display, as the window layer lists them,
// and the display-mode change the software mode makes for itself in full screen.
#pragma once

namespace zb {

// Builds the list when it does not exist yet (modes of more than 15 bits per
// pixel, in the order the display gives them).
void BuildDisplayModeList();
void FreeDisplayModeList();
int HasDisplayModeOfSize(int width, int height);

// Software mode at full screen: switch the display to the screen size and
// depth (with the 320 x 240 fallback to 640 x 480). 0, or -1.
int ChangeDisplayForSoftwareMode();
// Puts the desktop's own mode back when ChangeDisplayForSoftwareMode changed it.
void RestoreDisplayForSoftwareMode();

}  // namespace zb
