// The built-in image readers and the stream helpers they share.
//
// Each reader takes the stream (positioned at 0) and a cleared RasterImage and
// returns 0 when it accepted the data and filled the image, non-zero when the
// data is not its format or is damaged; on refusal it has freed everything.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/image_load.h"

namespace zb {

using ImageReader = int (*)(const ImageStream* stream, RasterImage* image);

int ReadBmpImage(const ImageStream* stream, RasterImage* image);
int ReadJpegImage(const ImageStream* stream, RasterImage* image);
int ReadPngImage(const ImageStream* stream, RasterImage* image);
int ReadBgraImage(const ImageStream* stream, RasterImage* image);
int ReadTgaImage(const ImageStream* stream, RasterImage* image);
int ReadDdsImage(const ImageStream* stream, RasterImage* image);

// ---------------------------------------------------------------- stream helpers
int64_t StreamTell(const ImageStream* stream);
bool StreamSeek(const ImageStream* stream, int64_t offset, int origin);
// Elements read, 0 at the end or on failure.
size_t StreamRead(const ImageStream* stream, void* buffer, size_t elementSize, size_t count);
// True when exactly `bytes` bytes were read.
bool StreamReadExactly(const ImageStream* stream, void* buffer, size_t bytes);
// Bytes from the current position to the end (the position is kept); -1 on failure.
int64_t StreamRemaining(const ImageStream* stream);

// Little-endian fields of a header buffer.
inline uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace zb
