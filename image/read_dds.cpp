// DDS reader: DXT1-DXT5 block data (kept compressed, with its mip levels) and
// uncompressed surfaces described by a Direct3D format code or by bit masks.
// The whole pixel area, every mip level included, is read in one piece; sizes
// larger than what the file holds refuse it. Block data cover each level with
// whole blocks; the image keeps its own size.
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "image/image_readers.h"

namespace zb {
using namespace codec;

namespace {
// Turns a DDS header into a PixelLayout, adds up the bytes of the mip levels and reads them into
// one buffer. The total is checked against the remaining stream and the byte limit before
// allocation. The layout is written straight into the image, but size, pitch and pixels are set
// only after the read succeeds, so a failed call can leave colorData changed while pixels keeps
// its old value.
constexpr uint32_t kFlagPitch = 0x8;
constexpr uint32_t kFlagMipCount = 0x20000;
constexpr uint32_t kPixelFourCC = 0x4;
constexpr uint32_t kPixelRGB = 0x40;
constexpr uint32_t kCapsComplex = 0x8;
constexpr uint32_t kCapsMipMap = 0x400000;

// Loads the text the way the header field is loaded, so the two compare equal as integers.
uint32_t FourCC(const char* text) { return LoadU32(reinterpret_cast<const uint8_t*>(text)); }
}  // namespace

int ReadDdsImage(const ImageStream* stream, RasterImage* image) {
    uint8_t magic[4];
    uint8_t d[124];
    if (!StreamReadExactly(stream, magic, 4) || memcmp(magic, "DDS", 3) != 0) return -1;
    if (!StreamReadExactly(stream, d, sizeof(d))) return -1;
    uint32_t flags = LoadU32(d + 4);
    int64_t height = LoadU32(d + 8), width = LoadU32(d + 12);
    uint32_t headerPitch = LoadU32(d + 16), mipCount = LoadU32(d + 24);
    uint32_t pixelFlags = LoadU32(d + 76), fourCC = LoadU32(d + 80), bitCount = LoadU32(d + 84);
    uint32_t caps = LoadU32(d + 104);
    if (ImageBufferBytes(width, height, 4) < 0) return -1;

    PixelLayout& layout = image->colorData;
    // A four-character code may also be a plain Direct3D format number.
    const PixelLayout* code =
        pixelFlags == kPixelFourCC && fourCC <= 0xFFFF ? PixelLayoutForFormat(static_cast<int>(fourCC)) : nullptr;
    if (code) layout = *code;
    int blockFormat = 0;
    if (pixelFlags & kPixelFourCC) {
        if (fourCC == FourCC("DXT1"))
            blockFormat = 1;
        else if (fourCC == FourCC("DXT2"))
            blockFormat = 2;
        else if (fourCC == FourCC("DXT3"))
            blockFormat = 3;
        else if (fourCC == FourCC("DXT4"))
            blockFormat = 4;
        else if (fourCC == FourCC("DXT5"))
            blockFormat = 5;
        else if (!code)
            return -1;
    } else if (pixelFlags & kPixelRGB) {
        if (bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32) return -1;
        MakePixelLayoutFromMasks(&layout, static_cast<int>(bitCount), LoadU32(d + 88), LoadU32(d + 92), LoadU32(d + 96),
                                 LoadU32(d + 100));
    } else {
        return -1;
    }
    int mips =
        (flags & kFlagMipCount) && (caps & kCapsComplex) && (caps & kCapsMipMap) ? static_cast<int>(mipCount) : 0;
    if (mips < 0) return -1;
    // No surface has more levels than halvings down to one pixel; a larger count is damage.
    int possible = 1;
    while ((std::max(width, height) >> possible) > 0) ++possible;
    if (mips > possible) mips = possible;

    // Level i is max(1, width >> i) x max(1, height >> i) pixels; block data cover it with whole
    // 4 x 4 blocks, so sides that are not multiples of 4 (or are below 4) still take their last block.
    auto levelSide = [](int64_t side, int level) { return std::max<int64_t>(1, side >> level); };
    int64_t remaining = StreamRemaining(stream);
    int64_t total = 0;
    int pitch = 0;
    if (blockFormat) {
        int blockBytes = blockFormat == 1 ? 8 : 16;
        MakeARGB8PixelLayout(&layout);
        layout.blockFormat = static_cast<uint32_t>(blockFormat);
        layout.depth = blockFormat == 1 ? 4 : 8;
        for (int i = 0; i < std::max(mips, 1) && total <= remaining; ++i)
            total += (levelSide(width, i) + 3) / 4 * ((levelSide(height, i) + 3) / 4) * blockBytes;
    } else {
        int64_t rowBytes = int64_t{layout.pixelBytes} * width;
        // Writers often leave the linear size, or nothing, where the pitch belongs: a pitch
        // smaller than a row is taken as the row itself.
        int64_t levelPitch = (flags & kFlagPitch) && headerPitch >= rowBytes ? headerPitch : rowBytes;
        if (levelPitch > 0x7FFFFFFF) return -1;
        pitch = static_cast<int>(levelPitch);
        total = levelPitch * height;
        for (int i = 1; i < mips && total <= remaining; ++i)
            total += levelSide(width, i) * levelSide(height, i) * layout.pixelBytes;
    }
    if (total <= 0 || total > remaining || total > g_imageMaxBytes) return -1;
    auto* pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(total)));
    if (!pixels) return -1;
    if (!StreamReadExactly(stream, pixels, static_cast<size_t>(total))) {
        FreeMemory(pixels);
        return -1;
    }
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = pitch;
    image->mipCount = mips;
    image->pixels = pixels;
    return 0;
}

}  // namespace zb
