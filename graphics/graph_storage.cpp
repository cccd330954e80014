// The pixel store behind graphs: cutting a size into power-of-two textures,
// making the image set with its tiles (or its software image), the draw
// pieces of each graph, and the release and rebuild of every texture around
// a device loss.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/draw_batch.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
constexpr int MIN_TEXTURE_SIZE = 8;
// The largest image side in the smallest textures, and room for the smaller textures at the end: a split
// always covers the length, whatever the largest texture of the device.
constexpr int MAX_SPLIT_SIZES = IMAGE_MAX_SIDE / MIN_TEXTURE_SIZE + 16;

// The DXT codes are four-character codes with the last character in the highest byte, so DXT1 to
// DXT5 rise in order. The ordinary colour formats have small codes far below them.
bool IsCompressedFormat(D3DFORMAT format) { return format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5; }

// Sizes of the tile columns and rows. Either count is -1 when SplitTextureSizes failed, so both
// must be checked before the tiles are counted or laid out.
struct TileSplit {
    int widths[MAX_SPLIT_SIZES], heights[MAX_SPLIT_SIZES];
    int columns, rows;
};

// Room for the tiles of a split: every oblong tile may become up to (long side / short side) squares.
int MostTiles(const TileSplit& split) {
    int most = 0;
    for (int row = 0; row < split.rows; ++row)
        for (int column = 0; column < split.columns; ++column) {
            int w = split.widths[column], h = split.heights[row];
            // A 64 x 16 tile counts as 4. The sum is an upper bound, since LayOutTiles leaves out
            // squares beyond the image.
            most += g_graphics.squareTexturesOnly ? std::max(w, h) / std::min(w, h) : 1;
        }
    return most;
}

// Tiles of the set: the product of the width and height splits, row by row; on a device that takes
// square textures only, every oblong tile becomes squares of its smaller side.
int LayOutTiles(int width, int height, const TileSplit& split, TextureTile* tiles) {
    const int* widths = split.widths;
    const int* heights = split.heights;
    int columns = split.columns, rows = split.rows;
    int count = 0;
    int y = 0;
    for (int row = 0; row < rows; ++row) {
        int x = 0;
        for (int column = 0; column < columns; ++column) {
            TextureTile& tile = tiles[count++];
            // Zeroed so that the texture pointer is null, which CreateTileTextures takes as still
            // to be made.
            tile = {};
            tile.x = x;
            tile.y = y;
            tile.textureWidth = widths[column];
            tile.textureHeight = heights[row];
            x += widths[column];
        }
        y += heights[row];
    }
    if (g_graphics.squareTexturesOnly) {
        // The count is fixed before squares are appended at the end of the array, so the loop does
        // not visit the new ones.
        int oblong = count;
        for (int i = 0; i < oblong; ++i) {
            TextureTile& tile = tiles[i];
            int side = std::min(tile.textureWidth, tile.textureHeight);
            bool wide = tile.textureWidth > tile.textureHeight;
            // For a 64 x 16 tile the side is 16 and extra is 3: new squares start 16, 32 and 48
            // pixels to the right, and the tile itself shrinks to the first square.
            int extra = (wide ? tile.textureWidth : tile.textureHeight) / side - 1;
            for (int k = 1; k <= extra; ++k) {
                TextureTile square = tile;
                square.textureWidth = square.textureHeight = side;
                if (wide)
                    square.x += side * k;
                else
                    square.y += side * k;
                // Squares that lie wholly beyond the image would hold nothing.
                if (square.x < width && square.y < height) tiles[count++] = square;
            }
            tile.textureWidth = tile.textureHeight = side;
        }
    }
    for (int i = 0; i < count; ++i) {
        TextureTile& tile = tiles[i];
        // Worked out after the squares are cut, from the final sizes. A 64-pixel tile at x 64 in
        // an image 100 wide uses 36 pixels.
        tile.usedWidth = std::max(0, std::min(tile.textureWidth, width - tile.x));
        tile.usedHeight = std::max(0, std::min(tile.textureHeight, height - tile.y));
    }
    return count;
}

// The pointers are cleared so that a second release does nothing and CreateTileTextures sees that
// the tile needs a texture.
void ReleaseTileTexture(TextureTile* tile) {
    if (tile->surface) tile->surface->Release();
    if (tile->texture) tile->texture->Release();
    tile->surface = nullptr;
    tile->texture = nullptr;
}
}  // namespace

// With a largest texture of 1024 and a screen 640 wide, length 100 gives one texture of 128.
// Length 700 gives 512, 128 and 64: after 512 and 128, 60 pixels remain, 32 is taken, and the last
// 28 make that 32 a 64.
int SplitTextureSizes(int length, int single, int* sizes, int maxSizes) {
    if (length <= MIN_TEXTURE_SIZE) {
        sizes[0] = MIN_TEXTURE_SIZE;
        return 1;
    }
    const int maxSize = g_graphics.maxTextureSize > 0 ? g_graphics.maxTextureSize : 256;
    int size = maxSize;
    while (size > MIN_TEXTURE_SIZE && size > length) size /= 2;
    // One texture is used when the caller or the settings ask for it, or when the length is below
    // the screen width, but only if the next power of two still fits the device. A longer length
    // is split even when a single texture was asked for.
    bool oneTexture = ((g_graphCreation.dividedTexturesForbidden || single) && size * 2 <= maxSize) ||
                      (length < ScreenWidthOrDefault() && size * 2 <= maxSize);
    if (oneTexture) {
        sizes[0] = size < length ? size * 2 : size;
        return 1;
    }
    int count = 0;
    int remaining = length;
    while (count < maxSizes) {
        sizes[count++] = size;
        remaining -= size;
        if (remaining <= 0) break;
        // When more than three quarters of the current size is left, the last texture is doubled
        // instead of adding several small ones. At the device's largest size it cannot be doubled.
        if (remaining > size * 3 / 4 && size < maxSize) {
            sizes[count - 1] = size * 2;
            remaining -= size;
            break;
        }
        while (remaining < size && size > MIN_TEXTURE_SIZE) size /= 2;
    }
    // Still pixels left means that maxSizes ran out before the length was covered.
    if (remaining > 0) return -1;
    // Two equal textures at the end become one. Length 651 on a 640-wide screen splits into 512,
    // 128, 8, 8 and ends as 512, 128, 16; two of the device's largest size stay apart.
    if (count >= 2 && sizes[count - 1] == sizes[count - 2] && sizes[count - 1] * 2 <= maxSize) {
        sizes[count - 2] *= 2;
        count -= 1;
    }
    return count;
}

// The order of the tests matters: compression wins over everything, and a draw target with alpha
// has a single entry whatever the depth.
int GraphFormatIndexFor(const GraphFormatDescriptor* d) {
    bool depth16 = d->colorDepth == 16;
    if (d->compression >= 1 && d->compression <= 5) return GRAPH_FORMAT_DXT1 - 1 + d->compression;
    if (d->drawable && (d->alpha || d->alphaTest)) return GRAPH_FORMAT_DRAW_TARGET_ALPHA_32;
    if (d->drawable) return depth16 ? GRAPH_FORMAT_DRAW_TARGET_16 : GRAPH_FORMAT_DRAW_TARGET_32;
    if (d->alpha) return depth16 ? GRAPH_FORMAT_ALPHA_16 : GRAPH_FORMAT_ALPHA_32;
    // Works only while each alpha-test entry lies four places after the plain entry of the same
    // depth.
    return (depth16 ? GRAPH_FORMAT_PLAIN_16 : GRAPH_FORMAT_PLAIN_32) + (d->alphaTest ? 4 : 0);
}

// Skips tiles that already have a texture, so a set shared by several graphs is made once even
// when each of them asks. Software sets have nothing to make and return 0.
int CreateTileTextures(GraphImageSet* set) {
    if (!set->descriptor.texture) return 0;
    D3DFORMAT format = g_graphics.formats.graph[set->format];
    if (format == D3DFMT_UNKNOWN)
        return WriteLog("指定のフォーマットで作成できるテクスチャフォーマットがありませんでした\n");
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    const GraphFormatDescriptor& d = set->descriptor;
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& tile = set->tiles[i];
        if (tile.texture) continue;
        HRESULT result =
            device->CreateTexture(static_cast<uint32_t>(tile.textureWidth), static_cast<uint32_t>(tile.textureHeight),
                                  static_cast<uint32_t>(set->mipLevels), d.drawable ? D3DUSAGE_RENDERTARGET : 0, format,
                                  d.defaultPool ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &tile.texture, nullptr);
        if (result != D3D_OK) {
            tile.texture = nullptr;
            return WriteLog("テクスチャの作成に失敗しました\n");
        }
        if (tile.texture->GetSurfaceLevel(0, &tile.surface) != D3D_OK) {
            tile.surface = nullptr;
            return WriteLog("テクスチャのサーフェスアドレスの取得に失敗しました\n");
        }
        // A new texture's contents are undefined. Render targets cannot be locked, so the device
        // fills them with zero.
        if (d.drawable) {
            device->ColorFill(tile.surface, nullptr, 0);
        } else if (!d.defaultPool && !IsCompressedFormat(format)) {
            // Managed textures are cleared through a lock, level by level. Compressed ones are
            // left out: their pitch spans a row of 4-pixel-high blocks, so pitch times height
            // would write past the locked memory.
            uint32_t levels = tile.texture->GetLevelCount();
            int rows = tile.textureHeight;
            for (uint32_t level = 0; level < levels; ++level, rows = std::max(1, rows / 2)) {
                D3DLOCKED_RECT locked;
                if (tile.texture->LockRect(level, &locked, nullptr, 0) != D3D_OK) continue;
                memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * static_cast<size_t>(rows));
                tile.texture->UnlockRect(level);
            }
        }
    }
    return 0;
}

// Works out the descriptor from the arguments and g_graphCreation, then makes the set, its
// textures or software image, and the pieces. Once the handle is found, every failure deletes the
// graph, so callers must not use or delete the handle after -1.
int CreateGraphStorage(int handle, int width, int height, int alpha, int palette, int compression, int mipLevels) {
    GraphRecord* graph = LookUpGraph(handle);
    if (!graph) return -1;
    const GraphCreationSettings& creation = g_graphCreation;
    GraphFormatDescriptor d{};
    int screenDepth = ColorDepthOrDefault();
    if (g_graphics.deviceMode == DrawingMode::Direct3D) {
        d.texture = 1;
        if (creation.drawable) {
            d.drawable = 1;
            // Direct3D 9 accepts render targets only in the default pool, so the pool setting is
            // not asked here. The alpha, compression and mip arguments have no effect on a
            // drawable graph either.
            d.defaultPool = 1;
        } else {
            d.alpha = alpha ? 1 : 0;
            // A real alpha channel takes precedence over the one-bit alpha test.
            d.alphaTest = alpha ? 0 : static_cast<uint8_t>(creation.alphaTest);
            d.defaultPool = static_cast<uint8_t>(creation.defaultPool);
            d.compression = static_cast<uint8_t>(compression);
            d.mipLevels = static_cast<uint8_t>(mipLevels > 0 ? mipLevels : 1);
        }
        d.colorDepth = static_cast<uint8_t>(creation.colorDepth ? creation.colorDepth : (d.alpha ? 32 : screenDepth));
    } else {
        d.systemMemory = 1;
        d.drawable = 1;
        d.alpha = alpha ? 1 : 0;
        d.palette = palette ? 1 : 0;
        d.colorDepth = static_cast<uint8_t>(creation.colorDepth ? creation.colorDepth : screenDepth);
    }

    // The set and its tiles are one block.
    TileSplit split{};
    int mostTiles = 0;
    if (d.texture) {
        // Passing the drawable flag asks for a single texture in each direction.
        split.columns = SplitTextureSizes(width, d.drawable, split.widths, MAX_SPLIT_SIZES);
        split.rows = SplitTextureSizes(height, d.drawable, split.heights, MAX_SPLIT_SIZES);
        if (split.columns < 0 || split.rows < 0) {
            DeleteGraph(handle);
            return WriteLog("グラフィックのサイズがテクスチャの分割数の上限を超えています\n");
        }
        mostTiles = MostTiles(split);
    }
    // The tile count is known only after the layout, so the block gets room for the upper bound;
    // in the software mode that is none.
    size_t bytes = sizeof(GraphImageSet) + sizeof(TextureTile) * static_cast<size_t>(mostTiles);
    // Zeroed memory lets ReleaseGraphImageSet run on a half-made set, as it finds no tiles, no
    // textures and no staging surface.
    auto* set = static_cast<GraphImageSet*>(AllocMemoryZeroed(bytes, __FILE__, __LINE__));
    if (!set) {
        DeleteGraph(handle);
        return WriteLog("グラフィックのオリジナル画像データ保存用メモリの確保に失敗しました\n");
    }
    set->references = 1;
    set->descriptor = d;
    set->transparentColor = creation.transparentColor;
    set->width = width;
    set->height = height;
    // Attached before anything else can fail, so that DeleteGraph also frees the set.
    graph->set = set;
    graph->x = 0;
    graph->y = 0;
    graph->width = width;
    graph->height = height;

    if (d.texture) {
        set->format = GraphFormatIndexFor(&d);
        // A drawable descriptor leaves mipLevels at 0, which would ask CreateTexture for the whole
        // chain, so 1 is given instead.
        set->mipLevels = d.drawable ? 1 : d.mipLevels;
        // The tiles start directly behind the set in the same block and are freed with it.
        set->tiles = reinterpret_cast<TextureTile*>(set + 1);
        set->tileCount = LayOutTiles(width, height, split, set->tiles);
        if (CreateTileTextures(set) != 0) {
            DeleteGraph(handle);
            return -1;
        }
    } else {
        bool depth16 = d.colorDepth == 16;
        set->format = depth16 ? (d.alpha ? GRAPH_SOFTWARE_FORMAT_16_ALPHA : GRAPH_SOFTWARE_FORMAT_16)
                              : (d.alpha ? GRAPH_SOFTWARE_FORMAT_32_ALPHA : GRAPH_SOFTWARE_FORMAT_32);
        int formatIndex = depth16 ? MEMIMG_FORMAT_16 : MEMIMG_FORMAT_32;
        const PixelLayout* layoutOfImage = MemImgPixelLayout(formatIndex, d.alpha, d.palette);
        uint32_t key = 0;
        if (!d.palette && layoutOfImage) {
            uint32_t c = set->transparentColor;
            // Takes 0x00RRGGBB apart and packs it in the image's own layout: 0x00FF00FF becomes
            // red 255, green 0, blue 255 with full alpha. A palette image keeps key 0.
            key = PackColor(layoutOfImage, c >> 16 & 255, c >> 8 & 255, c & 255, 255);
        }
        if (CreateMemImg(&set->image, width, height, -1, key, formatIndex, d.palette, d.alpha, 1, nullptr) != 0) {
            DeleteGraph(handle);
            return WriteLog("メモリイメージの作成に失敗しました\n");
        }
    }
    if (BuildGraphDrawPieces(graph) != 0) {
        DeleteGraph(handle);
        return -1;
    }
    return 0;
}

// May be called again after the rectangle changed: the old view is released, or the piece array
// resized. Pieces point into the set's tile array, so they stay usable while the graph holds its
// share of the set and survive a texture rebuild.
int BuildGraphDrawPieces(GraphRecord* graph) {
    GraphImageSet* set = graph->set;
    if (!set->descriptor.texture) {
        ReleaseMemImg(&graph->view);
        CreateMemImgView(&graph->view, &set->image, graph->x, graph->y, graph->width, graph->height);
        return IsMemImgValid(&graph->view) ? 0 : -1;
    }
    int left = graph->x, top = graph->y, right = graph->x + graph->width, bottom = graph->y + graph->height;
    auto overlaps = [&](const TextureTile& t) {
        // Tiles that only touch the rectangle's edge do not count, nor does the part of a texture
        // beyond the image.
        return t.x < right && t.x + t.usedWidth > left && t.y < bottom && t.y + t.usedHeight > top;
    };
    int count = 0;
    for (int i = 0; i < set->tileCount; ++i)
        if (overlaps(set->tiles[i])) ++count;
    if (count == 0) return WriteLog("テクスチャ描画情報の作成に失敗しました\n");
    auto* pieces = static_cast<GraphDrawPiece*>(
        ReallocMemory(graph->pieces, sizeof(GraphDrawPiece) * static_cast<size_t>(count), __FILE__, __LINE__));
    if (!pieces) return WriteLog("画像描画情報格納用メモリの確保に失敗しました\n");
    graph->pieces = pieces;
    graph->pieceCount = count;
    float w = static_cast<float>(graph->width), h = static_cast<float>(graph->height);
    int n = 0;
    for (int i = 0; i < set->tileCount; ++i) {
        TextureTile& tile = set->tiles[i];
        if (!overlaps(tile)) continue;
        // A graph at x 100, 60 wide, over two 128-pixel tiles gives two pieces: 28 pixels from
        // column 100 of the first, then 32 from column 0 of the second, placed at x 28 in the
        // graph.
        int x0 = std::max(left, tile.x), x1 = std::min(right, tile.x + tile.usedWidth);
        int y0 = std::max(top, tile.y), y1 = std::min(bottom, tile.y + tile.usedHeight);
        GraphDrawPiece& piece = pieces[n++];
        piece = {};
        piece.x = x0 - left;
        piece.y = y0 - top;
        piece.tileX = x0 - tile.x;
        piece.tileY = y0 - tile.y;
        piece.width = x1 - x0;
        piece.height = y1 - y0;
        piece.tile = &tile;
        float tw = static_cast<float>(tile.textureWidth), th = static_cast<float>(tile.textureHeight);
        float px[2] = {static_cast<float>(piece.x), static_cast<float>(piece.x + piece.width)};
        float py[2] = {static_cast<float>(piece.y), static_cast<float>(piece.y + piece.height)};
        // Divided by the full texture size, not the used part: columns 100 to 128 of a 128-pixel
        // texture give 0.78125 to 1.
        float pu[2] = {piece.tileX / tw, (piece.tileX + piece.width) / tw};
        float pv[2] = {piece.tileY / th, (piece.tileY + piece.height) / th};
        for (int c = 0; c < 4; ++c) {
            // Bit 0 selects the right side and bit 1 the bottom, which yields the corner order
            // GraphDrawPiece promises.
            int cx = c & 1, cy = c >> 1;
            piece.corners[c] = {px[cx], py[cy], pu[cx], pv[cy]};
            // Measured in the whole graph, so all pieces share one diagonal. In a 100 x 50 graph,
            // (0, 50) and (100, 0) lie on it and count as upper, while (100, 50) does not.
            piece.onUpperSide[c] = py[cy] <= h - (h / w) * px[cx] ? 1 : 0;
        }
    }
    return 0;
}

// The caller's pointer is dead after the last reference, and the tile array goes with the block.
void ReleaseGraphImageSet(GraphImageSet* set) {
    if (--set->references > 0) return;
    // Waiting vertices and the device's bound textures may refer to these textures.
    if (set->tileCount > 0) DropCurrentTextures();
    for (int i = 0; i < set->tileCount; ++i) ReleaseTileTexture(&set->tiles[i]);
    zb::ReleaseStagingSurface(set);
    ReleaseMemImg(&set->image);
    FreeMemory(set);
}

void ReleaseAllGraphTextures() {
    // Sends the waiting vertices off while their textures still exist.
    FlushVertexBatch();
    DropCurrentTextures();
    for (int slot = 0; slot < g_graphTable.highWater; ++slot) {
        GraphRecord* graph = g_graphTable.records[slot];
        if (!graph || !graph->set) continue;
        // A set shared by derived graphs comes up once for each of them; the cleared pointers make
        // the repeats harmless. Sizes and positions stay in the tiles for
        // RecreateAllGraphTextures.
        for (int i = 0; i < graph->set->tileCount; ++i) ReleaseTileTexture(&graph->set->tiles[i]);
        zb::ReleaseStagingSurface(graph->set);
    }
}

int RecreateAllGraphTextures() {
    int result = 0;
    for (int slot = 0; slot < g_graphTable.highWater; ++slot) {
        GraphRecord* graph = g_graphTable.records[slot];
        // Goes on after a failure so that the other graphs still get their textures, and reports
        // -1 at the end. The pixels come back separately, through the restore callback.
        if (graph && graph->set && CreateTileTextures(graph->set) != 0) result = -1;
    }
    return result;
}

}  // namespace zb
