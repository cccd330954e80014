// Image pixels into a graph's textures (or its software image): format
// conversion with the key colour and the alpha image, block copies of
// compressed images, mip levels, and the upload into drawable textures.
#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/blend_graph.h"
#include "graphics/draw_batch.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "image/image_ops.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Writes the part of an image that a graph shows into the storage behind the graph.
// TransferImageToGraphRecord cuts the rectangle to the image and sends it to the software image or
// to the textures. For textures each draw piece cuts it again, and each part goes through a
// system-memory surface, as whole compressed blocks, through halved mip levels, or by direct
// conversion into a locked rectangle. The first nonzero result ends the loop over the pieces;
// parts written before it stay. The file name functions keep a counted name record on the graph.
uint32_t CompressionOf(D3DFORMAT format) {
    return format >= D3DFMT_DXT1 && format <= D3DFMT_DXT5 ? static_cast<uint32_t>(format - D3DFMT_DXT1 + 1) : 0;
}

// The source rectangle in image coordinates and the destination offset in graph coordinates.
struct TransferArea {
    ImageRect source;    // inside the image
    int graphX, graphY;  // where source.left, source.top lands in the graph
};

// Copies the blocks of a compressed image whose size equals the texture's, level by level.
int CopyBlocks(TextureTile& tile, const RasterImage* image, int levels) {
    int blockBytes = image->colorData.blockFormat == 1 ? 8 : 16;
    const uint8_t* source = image->pixels;
    int width = image->width, height = image->height;
    for (int level = 0; level < levels; ++level) {
        D3DLOCKED_RECT locked;
        if (tile.texture->LockRect(static_cast<uint32_t>(level), &locked, nullptr, 0) != D3D_OK)
            return WriteLog("テクスチャのロックに失敗しました\n");
        // Sizes round up to whole 4 by 4 blocks, with at least one each way: 10 by 6 pixels take 3
        // by 2 blocks, so at 8 bytes a block a row is 24 bytes and the level 48.
        int blocksWide = std::max(1, (width + 3) / 4), blocksHigh = std::max(1, (height + 3) / 4);
        size_t rowBytes = static_cast<size_t>(blocksWide) * static_cast<size_t>(blockBytes);
        // Rows are copied one at a time because the texture's Pitch may be larger than rowBytes.
        for (int row = 0; row < blocksHigh; ++row)
            memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(row) * locked.Pitch,
                   source + static_cast<size_t>(row) * rowBytes, rowBytes);
        tile.texture->UnlockRect(static_cast<uint32_t>(level));
        // The image's levels lie one after the other with no gap, so the next begins right after
        // this one's blocks.
        source += rowBytes * static_cast<size_t>(blocksHigh);
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    return 0;
}

// Level 0 converted into a scratch buffer of the texture's size, each further level the previous
// one halved, every level written into its (shifted) rectangle of the tile.
int FillMipLevels(TextureTile& tile, const PixelLayout* layout, const RasterImage* image, const RasterImage* alpha,
                  const ImageRect& source, int tileX, int tileY, int keyToAlpha, uint32_t key, int levels) {
    size_t pitch = static_cast<size_t>(tile.textureWidth) * layout->pixelBytes;
    size_t bytes = pitch * static_cast<size_t>(tile.textureHeight);
    auto* scratch = static_cast<uint8_t*>(AllocMemoryZeroed(bytes * 2, __FILE__, __LINE__));
    if (!scratch) return WriteLog("テクスチャへ転送する画像を一時的に格納するメモリ領域の確保に失敗しました\n");
    uint8_t* current = scratch;
    uint8_t* next = scratch + bytes;
    ConvertPixels(current, static_cast<int>(pitch), layout, image->pixels, image->pitch, &image->colorData,
                  alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0, alpha ? &alpha->colorData : nullptr, tileX,
                  tileY, &source, 0, keyToAlpha, key, DITHER_NONE, 0, 0, 0, 0);
    int width = tile.textureWidth, height = tile.textureHeight;
    int result = 0;
    for (int level = 0; level < levels; ++level) {
        int shiftedLeft = tileX >> level, shiftedTop = tileY >> level;
        int shiftedRight = std::max(shiftedLeft + 1, (tileX + source.right - source.left) >> level);
        int shiftedBottom = std::max(shiftedTop + 1, (tileY + source.bottom - source.top) >> level);
        shiftedRight = std::min(shiftedRight, width);
        shiftedBottom = std::min(shiftedBottom, height);
        RECT rect{shiftedLeft, shiftedTop, shiftedRight, shiftedBottom};
        D3DLOCKED_RECT locked;
        if (tile.texture->LockRect(static_cast<uint32_t>(level), &locked, &rect, 0) != D3D_OK) {
            result = WriteLog("ミップマップテクスチャのロックに失敗しました\n");
            break;
        }
        ImageRect part{shiftedLeft, shiftedTop, shiftedRight, shiftedBottom};
        ConvertPixels(locked.pBits, locked.Pitch, layout, current, static_cast<int>(pitch), layout, nullptr, 0, nullptr,
                      0, 0, &part, 0, 0, 0, DITHER_NONE, 0, 0, 0, 0);
        tile.texture->UnlockRect(static_cast<uint32_t>(level));
        if (width == 1 && height == 1) break;
        int halfWidth = std::max(1, width / 2), halfHeight = std::max(1, height / 2);
        memset(next, 0, bytes);
        ReduceImageHalf(layout, next, static_cast<int>(pitch), current, static_cast<int>(pitch), 0, 0, width, height);
        std::swap(current, next);
        width = halfWidth;
        height = halfHeight;
    }
    FreeMemory(scratch);
    return result;
}

// The first level of a block-compressed image as plain A8R8G8B8 pixels. 0 or -1.
int DecodeFirstLevel(const RasterImage* image, RasterImage* decoded) {
    int blockBytes = image->colorData.blockFormat == 1 ? 8 : 16;
    size_t bytes = static_cast<size_t>((image->width + 3) / 4) * static_cast<size_t>((image->height + 3) / 4) *
                   static_cast<size_t>(blockBytes);
    *decoded = *image;
    // Only the first level is copied, so the copy has no further ones. It gets its own pixel
    // buffer next, because until then it shares the pointer of the caller's image.
    decoded->mipCount = 0;
    decoded->pixels = static_cast<uint8_t*>(AllocMemory(bytes, __FILE__, __LINE__));
    if (!decoded->pixels) return WriteLog("標準イメージ用のメモリ確保に失敗しました\n");
    memcpy(decoded->pixels, image->pixels, bytes);
    if (DecodeBlockImage(decoded) != 0) {
        ReleaseImage(decoded);
        return WriteLog("標準イメージ用のメモリ確保に失敗しました\n");
    }
    return 0;
}

int TransferIntoSoftwareImage(GraphRecord* graph, const RasterImage* image, const RasterImage* alpha,
                              const TransferArea& area) {
    GraphImageSet* set = graph->set;
    int width = area.source.right - area.source.left, height = area.source.bottom - area.source.top;
    int result = StoreImageInMemImg(image, alpha, &set->image, area.source.left, area.source.top, width, height,
                                    graph->x + area.graphX, graph->y + area.graphY, 0);
    if (set->image.base->usesPalette) {
        // The first entry of the image's own palette equal to the transparent colour (else entry 0) becomes
        // the image's key; the software image's format is shared by every palette image and has none.
        uint32_t c = set->transparentColor;
        const PixelLayout& layout = image->colorData;
        set->image.base->colorKey = 0;
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = layout.palette[i];
            if (e.red == (c >> 16 & 255) && e.green == (c >> 8 & 255) && e.blue == (c & 255)) {
                set->image.base->colorKey = static_cast<uint32_t>(i);
                break;
            }
        }
    }
    return result < 0 ? -1 : 0;
}

// The set's system-memory surface for a transfer of width x height pixels: the one kept from the last
// transfer when it has the size, else a new one (kept in its place). Null when the device refuses it.
IDirect3DSurface9* StagingSurfaceFor(GraphImageSet* set, IDirect3DDevice9* device, D3DFORMAT format, int width,
                                     int height) {
    if (set->staging) {
        D3DSURFACE_DESC desc{};
        set->staging->GetDesc(&desc);
        if (desc.Format == format && desc.Width == static_cast<uint32_t>(width) &&
            desc.Height == static_cast<uint32_t>(height))
            return set->staging;
        zb::ReleaseStagingSurface(set);
    }
    if (device->CreateOffscreenPlainSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format,
                                            D3DPOOL_SYSTEMMEM, &set->staging, nullptr) != D3D_OK)
        set->staging = nullptr;
    return set->staging;
}

// The staging surface, whose pixel (0, 0) is the graph's (left, top), into the pieces of a drawable graph
// that meet the rectangle left, top, right, bottom (graph coordinates). 0 or -1.
int CopyStagingIntoPieces(GraphRecord* graph, IDirect3DSurface9* staging, int left, int top, int right, int bottom) {
    for (int i = 0; i < graph->pieceCount; ++i) {
        GraphDrawPiece& piece = graph->pieces[i];
        TextureTile& tile = *piece.tile;
        if (!tile.texture) continue;
        int x0 = std::max(left, piece.x), x1 = std::min(right, piece.x + piece.width);
        int y0 = std::max(top, piece.y), y1 = std::min(bottom, piece.y + piece.height);
        if (x0 >= x1 || y0 >= y1) continue;
        RECT from{x0 - left, y0 - top, x1 - left, y1 - top};
        POINT to{piece.tileX + (x0 - piece.x), piece.tileY + (y0 - piece.y)};
        if (g_graphics.device->UpdateSurface(staging, &from, tile.surface, &to) != D3D_OK)
            return WriteLog("描画可能テクスチャへの画像の転送に失敗しました\n");
    }
    return 0;
}

int TransferIntoTextures(GraphRecord* graph, const RasterImage* image, const RasterImage* alpha,
                         const TransferArea& area) {
    GraphImageSet* set = graph->set;
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    D3DFORMAT format = g_graphics.formats.graph[set->format];
    uint32_t textureCompression = CompressionOf(format);
    const PixelLayout* layout = textureCompression ? nullptr : PixelLayoutForFormat(static_cast<int>(format));
    if (!textureCompression && !layout) return -1;
    int keyToAlpha = layout && layout->alphaWidth && !alpha ? 1 : 0;
    uint32_t key = set->transparentColor;

    // A compressed image goes into plain textures through a decoded copy of its first level.
    RasterImage decoded{};
    const RasterImage* plain = image;
    auto decodePlain = [&]() -> int {
        if (plain != image || !image->colorData.blockFormat) return 0;
        if (DecodeFirstLevel(image, &decoded) != 0) return -1;
        plain = &decoded;
        return 0;
    };

    // Drawable textures cannot be locked: the rectangle goes through a system-memory surface.
    IDirect3DSurface9* staging = nullptr;
    int areaWidth = area.source.right - area.source.left, areaHeight = area.source.bottom - area.source.top;
    if (set->descriptor.drawable) {
        if (decodePlain() != 0) return -1;
        staging = StagingSurfaceFor(set, device, format, areaWidth, areaHeight);
        if (!staging) {
            ReleaseImage(&decoded);
            return WriteLog("画像転送用のシステムメモリテクスチャの作成に失敗しました\n");
        }
        D3DLOCKED_RECT locked;
        if (staging->LockRect(&locked, nullptr, D3DLOCK_DISCARD) == D3D_OK) {
            ConvertPixels(locked.pBits, locked.Pitch, layout, plain->pixels, plain->pitch, &plain->colorData,
                          alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                          alpha ? &alpha->colorData : nullptr, 0, 0, &area.source, 0, keyToAlpha, key, DITHER_NONE, 0,
                          0, 0, 0);
            staging->UnlockRect();
        }
    }

    int result = 0;
    // The destination rectangle in graph coordinates.
    int left = area.graphX, top = area.graphY, right = left + areaWidth, bottom = top + areaHeight;
    if (staging) {
        ReleaseImage(&decoded);
        return CopyStagingIntoPieces(graph, staging, left, top, right, bottom);
    }
    for (int i = 0; i < graph->pieceCount && result == 0; ++i) {
        GraphDrawPiece& piece = graph->pieces[i];
        TextureTile& tile = *piece.tile;
        if (!tile.texture) continue;
        int x0 = std::max(left, piece.x), x1 = std::min(right, piece.x + piece.width);
        int y0 = std::max(top, piece.y), y1 = std::min(bottom, piece.y + piece.height);
        if (x0 >= x1 || y0 >= y1) continue;
        int tileX = piece.tileX + (x0 - piece.x), tileY = piece.tileY + (y0 - piece.y);
        ImageRect source{area.source.left + (x0 - left), area.source.top + (y0 - top), area.source.left + (x1 - left),
                         area.source.top + (y1 - top)};
        int levels = static_cast<int>(tile.texture->GetLevelCount());
        bool wholeTexture = tileX == 0 && tileY == 0 && x1 - x0 == tile.textureWidth && y1 - y0 == tile.textureHeight &&
                            image->width == tile.textureWidth && image->height == tile.textureHeight;
        if (textureCompression) {
            if (wholeTexture && image->colorData.blockFormat == textureCompression &&
                (levels == 1 || image->mipCount >= levels))
                result = CopyBlocks(tile, image, levels);
            else
                WriteLog("DXTフォーマットのテクスチャに標準形式のイメージを転送することはできません\n");
            continue;
        }
        if (decodePlain() != 0) {
            result = -1;
            break;
        }
        if (levels > 1) {
            result = FillMipLevels(tile, layout, plain, alpha, source, tileX, tileY, keyToAlpha, key, levels);
            continue;
        }
        // Where the image ends inside the texture, its last column and row are repeated once beyond it,
        // so that bilinear filtering at the edge does not mix in the empty rest of the texture.
        int w = x1 - x0, h = y1 - y0;
        bool padRight = tileX + w == tile.usedWidth && tile.usedWidth < tile.textureWidth;
        bool padBottom = tileY + h == tile.usedHeight && tile.usedHeight < tile.textureHeight;
        RECT rect{tileX, tileY, tileX + w + (padRight ? 1 : 0), tileY + h + (padBottom ? 1 : 0)};
        D3DLOCKED_RECT locked;
        if (tile.texture->LockRect(0, &locked, &rect, 0) != D3D_OK) {
            result = WriteLog("テクスチャのロックに失敗しました\n");
            break;
        }
        auto convert = [&](const ImageRect& from, int destX, int destY) {
            ConvertPixels(locked.pBits, locked.Pitch, layout, plain->pixels, plain->pitch, &plain->colorData,
                          alpha ? alpha->pixels : nullptr, alpha ? alpha->pitch : 0,
                          alpha ? &alpha->colorData : nullptr, destX, destY, &from, 0, keyToAlpha, key, DITHER_NONE, 0,
                          set->descriptor.blendImage, 0, 0);
        };
        convert(source, 0, 0);
        if (padRight) convert({source.right - 1, source.top, source.right, source.bottom}, w, 0);
        if (padBottom) convert({source.left, source.bottom - 1, source.right, source.bottom}, 0, h);
        if (padRight && padBottom) convert({source.right - 1, source.bottom - 1, source.right, source.bottom}, w, h);
        tile.texture->UnlockRect(0);
    }
    ReleaseImage(&decoded);
    return result;
}
}  // namespace

int LockGraphTransferSurface(GraphRecord* graph, const PixelLayout* wanted, void** pixels, int* pitch) {
    GraphImageSet* set = graph->set;
    IDirect3DDevice9* device = g_graphics.device;
    if (!device || !set->descriptor.texture || !set->descriptor.drawable) return -1;
    D3DFORMAT format = g_graphics.formats.graph[set->format];
    const PixelLayout* layout = CompressionOf(format) ? nullptr : PixelLayoutForFormat(static_cast<int>(format));
    // Byte for byte what the conversion of an image of the wanted layout would write.
    if (!layout || layout->depth != wanted->depth || layout->pixelBytes != wanted->pixelBytes ||
        layout->redMask != wanted->redMask || layout->greenMask != wanted->greenMask ||
        layout->blueMask != wanted->blueMask || layout->alphaMask != wanted->alphaMask || layout->alphaWidth ||
        wanted->alphaWidth || wanted->blockFormat || IsPaletteLayout(layout) || IsPaletteLayout(wanted))
        return -1;
    IDirect3DSurface9* staging = StagingSurfaceFor(set, device, format, graph->width, graph->height);
    D3DLOCKED_RECT locked;
    if (!staging || staging->LockRect(&locked, nullptr, D3DLOCK_DISCARD) != D3D_OK) return -1;
    *pixels = locked.pBits;
    *pitch = locked.Pitch;
    return 0;
}

int UnlockGraphTransferSurface(GraphRecord* graph, int transfer) {
    IDirect3DSurface9* staging = graph->set->staging;
    staging->UnlockRect();
    if (!transfer) return 0;
    graph->sourceX = graph->sourceY = graph->reversed = 0;
    FlushVertexBatch();  // draws waiting in the batch show the graph as it was
    return CopyStagingIntoPieces(graph, staging, 0, 0, graph->width, graph->height);
}

void ReleaseStagingSurface(GraphImageSet* set) {
    if (set->staging) set->staging->Release();
    set->staging = nullptr;
}

int StretchSurfaceIntoGraph(GraphRecord* graph, IDirect3DSurface9* source) {
    IDirect3DDevice9* device = g_graphics.device;
    if (!device || !source || !graph->set->descriptor.texture || !graph->set->descriptor.drawable) return -1;
    D3DSURFACE_DESC desc{};
    source->GetDesc(&desc);
    FlushVertexBatch();
    zb::NoteGraphPixelsChanged(graph->set);
    for (int i = 0; i < graph->pieceCount; ++i) {
        const GraphDrawPiece& piece = graph->pieces[i];
        // The part of the piece the surface covers.
        int right = std::min(piece.x + piece.width, static_cast<int>(desc.Width));
        int bottom = std::min(piece.y + piece.height, static_cast<int>(desc.Height));
        if (right <= piece.x || bottom <= piece.y) continue;
        RECT from{piece.x, piece.y, right, bottom};
        RECT to{piece.tileX, piece.tileY, piece.tileX + (right - piece.x), piece.tileY + (bottom - piece.y)};
        if (device->StretchRect(source, &from, piece.tile->surface, &to, D3DTEXF_NONE) != D3D_OK) return -1;
    }
    return 0;
}

void SetGraphFileName(GraphRecord* graph, const char* fullPath) {
    // The old name goes first, so fullPath must not point into it. The copy takes length + 1 bytes
    // to include the closing zero; if the allocation fails, the graph is left without a name.
    ForgetGraphFileName(graph);
    size_t length = strlen(fullPath);
    auto* name = static_cast<GraphFileName*>(AllocMemory(sizeof(GraphFileName) + length, __FILE__, __LINE__));
    if (!name) return;
    name->references = 1;
    memcpy(name->path, fullPath, length + 1);
    graph->fileName = name;
}

void ForgetGraphFileName(GraphRecord* graph) {
    // The record is counted, so its memory goes only when the last reference is given up.
    if (graph->fileName && --graph->fileName->references <= 0) FreeMemory(graph->fileName);
    graph->fileName = nullptr;
}

int TransferImageToGraphRecord(GraphRecord* graph, const RasterImage* image, const RasterImage* alpha, int x, int y,
                               int reversed) {
    if (!image || !image->pixels) return -1;
    if (alpha && (!alpha->pixels || alpha->width != image->width || alpha->height != image->height ||
                  alpha->colorData.blockFormat))
        return -1;
    graph->sourceX = x;
    graph->sourceY = y;
    graph->reversed = reversed;
    FlushVertexBatch();
    zb::NoteGraphPixelsChanged(graph->set);
    // The rectangle (x, y, graph size) of the image, cut to the image; summed in 64 bits, since x and y
    // may be anything a program passes.
    TransferArea area{};
    int64_t right = std::min(int64_t{x} + graph->width, int64_t{image->width});
    int64_t bottom = std::min(int64_t{y} + graph->height, int64_t{image->height});
    area.source = {std::max(x, 0), std::max(y, 0), static_cast<int>(std::max(right, int64_t{0})),
                   static_cast<int>(std::max(bottom, int64_t{0}))};
    if (area.source.left >= area.source.right || area.source.top >= area.source.bottom) return 0;
    area.graphX = static_cast<int>(int64_t{area.source.left} - x);
    area.graphY = static_cast<int>(int64_t{area.source.top} - y);
    if (!graph->set->descriptor.texture) return TransferIntoSoftwareImage(graph, image, alpha, area);
    return TransferIntoTextures(graph, image, alpha, area);
}

}  // namespace zb
