// RasterImage creation, release and the quick pixel reader.
#include "image/raster_image.h"

#include <cstring>

#include "core/memory.h"

namespace zb {
using namespace codec;

// An upper bound for one pixel buffer, 1 GiB by default; both size functions compare against it,
// and a buffer of exactly this size still passes.
int64_t g_imageMaxBytes = int64_t{1} << 30;

int64_t ImageBufferBytes(int64_t width, int64_t height, int64_t bytesPerPixel) {
    if (width < 1 || height < 1 || width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE) return -1;
    if (bytesPerPixel < 1 || bytesPerPixel > 16) return -1;
    int64_t bytes = width * height * bytesPerPixel;
    return bytes <= g_imageMaxBytes ? bytes : -1;
}

int64_t ImageRowsBytes(int64_t rowBytes, int64_t height) {
    if (rowBytes < 1 || rowBytes > IMAGE_MAX_ROW_BYTES || height < 1 || height > IMAGE_MAX_SIDE) return -1;
    int64_t bytes = rowBytes * height;
    return bytes <= g_imageMaxBytes ? bytes : -1;
}

namespace {
int AllocateImage(int width, int height, int pitch, RasterImage* out) {
    // The size is checked again from the pitch, because row padding can make the buffer larger
    // than width times bytes per pixel.
    int64_t bytes = zb::ImageRowsBytes(pitch, height);
    if (width < 1 || bytes < 0) return -1;
    out->pixels = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(bytes)));
    // Size fields are filled in only after this point, so a failed call leaves width, height and
    // pitch at the zeros the creators wrote.
    if (!out->pixels) return -1;
    out->width = width;
    out->height = height;
    out->pitch = pitch;
    out->mipCount = 0;
    return 0;
}

// 9 bytes, three 24-bit pixels, become 12; 8 stays 8.
int AlignUp4(int64_t value) { return static_cast<int>((value + 3) & ~int64_t{3}); }
}  // namespace

int CreateARGB8Image(int width, int height, RasterImage* out) {
    // Clearing first leaves a record that ReleaseImage accepts even if a check below fails. It
    // also overwrites an old pixels pointer, so an image that still owns a buffer has to be
    // released beforehand.
    memset(out, 0, sizeof(*out));
    if (ImageBufferBytes(width, height, 4) < 0) return -1;
    MakeARGB8PixelLayout(&out->colorData);
    return AllocateImage(width, height, width * 4, out);
}

int CreateXRGB8Image(int width, int height, RasterImage* out) {
    memset(out, 0, sizeof(*out));
    // Has to precede width * 4, which is computed in int.
    if (ImageBufferBytes(width, height, 4) < 0) return -1;
    MakeXRGB8PixelLayout(&out->colorData);
    return AllocateImage(width, height, width * 4, out);
}

int CreateImageLike(int width, int height, const PixelLayout* layout, RasterImage* out) {
    PixelLayout copy = *layout;  // the layout may live inside *out
    memset(out, 0, sizeof(*out));
    if (copy.pixelBytes < 1 || ImageBufferBytes(width, height, copy.pixelBytes) < 0) return -1;
    out->colorData = copy;
    // The new image holds ordinary pixels even when the layout it copies describes block data.
    out->colorData.blockFormat = 0;
    return AllocateImage(width, height, AlignUp4(int64_t{width} * copy.pixelBytes), out);
}

void ReleaseImage(RasterImage* image) {
    if (image->pixels) FreeMemory(image->pixels);
    memset(image, 0, sizeof(*image));
}

uint32_t ReadPixelARGB(const RasterImage* image, int x, int y) {
    const PixelLayout& l = image->colorData;
    if (!image->pixels || l.blockFormat != 0 || l.pixelBytes < 1 || l.pixelBytes > 4) return 0;
    if (x < 0 || y < 0 || x >= image->width || y >= image->height) return 0;
    const uint8_t* p =
        image->pixels + static_cast<ptrdiff_t>(y) * image->pitch + static_cast<ptrdiff_t>(x) * l.pixelBytes;
    if (IsPaletteLayout(&l)) {
        const PaletteEntry& e = l.palette[p[0]];
        return static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
    }
    uint32_t pixel = 0;
    for (int i = 0; i < l.pixelBytes; ++i) pixel |= static_cast<uint32_t>(p[i]) << (8 * i);
    auto channel = [pixel](uint32_t mask, int shift, int width) -> uint32_t {
        if (width == 0) return 0;
        uint32_t v = static_cast<uint32_t>(((pixel & mask) >> shift) & ((1ull << width) - 1));
        // Narrow channels are shifted up, not scaled: five-bit 31 gives 248 here but 255 from
        // UnpackColor. Wide ones keep their top eight bits, so ten-bit 1023 gives 255.
        return width <= 8 ? v << (8 - width) & 0xFF : v >> (width - 8) & 0xFF;
    };
    uint32_t result = channel(l.redMask, l.redShift, l.redWidth) << 16 |
                      channel(l.greenMask, l.greenShift, l.greenWidth) << 8 |
                      channel(l.blueMask, l.blueShift, l.blueWidth);
    // Formats without alpha return 0 in the top byte, as the palette branch does.
    if (l.alphaWidth != 0) result |= channel(l.alphaMask, l.alphaShift, l.alphaWidth) << 24;
    return result;
}

}  // namespace zb
