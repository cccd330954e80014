// Operations on a loaded RasterImage: decoding DXT block data, reading and
// writing single pixels, clearing, mirroring, copying and scaling rectangles
// between images, halving for mip levels, and turning an image into a
// device-independent bitmap (platform/codec/dib.h). Everything but the DIB
// export is pixel arithmetic on top of pixel_format.h; nothing here is fatal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/raster_image.h"
#include "platform/codec/dib.h"

namespace zb {
using codec::DibInfo;

// DXT1-DXT5 blocks to A8R8G8B8 pixels (pitch width x 4); a partial block at the right or
// bottom edge is not decoded (its pixels stay 0). 0 also when there is nothing to decode.
int DecodeBlockImage(RasterImage* image);

// Bounds are checked (negative coordinates fail); block data is decoded first. 0 or -1.
int SetImagePixel(RasterImage* image, int x, int y, int r, int g, int b, int a);
int GetImagePixel(RasterImage* image, int x, int y, int* r, int* g, int* b, int* a);
// Sets the rectangle's bytes to 0 (cut to the image).
void ClearImageRect(RasterImage* image, int x, int y, int width, int height);
// Reverses every row in place. -1 for an empty image.
int MirrorImage(RasterImage* image);
// Copies a rectangle between images of any formats (palettes remapped), clipped to both.
int CopyImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY, RasterImage* source,
                  RasterImage* dest);
// Scales the source rectangle onto the destination rectangle (right and bottom exclusive);
// filter 1 = bilinear, else nearest. Both rectangles must lie inside their images.
int ScaleImageRect(int sourceLeft, int sourceTop, int sourceRight, int sourceBottom, RasterImage* source, int destLeft,
                   int destTop, int destRight, int destBottom, RasterImage* dest, int filter);
// One step of mip reduction of the sourceWidth x sourceHeight area at (x, y) of the source
// (16- and 32-bit formats): each destination pixel averages 2 x 2 source pixels (or 2, or 1
// where a side is 1). Sides must be 1 or even. 0 or -1.
int ReduceImageHalf(const PixelLayout* layout, void* dest, int destPitch, const void* source, int sourcePitch, int x,
                    int y, int sourceWidth, int sourceHeight);

// The image as a top-down DIB: 8-bit palette images stay 8-bit (unless force24), all
// others become 24-bit blue-green-red; rows are padded to 4 bytes. *pixels receives the
// image's own buffer (result 0) or a new memory-manager block the caller frees (result 1).
// -1 on failure (block data, no memory).
int ExportImageAsDIB(const RasterImage* image, DibInfo* info, uint8_t** pixels, int forceCopy, int force24);
// Loads an image (file or memory block) into a new DIB section, mirrored on request, in the
// wanted format when one is given (which may be replaced by 24-bit blue-green-red). Null on
// failure. Release the result with DeleteDibBitmap.
DibBitmap* CreateDIBGraph(const char* fileName, int mirror, PixelLayout* wanted);
DibBitmap* CreateDIBGraphFromMemory(const void* block, size_t size, int mirror, PixelLayout* wanted);

}  // namespace zb
