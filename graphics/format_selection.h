// Choosing the formats of every kind of surface once the device exists: the Z
// buffer, the graph formats, the draw-target formats and the screen-depth
// entries, each from a fixed list of candidates tried in order, each choice
// reported in the log under its fixed name.
#pragma once

#include "platform/render/render_device.h"

namespace zb {
using d3d9::D3DFORMAT;

// The log name of a back-buffer format ("D3DFMT_X8R8G8B8", "D3DFMT_R5G6B5",
// "D3DFMT_X1R5G5B5"), or null for any other.
const char* DisplayFormatName(D3DFORMAT format);

// Fills g_graphics.formats from g_graphics.formats.display, asking g_graphics.direct3D.
// 0, or -1 after logging the kind that has no usable format (Z buffer or a graph format).
int SelectSurfaceFormats();

}  // namespace zb
