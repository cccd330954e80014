// The draw settings a program makes (blend mode, tint, filter, draw area,
// blend graph) and how drawing reaches the device: a cache of every device
// state the drawing sends, so that a setter that changes nothing sends
// nothing, and three batches of pre-transformed vertices that are drawn only
// when they must be (a state or texture change, a full batch, a flip, a
// target change, or a direct device operation such as a transfer or a clear).
#pragma once

#include <cstdint>

#include "graphics/graph.h"
#include "image/pixel_format.h"
#include "platform/render/render_device.h"

namespace zb {
using d3d9::D3D_MAX_TEXTURE_STAGES;
using d3d9::D3DFVF_DIFFUSE;
using d3d9::D3DFVF_SPECULAR;
using d3d9::D3DFVF_TEX1;
using d3d9::D3DFVF_TEX2;
using d3d9::D3DFVF_XYZRHW;
using d3d9::D3DLIGHT9;
using d3d9::D3DMATERIAL9;
using d3d9::IDirect3DTexture9;

struct DrawSettings {
    int blendMode;       // 0-12
    int blendParameter;  // 0-255
    int brightRed, brightGreen, brightBlue;
    int drawMode;  // 0 nearest, 1 bilinear, other: anisotropic
    int maxAnisotropy;
    float depth2D;
    ImageRect drawArea;  // right and bottom exclusive
    float areaLeft, areaTop, areaRight, areaBottom;
    int drawAreaEmpty;
    uint32_t vertexColor;  // ARGB: alpha from the blend parameter, RGB from the tint

    // The blend graph (-1 for none) and what drawing needs of it.
    int blendGraph;
    int blendBorder, blendRange;
    IDirect3DTexture9* blendTexture;  // the threshold texture of the second stage (blend_graph.h)
    float blendWidth, blendHeight;
    float blendReciprocalX, blendReciprocalY;  // 1 / the threshold texture's size: graph pixels to coordinates

    uint32_t addressU[D3D_MAX_TEXTURE_STAGES], addressV[D3D_MAX_TEXTURE_STAGES];
    // 3D settings kept with their defaults for the model drawing that may come.
    int zEnable, zWrite, zFunction;
    float fogStart, fogEnd;
    float projectionNear, projectionFar, projectionFov, projectionAspect;
    D3DMATERIAL9 material;
    D3DLIGHT9 defaultLight;
};

extern DrawSettings g_draw;

// ApplyDrawState flags.
constexpr int DRAW_TRANSPARENT = 0x1;
constexpr int DRAW_GRAPH = 0x2;
constexpr int DRAW_GOURAUD = 0x8;
constexpr int DRAW_MODULATE = 0x20;
constexpr int DRAW_VERTEX_ALPHA = 0x40;
constexpr int DRAW_KEEP_BLEND = 0x100;
constexpr int DRAW_ADDRESS_MODES = 0x1000;

// Vertex kinds of the batch.
struct Vertex2D {
    float x, y, z, rhw;
    uint32_t diffuse;
};
struct Vertex2DTex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
struct Vertex2DBlend {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u1, v1, u2, v2;
};
constexpr uint32_t FVF_2D = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t FVF_2D_TEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t FVF_2D_BLEND = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;
enum VertexKind : int { VERTEX_PLAIN = 0, VERTEX_TEXTURED = 1, VERTEX_BLEND = 2 };

// ---------------------------------------------------------------- the batch (draw_batch.cpp)
// Draws what the batch holds (beginning the scene first) and empties it. 0.
int FlushVertexBatch();
void BeginSceneIfNeeded();
// Flushes and ends the scene (before a present, a target change or a direct copy).
void EndSceneIfBegun();
// Room for one quad (six vertices) of the kind, flushing first when the batch holds another
// primitive type or another kind or is full. The caller writes the six vertices.
void* AppendQuad(int kind);
// Writes a textured quad's six vertices (top-left, top-right, bottom-left, bottom-right, bottom-left,
// top-right; the colour on the first vertex of each triangle).
void WriteTexturedQuad(Vertex2DTex* out, const float* x, const float* y, const float* u, const float* v);

// Draws an indexed triangle strip of its own (the grid of a bent quad) of textured or blend-graph vertices,
// after the batch; the vertices are moved to the target's origin on the way.
void DrawVertexStrip(int kind, void* vertices, int vertexCount, const uint16_t* indices, int indexCount);

// ---------------------------------------------------------------- device state (draw_batch.cpp)
// Makes the device match the draw settings for one drawing call (texture null: none).
void ApplyDrawState(const GraphFormatDescriptor* descriptor, IDirect3DTexture9* texture, int flags);
// A new texture in the middle of a call (the next tile of a graph): flush, make it current, re-send.
void UseTileTexture(IDirect3DTexture9* texture);
// Flushes and unbinds every texture (before a texture is released, or a draw without one).
void DropCurrentTextures();
// Sends the filters of the draw mode (all used stages).
void ApplyFilterMode();
// The viewport and scissor rectangle of the draw area.
void ApplyDrawAreaToDevice();
// Viewport of a whole surface (a target change) without touching the draw area.
void SetDeviceViewport(int x, int y, int width, int height);
// The blend state goes to the device again before the next drawing (the blend graph changed).
void MarkDrawStateDirty();
// 1 while the whole state is re-sent whatever the cache holds.
void SetForceStateSend(int force);
// Forgets everything the cache knows (a new device).
void ResetDeviceStateCache();
// The vertex kind the next quads of graphs are written in (2 while a blend graph is set).
int GraphVertexKind();
// Writes a blend-graph quad's six vertices like WriteTexturedQuad; graphX, graphY are the corners' places in
// the drawn graph, which the blend graph's pixels follow (second texture coordinates).
void WriteBlendQuad(Vertex2DBlend* out, const float* x, const float* y, const float* u, const float* v,
                    const float* graphX, const float* graphY);

// ---------------------------------------------------------------- settings (draw_settings.cpp)
// Narrows the draw area without telling the device (BlitGraphPart, StretchBlitGraphPart).
struct SavedDrawArea {
    ImageRect area;
    float left, top, right, bottom;
    int empty;
};
SavedDrawArea SaveDrawArea();
void RestoreDrawArea(const SavedDrawArea& saved);
void NarrowDrawArea(int left, int top, int right, int bottom);
// The current draw target's size.
void DrawTargetSize(int* width, int* height);

}  // namespace zb
