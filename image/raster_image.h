// RasterImage: the library's in-memory image, a pixel buffer with its size,
// pitch and PixelLayout, and the creators and release that every loader and
// operation share. Pixel buffers come from the memory manager; rows are stored
// top row first. Block-compressed (DXT) images have pitch 0 and their blocks,
// all mip levels back to back, in `pixels`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/pixel_format.h"

struct RasterImage {
    zb::PixelLayout colorData;
    int32_t width;
    int32_t height;
    int32_t pitch;     // bytes from one row to the next; 0 for block data
    uint8_t* pixels;   // owned by the image
    int32_t mipCount;  // DDS only
};

namespace zb {

// Largest width or height, and largest pixel buffer, that any image may have. Sizes read
// from files are checked against these before anything is allocated. The byte limit is a
// setting so that the fuzz target can keep its inputs cheap.
constexpr int IMAGE_MAX_SIDE = 32768;
extern int64_t g_imageMaxBytes;  // default 1 GiB

// width x height x bytesPerPixel when both sides are 1..IMAGE_MAX_SIDE and the product fits
// g_imageMaxBytes; else -1.
int64_t ImageBufferBytes(int64_t width, int64_t height, int64_t bytesPerPixel);

// Largest row of bytes an image may have: a row of the largest side in the widest pixels (16 bytes).
constexpr int64_t IMAGE_MAX_ROW_BYTES = int64_t{IMAGE_MAX_SIDE} * 16;
// rowBytes x height when rowBytes is 1..IMAGE_MAX_ROW_BYTES, height 1..IMAGE_MAX_SIDE and the product
// fits g_imageMaxBytes; else -1. The side limit is on pixels, so rows are checked by this, never by
// ImageBufferBytes.
int64_t ImageRowsBytes(int64_t rowBytes, int64_t height);

// Pitch width x 4, format A8R8G8B8 / X8R8G8B8, contents undefined. 0 or -1.
int CreateARGB8Image(int width, int height, RasterImage* out);
int CreateXRGB8Image(int width, int height, RasterImage* out);
// The given format (palette included); pitch width x pixelBytes aligned up to 4. 0 or -1.
int CreateImageLike(int width, int height, const PixelLayout* layout, RasterImage* out);
// Frees the pixels and clears the record.
void ReleaseImage(RasterImage* image);

// 0xAARRGGBB of one pixel, each channel moved to 8 bits by shifting only (low bits 0);
// a palette pixel gives its entry's colour with alpha 0. 0 for an image without pixels,
// a block-compressed image or a position outside it.
uint32_t ReadPixelARGB(const RasterImage* image, int x, int y);

}  // namespace zb
