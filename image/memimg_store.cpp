// Storing a RasterImage into a MEMIMG, and the tables derived from the pixels:
// the palette table, the alpha-premultiplied copy and the span table.
#include <cstddef>
#include <cstring>

#include "image/memimg.h"

namespace zb {
using namespace codec;

namespace {
// Copies a clipped rectangle of a RasterImage into an image's pixel buffer and then rebuilds what
// is derived from those pixels. StoreImageInMemImg drives it: ClipStore fits the rectangle,
// ConvertPixels writes the pixels, and a failure there returns before any table is touched. The
// palette table follows each successful store into a palette image, while the premultiplied copy
// and the spans are rebuilt just by a store that covers the whole base. The state shared by all
// views lives in MemImgBase, whose premulValid and spansValid say whether the derived buffers
// match the pixels.
void FillPaletteTable(MemImgBase* base, const PixelLayout& source) {
    if (base->formatIndex == MEMIMG_FORMAT_32) {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = source.palette[i];
            uint32_t v = static_cast<uint32_t>(e.red) << 16 | static_cast<uint32_t>(e.green) << 8 | e.blue;
            memcpy(base->paletteTable + 4 * i, &v, 4);
        }
        memcpy(base->paletteCopy, base->paletteTable, 1024);
    } else {
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = source.palette[i];
            uint16_t v = static_cast<uint16_t>((e.red >> 3) << 11 | (e.green >> 2) << 5 | e.blue >> 3);
            memcpy(base->paletteTable + 2 * i, &v, 2);
        }
        // A 16-bit table is 256 entries of 2 bytes, so 512 bytes are filled and copied here and
        // the rest of each 1024-byte half stays as it was.
        memcpy(base->paletteCopy, base->paletteTable, 512);
    }
}

// Steps 4 bytes per pixel in both formats, because a 5-6-5 pixel with alpha also takes 4 bytes.
// The caller must have checked hasAlpha and premulBuffer first. Both buffers use the same pitch.
void FillPremultiplied(const MEMIMG* image) {
    const MemImgBase* base = image->base;
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* s = image->pixels + static_cast<ptrdiff_t>(y) * base->pitch;
        uint8_t* d = image->premulPixels + static_cast<ptrdiff_t>(y) * base->pitch;
        for (int x = 0; x < image->width; ++x, s += 4, d += 4) {
            uint32_t p;
            memcpy(&p, s, 4);
            uint32_t out;
            if (base->formatIndex == MEMIMG_FORMAT_32) {
                uint32_t a = p >> 24;
                // Dividing by 256 truncates: a channel of 255 at alpha 128 gives 32640 / 256 =
                // 127. Alpha itself is kept unscaled in the top byte.
                out = a << 24 | ((p >> 16 & 0xFF) * a / 256) << 16 | ((p >> 8 & 0xFF) * a / 256) << 8 |
                      (p & 0xFF) * a / 256;
            } else {
                // Each 5-6-5 field times alpha, cut back to its own bits, then shifted down by 8.
                uint32_t a = p >> 16 & 0xFF;
                // Full red 0xF800 at alpha 128 gives 0x7C0000, the mask leaves 0x780000, and the
                // shift by 8 gives 0x7800, field value 15. Without the masks, fraction bits of one
                // field would land in the field below it.
                uint32_t colour =
                    ((p & 0xF800) * a & 0xF80000) | ((p & 0x7E0) * a & 0x7E000) | ((p & 0x1F) * a & 0x1F00);
                out = (p & 0xFFFF0000u) | colour >> 8;
            }
            memcpy(d, &out, 4);
        }
    }
}

// The run type of one pixel for the span table.
uint8_t SpanType(const MemImgBase* base, const uint8_t* p) {
    // The palette test comes first because such a pixel is a one-byte index, so just the key's low
    // byte can match it.
    if (base->usesPalette) return *p == (base->colorKey & 0xFF) ? MEMIMG_SPAN_KEY : MEMIMG_SPAN_SOLID;
    if (base->hasAlpha) {
        uint8_t a = base->formatIndex == MEMIMG_FORMAT_32 ? p[3] : p[2];
        return a == 0 ? MEMIMG_SPAN_KEY : (a == 255 ? MEMIMG_SPAN_SOLID : MEMIMG_SPAN_BLEND);
    }
    if (base->formatIndex == MEMIMG_FORMAT_32) {
        uint32_t v;
        memcpy(&v, p, 4);
        // The whole 32-bit value is compared, top byte included.
        return v == base->colorKey ? MEMIMG_SPAN_KEY : MEMIMG_SPAN_SOLID;
    }
    uint16_t v;
    memcpy(&v, p, 2);
    return v == (base->colorKey & 0xFFFF) ? MEMIMG_SPAN_KEY : MEMIMG_SPAN_SOLID;
}

// Rows one after another: run bytes (type | length - 1, at most 64 pixels each), then the end byte.
void BuildSpanTable(const MEMIMG* image) {
    const MemImgBase* base = image->base;
    int bytes = MemImgPixelBytes(base);
    uint8_t* out = base->spanTable;
    for (int y = 0; y < image->height; ++y) {
        const uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * base->pitch;
        int x = 0;
        while (x < image->width) {
            // A run of 100 solid pixels becomes 0x7F (64 pixels), 0x63 (36 pixels) and then the
            // end byte. At worst each pixel is its own run, which takes width + 1 bytes and fits
            // the width + 5 allotted per row. Rows are packed without a fixed stride, so a row is
            // found by walking the ones before it.
            uint8_t type = SpanType(base, row + static_cast<ptrdiff_t>(x) * bytes);
            int length = 1;
            while (x + length < image->width && length < 64 &&
                   SpanType(base, row + static_cast<ptrdiff_t>(x + length) * bytes) == type)
                ++length;
            *out++ = static_cast<uint8_t>(type | (length - 1));
            x += length;
        }
        *out++ = MEMIMG_SPAN_END;
    }
}

// Cuts the rectangle to the source image and the destination; false when nothing is left.
bool ClipStore(const RasterImage* image, const MEMIMG* dest, ImageRect* area, int* destX, int* destY) {
    // Cutting the left edge moves the destination by the same amount, so the remaining pixels keep
    // their place: x = -3, width 10, destX 0 leaves source columns 0 to 6 going to columns 3 to 9.
    if (area->left < 0) {
        *destX -= area->left;
        area->left = 0;
    }
    if (area->top < 0) {
        *destY -= area->top;
        area->top = 0;
    }
    if (*destX < 0) {
        area->left -= *destX;
        *destX = 0;
    }
    if (*destY < 0) {
        area->top -= *destY;
        *destY = 0;
    }
    if (area->right > image->width) area->right = image->width;
    if (area->bottom > image->height) area->bottom = image->height;
    // This must follow the left and top cuts, since it measures the room left from the final
    // destX.
    if (area->right - area->left > dest->width - *destX) area->right = area->left + dest->width - *destX;
    if (area->bottom - area->top > dest->height - *destY) area->bottom = area->top + dest->height - *destY;
    return area->right > area->left && area->bottom > area->top;
}
}  // namespace

int StoreImageInMemImg(const RasterImage* image, const RasterImage* alpha, MEMIMG* dest, int x, int y, int width,
                       int height, int destX, int destY, int keyToAlpha) {
    if (!IsMemImgValid(dest) || !image->pixels) return -1;
    MemImgBase* base = dest->base;
    ImageRect area{x, y, x + width, y + height};
    if (!ClipStore(image, dest, &area, &destX, &destY)) return -1;
    // The alpha image is read at the same coordinates as the source, so it must reach the clipped
    // right and bottom edges.
    if (alpha && (!alpha->pixels || alpha->width < area.right || alpha->height < area.bottom)) return -1;

    PixelRows destRows{dest->pixels, base->pitch, base->colorData};
    ConstPixelRows sourceRows{image->pixels, image->pitch, &image->colorData};
    int result;
    // Single-channel formats take their one value from the source's red channel; a separate alpha
    // image is not passed on for them.
    if (base->formatIndex == MEMIMG_FORMAT_SINGLE8 || base->formatIndex == MEMIMG_FORMAT_SINGLE16) {
        result = ConvertPixels(destRows, destX, destY, sourceRows, area, {.alphaOnly = true, .alphaFromRed = true});
    } else if (alpha) {
        result = ConvertPixels(destRows, destX, destY, sourceRows, area,
                               {.alphaImage = {alpha->pixels, alpha->pitch, &alpha->colorData},
                                .keyToAlpha = keyToAlpha != 0,
                                .keyColor = base->colorKey});
    } else {
        result = ConvertPixels(destRows, destX, destY, sourceRows, area,
                               {.keyToAlpha = keyToAlpha != 0, .keyColor = base->colorKey});
        // A plain index copy returns the largest index it met, so a largest index of 17 records 18
        // colours.
        if (base->usesPalette && result >= 0) base->usedColours = result + 1;
    }
    if (result < 0) return result;

    if (base->usesPalette) FillPaletteTable(base, image->colorData);
    // Both flags drop before the test below, so a partial store leaves the derived buffers marked
    // stale.
    base->premulValid = 0;
    base->spansValid = 0;
    // The size is compared with the base, not with the record, so a store through a smaller view
    // does not count as whole.
    bool wholeImage = area.right - area.left == base->width && area.bottom - area.top == base->height;
    bool family = base->formatIndex == MEMIMG_FORMAT_16 || base->formatIndex == MEMIMG_FORMAT_32;
    if (wholeImage && family && base->spanTable) {
        base->spansValid = 1;
        if (base->hasAlpha && base->premulBuffer) {
            base->premulValid = 1;
            FillPremultiplied(dest);
        }
        BuildSpanTable(dest);
    }
    return result;
}

}  // namespace zb
