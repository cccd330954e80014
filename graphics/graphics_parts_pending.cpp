// Stand-ins for the light and software-imaging steps that the graphics start
// and end call, until those parts exist. They do nothing.
#include "graphics/graphics_parts.h"
#include "zblib.h"

namespace zb {

void DeleteAllLights() {}

void ReleaseSoftwareImagingDeviceResources() {}

}  // namespace zb
