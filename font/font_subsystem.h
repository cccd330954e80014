// How the rest of the library reaches the font subsystem: the lifecycle
// installs its record of hooks (core/hooks.h) for the run of the library; the
// graphics start, end and restore the fonts through it, the console makes its
// font through it.
#pragma once

namespace zb {

void InstallFontSubsystem();
void RemoveFontSubsystem();

}  // namespace zb
