// The blend graph on the device: a texture of the blend graph's size whose
// alpha is the threshold table (border and range) applied to each of the blend
// graph's pixels. The second texture stage multiplies it into the alpha of
// everything a graph draws, so a wipe is one table look-up per pixel when the
// border moves, and no pixel shader is needed.
#pragma once

#include "graphics/graph.h"
#include "platform/render/render_device.h"

namespace zb {

// The threshold texture of the graph for (border, range): the graph's pixels are read when it differs from
// the last one (or its texture is gone), the alpha is rewritten when the parameters change. Null on failure
// (the graph's texture cannot be read, or it is larger than the largest texture).
IDirect3DTexture9* PrepareBlendGraphTexture(GraphRecord* graph, int border, int range);
// The texture's size, which the second texture coordinates are divided by.
void BlendGraphTextureSize(int* width, int* height);
// Releases the texture and forgets the pixels (a lost device, the end of graphics, the graph deleted).
void ReleaseBlendGraphTexture();
// The graph is deleted: if its pixels are the ones kept, they and the texture go.
void ForgetBlendGraph(int graphHandle);
// The pixels of an image set changed (drawn into, transferred, filled): a blend graph on it reads them again
// before its next draw.
void NoteGraphPixelsChanged(const GraphImageSet* set);
// Before a draw with the blend graph: its thresholds again from its pixels if they changed. 0, or -1 when
// they can no longer be read (the draw is refused).
int RefreshBlendGraphTexture(GraphRecord* graph);

}  // namespace zb
