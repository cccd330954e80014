// The shared steps of the graph and rectangle drawing calls.
#pragma once

#include <cstdint>

#include "graphics/graph.h"

// The whole graph stretched into the rectangle from (x1, y1) to (x2, y2) (x2 < x1 mirrors), cut to
// the draw area. 0.
int DrawGraphInRectangle(GraphRecord* graph, float x1, float y1, float x2, float y2, int flags);
// One untextured quad of an ARGB colour on integer screen coordinates (no half-pixel offset).
void FillScreenRectangle(int left, int top, int right, int bottom, uint32_t argb);
// DrawRectangle in the software mode, into the software target. 0.
int DrawSoftwareRectangle(int x1, int y1, int x2, int y2, uint32_t argb, int fill);
