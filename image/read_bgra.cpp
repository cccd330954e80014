// BGRA reader: the library's own raw format. A 16-byte header ("BGRA", the
// channel depth word 0x08080808 or 0x10101010, width, height; little-endian)
// followed by the pixels top row first, blue, green, red, alpha per pixel, one
// or two bytes per channel. 16-bit channels keep their high byte.
#include <cstring>

#include "core/memory.h"
#include "image/image_readers.h"

namespace zb {
using namespace codec;

int ReadBgraImage(const ImageStream* stream, RasterImage* image) {
    uint8_t header[16];
    if (!StreamReadExactly(stream, header, sizeof(header)) || memcmp(header, "BGRA", 4) != 0) return -1;
    uint32_t depthWord = LoadU32(header + 4);
    if (depthWord != 0x08080808u && depthWord != 0x10101010u) return -1;
    int channelBytes = depthWord == 0x08080808u ? 1 : 2;
    int64_t width = static_cast<int32_t>(LoadU32(header + 8));
    int64_t height = static_cast<int32_t>(LoadU32(header + 12));
    int64_t bytes = ImageBufferBytes(width, height, 4);
    if (bytes < 0 || StreamRemaining(stream) < bytes * channelBytes) return -1;

    auto* pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    if (!pixels) return -1;
    bool ok = true;
    if (channelBytes == 1) {
        ok = StreamReadExactly(stream, pixels, static_cast<size_t>(bytes));
    } else {
        size_t rowBytes = static_cast<size_t>(width) * 8;
        auto* row = static_cast<uint8_t*>(ZB_ALLOC(rowBytes));
        ok = row != nullptr;
        for (int64_t y = 0; ok && y < height; ++y) {
            ok = StreamReadExactly(stream, row, rowBytes);
            uint8_t* out = pixels + y * width * 4;
            for (int64_t i = 0; ok && i < width * 4; ++i) out[i] = row[2 * i + 1];
        }
        if (row) FreeMemory(row);
    }
    if (!ok) {
        FreeMemory(pixels);
        return -1;
    }
    MakeARGB8PixelLayout(&image->colorData);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(width * 4);
    image->pixels = pixels;
    return 0;
}

}  // namespace zb
