// Single pixels, clearing, mirroring and rectangle copies of RasterImages.
#include <cstring>

#include "image/image_ops.h"

namespace zb {
using namespace codec;

namespace {
// Gives access to a RasterImage by coordinates, whatever its pixel size. The pixel accessors and
// the rectangle copy first have block data decoded, so even a read can change the image; clearing
// and mirroring do not decode. Addresses are computed only after the image has been checked and
// the coordinates tested or clipped, and the copy leaves format conversion to ConvertPixels.
uint8_t* PixelAddress(RasterImage* image, int x, int y) {
    return image->pixels + static_cast<int64_t>(y) * image->pitch +
           static_cast<int64_t>(x) * image->colorData.pixelBytes;
}

// The unsigned casts fold two tests into one: x = -1 becomes 4294967295, which is not below the
// width.
bool Inside(const RasterImage* image, int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(image->width) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(image->height);
}

// The limit of 4 bytes is what lets a pixel fit the uint32_t of the accessors and the swap buffer
// of MirrorImage.
bool Usable(const RasterImage* image) {
    return image->pixels && image->colorData.pixelBytes >= 1 && image->colorData.pixelBytes <= 4;
}
}  // namespace

int SetImagePixel(RasterImage* image, int x, int y, int r, int g, int b, int a) {
    // Decoding comes first because the later checks and PackColor must see the decoded pixels and
    // layout.
    if (DecodeBlockImage(image) != 0 || !Usable(image) || !Inside(image, x, y)) return -1;
    uint32_t pixel = PackColor(&image->colorData, r, g, b, a);
    uint8_t* p = PixelAddress(image, x, y);
    // Written low byte first and only pixelBytes long, so a 3-byte pixel does not spill into its
    // right neighbour.
    for (int i = 0; i < image->colorData.pixelBytes; ++i) p[i] = static_cast<uint8_t>(pixel >> (8 * i));
    return 0;
}

int GetImagePixel(RasterImage* image, int x, int y, int* r, int* g, int* b, int* a) {
    if (DecodeBlockImage(image) != 0 || !Usable(image) || !Inside(image, x, y)) return -1;
    const uint8_t* p = PixelAddress(image, x, y);
    // The stored byte is an index here, so the colour comes from the palette and the entry's
    // fourth byte is reported as alpha.
    if (IsPaletteLayout(&image->colorData)) {
        const PaletteEntry& e = image->colorData.palette[*p];
        if (r) *r = e.red;
        if (g) *g = e.green;
        if (b) *b = e.blue;
        if (a) *a = e.fourth;
        return 0;
    }
    uint32_t pixel = 0;
    for (int i = 0; i < image->colorData.pixelBytes; ++i) pixel |= static_cast<uint32_t>(p[i]) << (8 * i);
    UnpackColor(&image->colorData, pixel, r, g, b, a);
    return 0;
}

void ClearImageRect(RasterImage* image, int x, int y, int width, int height) {
    if (!Usable(image)) return;
    // Cut to the image, so that a careless rectangle never writes outside the buffer.
    if (x < 0) {
        // Moving the left edge must shorten the width too: x = -3 with width 10 becomes x = 0 with
        // width 7.
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (width > image->width - x) width = image->width - x;
    if (height > image->height - y) height = image->height - y;
    if (width <= 0 || height <= 0) return;
    for (int row = y; row < y + height; ++row)
        memset(PixelAddress(image, x, row), 0, static_cast<size_t>(width) * image->colorData.pixelBytes);
}

int MirrorImage(RasterImage* image) {
    if (image->width <= 0 || image->height <= 0 || !Usable(image) || image->colorData.blockFormat != 0) return -1;
    int bytes = image->colorData.pixelBytes;
    for (int y = 0; y < image->height; ++y) {
        uint8_t* row = PixelAddress(image, 0, y);
        // The two indices meet in the middle, so with an odd width the centre pixel stays where it
        // is.
        for (int i = 0, j = image->width - 1; i < j; ++i, --j) {
            uint8_t held[4];
            memcpy(held, row + i * bytes, static_cast<size_t>(bytes));
            memcpy(row + i * bytes, row + j * bytes, static_cast<size_t>(bytes));
            memcpy(row + j * bytes, held, static_cast<size_t>(bytes));
        }
    }
    return 0;
}

int CopyImageRect(int sourceX, int sourceY, int width, int height, int destX, int destY, RasterImage* source,
                  RasterImage* dest) {
    if (DecodeBlockImage(source) != 0 || DecodeBlockImage(dest) != 0) return -1;
    if (sourceX < 0) {
        // Cutting one side moves the other by the same amount to keep pixels paired: sourceX -2,
        // destX 5, width 10 become 0, 7 and 8. The destination cuts below only raise the source
        // position, so it cannot turn negative again.
        destX -= sourceX;
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        destY -= sourceY;
        height += sourceY;
        sourceY = 0;
    }
    if (destX < 0) {
        sourceX -= destX;
        width += destX;
        destX = 0;
    }
    if (destY < 0) {
        sourceY -= destY;
        height += destY;
        destY = 0;
    }
    if (width > source->width - sourceX) width = source->width - sourceX;
    if (width > dest->width - destX) width = dest->width - destX;
    if (height > source->height - sourceY) height = source->height - sourceY;
    if (height > dest->height - destY) height = dest->height - destY;
    // Nothing left after clipping counts as success, and is decided before the buffers are
    // checked.
    if (width <= 0 || height <= 0) return 0;
    if (!Usable(source) || !Usable(dest)) return -1;
    ImageRect rect{sourceX, sourceY, sourceX + width, sourceY + height};
    int result = ConvertPixels({dest->pixels, dest->pitch, &dest->colorData}, destX, destY,
                               {source->pixels, source->pitch, &source->colorData}, rect, {.remapPalette = true});
    return result < 0 ? -1 : 0;
}

}  // namespace zb
