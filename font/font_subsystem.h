// How the rest of the library reaches the font subsystem: the lifecycle
// installs its steps into the graphics start, end and device restore.
#pragma once

namespace zb {

void InstallFontSubsystem();

}  // namespace zb
