// Small helpers of the image tests: reading fixture bytes through a memory
// stream, the check that a damaged file is refused cleanly, and pixel access
// by colour.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/memory.h"
#include "file/stream_ops.h"
#include "image/image_load.h"
#include "image/image_ops.h"
#include "image/image_readers.h"
#include "tests/image/image_fixtures.h"

namespace zb {

// Runs the reader chain over the bytes; readerName receives the accepting reader.
inline int ReadBytes(const Bytes& bytes, RasterImage* image, const char** readerName = nullptr) {
    StreamHandle handle = OpenMemoryStream(bytes.data(), bytes.size());
    ImageStream stream{GetMemoryStreamOps(), handle};
    int result = ReadImageStreamNamed(&stream, image, readerName);
    GetMemoryStreamOps()->close(handle);
    return result;
}

// Runs one reader alone.
inline int ReadBytesWith(ImageReader reader, const Bytes& bytes, RasterImage* image) {
    StreamHandle handle = OpenMemoryStream(bytes.data(), bytes.size());
    ImageStream stream{GetMemoryStreamOps(), handle};
    *image = RasterImage{};
    int result = reader(&stream, image);
    GetMemoryStreamOps()->close(handle);
    return result;
}

// A damaged file: refused by its reader and by the whole chain, with no pixels and no block left behind.
inline void ExpectRefused(ImageReader reader, const Bytes& file, const std::string& name) {
    int blocks = GetMemoryBlockCount();
    RasterImage image;
    EXPECT_NE(ReadBytesWith(reader, file, &image), 0) << name;
    EXPECT_EQ(image.pixels, nullptr) << name;
    EXPECT_NE(ReadBytes(file, &image), 0) << name;
    EXPECT_EQ(GetMemoryBlockCount(), blocks) << name;
}

// 0xAARRGGBB of a pixel through GetImagePixel (palette entries give their colour).
inline uint32_t PixelARGB(RasterImage* image, int x, int y) {
    int r = 0, g = 0, b = 0, a = 0;
    if (GetImagePixel(image, x, y, &r, &g, &b, &a) != 0) return 0xDEADDEAD;
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}

inline uint32_t RGB(const RasterImage* image, int x, int y) {
    return PixelARGB(const_cast<RasterImage*>(image), x, y) & 0xFFFFFF;
}

}  // namespace zb
