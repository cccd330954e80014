// The blend graph's threshold texture: the graph's red channel kept as one
// byte per pixel, turned into alpha through the threshold table whenever the
// border or the range changes.
#include "graphics/blend_graph.h"

#include <algorithm>

#include "core/memory.h"
#include "graphics/draw_batch.h"
#include "graphics/drawing_device.h"
#include "graphics/graphics_state.h"
#include "image/memimg.h"
#include "image/pixel_format.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

struct BlendGraphTexture {
    IDirect3DTexture9* texture;
    int textureWidth, textureHeight;
    int graphHandle;           // whose pixels `levels` holds; -1 for none
    const GraphImageSet* set;  // that graph's image set
    int stale;                 // its pixels changed since they were read
    int width, height;
    uint8_t* levels;    // the graph's red channel, width x height
    int border, range;  // the alpha was built for these; -1: not yet
};
BlendGraphTexture g_blend = {nullptr, 0, 0, -1, nullptr, 0, 0, 0, nullptr, -1, -1};

void ForgetLevels() {
    if (g_blend.levels) FreeMemory(g_blend.levels);
    g_blend.levels = nullptr;
    g_blend.graphHandle = -1;
    g_blend.set = nullptr;
    g_blend.stale = 0;
}

// The red channel of the rectangle `rect` of a tile, read through a system-memory copy when the tile is
// a draw target (its pixels live on the device) or by locking it otherwise. 0 or -1.
int ReadTileReds(const TextureTile& tile, D3DFORMAT format, bool drawable, const RECT& rect, uint8_t* out,
                 int outPitch) {
    const PixelLayout* layout = PixelLayoutForFormat(static_cast<int>(format));
    if (!layout) return -1;
    PixelLayout xrgb;
    MakeXRGB8PixelLayout(&xrgb);
    IDirect3DSurface9* copy = nullptr;
    IDirect3DSurface9* source = tile.surface;
    if (drawable) {
        IDirect3DDevice9* device = g_graphics.device;
        if (device->CreateOffscreenPlainSurface(static_cast<uint32_t>(tile.textureWidth),
                                                static_cast<uint32_t>(tile.textureHeight), format, D3DPOOL_SYSTEMMEM,
                                                &copy, nullptr) != D3D_OK)
            return -1;
        if (device->GetRenderTargetData(tile.surface, copy) != D3D_OK) {
            copy->Release();
            return -1;
        }
        source = copy;
    }
    D3DLOCKED_RECT locked;
    int result = -1;
    if (source->LockRect(&locked, &rect, D3DLOCK_READONLY) == D3D_OK) {
        int width = rect.right - rect.left;
        uint32_t* row = static_cast<uint32_t*>(AllocMemory(static_cast<size_t>(width) * 4, __FILE__, __LINE__));
        if (row) {
            const auto* bits = static_cast<const uint8_t*>(locked.pBits);
            for (int y = 0; y < rect.bottom - rect.top; ++y) {
                ConvertPixels(PixelRows{row, width * 4, &xrgb}, 0, 0,
                              ConstPixelRows{bits + static_cast<ptrdiff_t>(y) * locked.Pitch, locked.Pitch, layout},
                              ImageRect{0, 0, width, 1});
                uint8_t* reds = out + static_cast<ptrdiff_t>(y) * outPitch;
                for (int x = 0; x < width; ++x) reds[x] = static_cast<uint8_t>(row[x] >> 16);
            }
            FreeMemory(row);
            result = 0;
        }
        source->UnlockRect();
    }
    if (copy) copy->Release();
    return result;
}

// The graph's red channel, piece by piece. 0 or -1.
int ReadGraphLevels(GraphRecord* graph) {
    ForgetLevels();
    size_t bytes = static_cast<size_t>(graph->width) * static_cast<size_t>(graph->height);
    g_blend.levels = static_cast<uint8_t*>(AllocMemory(bytes, __FILE__, __LINE__));
    if (!g_blend.levels) return -1;
    const GraphImageSet* set = graph->set;
    D3DFORMAT format = g_graphics.formats.graph[set->format];
    for (int i = 0; i < graph->pieceCount; ++i) {
        const GraphDrawPiece& piece = graph->pieces[i];
        RECT rect{piece.tileX, piece.tileY, piece.tileX + piece.width, piece.tileY + piece.height};
        uint8_t* out = g_blend.levels + static_cast<ptrdiff_t>(piece.y) * graph->width + piece.x;
        if (!piece.tile->surface ||
            ReadTileReds(*piece.tile, format, set->descriptor.drawable, rect, out, graph->width) != 0) {
            ForgetLevels();
            return -1;
        }
    }
    g_blend.graphHandle = graph->handle;
    g_blend.set = graph->set;
    g_blend.width = graph->width;
    g_blend.height = graph->height;
    return 0;
}

// A texture of at least the graph's size (square where the device wants it). 0 or -1.
int MakeTexture() {
    int width = NextPowerOfTwo(std::max(g_blend.width, 8)), height = NextPowerOfTwo(std::max(g_blend.height, 8));
    if (g_graphics.squareTexturesOnly) width = height = std::max(width, height);
    if (g_blend.texture && g_blend.textureWidth == width && g_blend.textureHeight == height) return 0;
    if (g_blend.texture) {
        DropCurrentTextures();
        g_blend.texture->Release();
        g_blend.texture = nullptr;
    }
    if (width > g_graphics.maxTextureSize || height > g_graphics.maxTextureSize) return -1;
    if (g_graphics.device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 1, 0,
                                         D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &g_blend.texture, nullptr) != D3D_OK) {
        g_blend.texture = nullptr;
        return -1;
    }
    g_blend.textureWidth = width;
    g_blend.textureHeight = height;
    g_blend.border = g_blend.range = -1;
    return 0;
}

// Alpha = table[level], white colour. One column and one row past the graph repeat its edge, so that the
// bilinear filter at the graph's last pixels mixes nothing from outside. 0 or -1.
int WriteThresholds(int border, int range) {
    BuildBlendGraphTable(border, range);
    uint32_t texel[256];
    for (int i = 0; i < 256; ++i) texel[i] = static_cast<uint32_t>(g_blendGraphTable[i]) << 24 | 0xFFFFFFu;
    int width = std::min(g_blend.width + 1, g_blend.textureWidth);
    int height = std::min(g_blend.height + 1, g_blend.textureHeight);
    RECT rect{0, 0, width, height};
    FlushVertexBatch();  // quads drawn with the previous thresholds
    D3DLOCKED_RECT locked;
    if (g_blend.texture->LockRect(0, &locked, &rect, 0) != D3D_OK) return -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* levels =
            g_blend.levels + static_cast<ptrdiff_t>(std::min(y, g_blend.height - 1)) * g_blend.width;
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch);
        for (int x = 0; x < g_blend.width; ++x) out[x] = texel[levels[x]];
        if (width > g_blend.width) out[g_blend.width] = texel[levels[g_blend.width - 1]];
    }
    g_blend.texture->UnlockRect(0);
    g_blend.border = border;
    g_blend.range = range;
    return 0;
}

}  // namespace

IDirect3DTexture9* PrepareBlendGraphTexture(GraphRecord* graph, int border, int range) {
    if (!g_graphics.device || !graph->set->descriptor.texture || graph->pieceCount == 0) return nullptr;
    bool samePixels = g_blend.graphHandle == graph->handle && g_blend.levels && g_blend.texture && !g_blend.stale;
    if (!samePixels && (ReadGraphLevels(graph) != 0 || MakeTexture() != 0)) {
        ReleaseBlendGraphTexture();
        return nullptr;
    }
    if ((!samePixels || border != g_blend.border || range != g_blend.range) && WriteThresholds(border, range) != 0) {
        ReleaseBlendGraphTexture();
        return nullptr;
    }
    return g_blend.texture;
}

void ForgetBlendGraph(int graphHandle) {
    if (graphHandle == g_blend.graphHandle) ReleaseBlendGraphTexture();
}

void NoteGraphPixelsChanged(const GraphImageSet* set) {
    if (set && set == g_blend.set) g_blend.stale = 1;
}

int RefreshBlendGraphTexture(GraphRecord* graph) {
    if (!g_blend.stale || graph->handle != g_blend.graphHandle) return 0;
    FlushVertexBatch();  // what was drawn into the graph so far
    int border = g_blend.border, range = g_blend.range;
    if (ReadGraphLevels(graph) != 0 || WriteThresholds(border, range) != 0) return -1;
    return 0;
}

void BlendGraphTextureSize(int* width, int* height) {
    *width = g_blend.textureWidth;
    *height = g_blend.textureHeight;
}

void ReleaseBlendGraphTexture() {
    if (g_blend.texture) {
        DropCurrentTextures();
        g_blend.texture->Release();
    }
    ForgetLevels();
    g_blend = {nullptr, 0, 0, -1, nullptr, 0, 0, 0, nullptr, -1, -1};
}

}  // namespace zb
