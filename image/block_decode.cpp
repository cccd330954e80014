// Block images (DXT1-DXT5) decoded into A8R8G8B8 pixels, with the colour of the premultiplied formats restored.
#include <cstring>

#include "core/memory.h"
#include "image/image_ops.h"
#include "platform/codec/dxt_block.h"

namespace zb {
using namespace codec;

namespace {
// DXT2 and DXT4 store premultiplied colour: each channel becomes c * 255 / alpha (truncating, at most 255); a
// transparent pixel keeps its colour as stored.
uint32_t UndoPremultiplication(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 0) return argb;
    // With a = 128, c = 64 gives 127 and c = 200 would give 398, so it is held at 255; without the
    // limit the excess would spill into the neighbouring channel.
    auto channel = [a](uint32_t c) { return c * 255 / a > 255 ? 255u : c * 255 / a; };
    return a << 24 | channel(argb >> 16 & 255) << 16 | channel(argb >> 8 & 255) << 8 | channel(argb & 255);
}

// Writes four rows of 16 bytes starting at dest, so the caller may pass only blocks that lie
// wholly inside the image.
void DecodeBlock(const uint8_t* block, DxtFormat format, uint8_t* dest, int pitch) {
    uint32_t pixels[16];
    DecodeDxtBlock(format, block, pixels);
    bool premultiplied = format == DXT_FORMAT_DXT2 || format == DXT_FORMAT_DXT4;
    for (int i = 0; i < 16; ++i) {
        uint32_t pixel = premultiplied ? UndoPremultiplication(pixels[i]) : pixels[i];
        // Pixel i sits in row i / 4 and column i % 4: i = 6 lands at dest + pitch + 8.
        memcpy(dest + (i / 4) * pitch + (i % 4) * 4, &pixel, 4);
    }
}
}  // namespace

int DecodeBlockImage(RasterImage* image) {
    int format = static_cast<int>(image->colorData.blockFormat);
    if (format == 0) return 0;
    if (format < 1 || format > 5 || !image->pixels) return -1;
    int64_t bytes = ImageBufferBytes(image->width, image->height, 4);
    if (bytes < 0) return -1;
    int pitch = image->width * 4;
    // Whole blocks cover the image: the last block of a row or column may reach past its edge, and
    // only the part inside is kept.
    int blocksWide = (image->width + 3) / 4, blocksHigh = (image->height + 3) / 4;
    auto* out = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    if (!out) return -1;
    DxtFormat dxt = static_cast<DxtFormat>(format);
    int blockBytes = DxtBlockBytes(dxt);
    const uint8_t* block = image->pixels;
    uint8_t tile[4 * 4 * 4];
    for (int by = 0; by < blocksHigh; ++by) {
        int rows = image->height - by * 4 < 4 ? image->height - by * 4 : 4;
        uint8_t* row = out + static_cast<int64_t>(by) * 4 * pitch;
        for (int bx = 0; bx < blocksWide; ++bx, block += blockBytes) {
            int columns = image->width - bx * 4 < 4 ? image->width - bx * 4 : 4;
            if (rows == 4 && columns == 4) {
                DecodeBlock(block, dxt, row + bx * 16, pitch);
                continue;
            }
            DecodeBlock(block, dxt, tile, 16);
            for (int y = 0; y < rows; ++y)
                memcpy(row + static_cast<int64_t>(y) * pitch + bx * 16, tile + y * 16,
                       static_cast<size_t>(columns) * 4);
        }
    }
    FreeMemory(image->pixels);
    image->pixels = out;
    image->pitch = pitch;
    image->mipCount = 0;
    MakeARGB8PixelLayout(&image->colorData);
    return 0;
}

}  // namespace zb
