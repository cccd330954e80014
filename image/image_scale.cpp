// Scaling a rectangle (nearest or bilinear, 16.16 fixed point) and halving an
// area for the next mip level.
#include <cstring>

#include "image/image_ops.h"

namespace zb {
using namespace codec;

namespace {
// Resamples pixels in two independent ways. Scaling walks the destination, maps each pixel back to
// a source position and goes through GetImagePixel and SetImagePixel, so the two images may differ
// in format. Halving works on raw buffers that share one layout and averages each channel in place
// within the pixel word, without unpacking to colours. Scaling checks its rectangles against the
// images; halving knows no buffer sizes, so its caller must make sure the area and the result fit.
bool RectInside(const RasterImage* image, int left, int top, int right, int bottom) {
    return left < right && top < bottom && left >= 0 && top >= 0 && left < image->width && top < image->height &&
           right > 0 && bottom > 0 && right <= image->width && bottom <= image->height;
}

struct Rgba {
    int r, g, b, a;
};

// The zeros remain when GetImagePixel refuses the position, so a failed read yields transparent
// black rather than garbage.
Rgba Sample(RasterImage* image, int x, int y) {
    Rgba c{0, 0, 0, 0};
    GetImagePixel(image, x, y, &c.r, &c.g, &c.b, &c.a);
    return c;
}

// Callers pass 2 or 4 only. The 4-byte case uses memcpy because a row address need not be aligned.
uint32_t ReadWord(const uint8_t* p, int bytes) {
    if (bytes == 2) return static_cast<uint32_t>(p[0] | p[1] << 8);
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}
}  // namespace

int ScaleImageRect(int sourceLeft, int sourceTop, int sourceRight, int sourceBottom, RasterImage* source, int destLeft,
                   int destTop, int destRight, int destBottom, RasterImage* dest, int filter) {
    if (!RectInside(source, sourceLeft, sourceTop, sourceRight, sourceBottom) ||
        !RectInside(dest, destLeft, destTop, destRight, destBottom))
        return -1;
    int sourceWidth = sourceRight - sourceLeft, sourceHeight = sourceBottom - sourceTop;
    int destWidth = destRight - destLeft, destHeight = destBottom - destTop;
    // Equal sizes need no resampling, so the copy does the work in one conversion, with palettes
    // remapped.
    if (sourceWidth == destWidth && sourceHeight == destHeight)
        return CopyImageRect(sourceLeft, sourceTop, sourceWidth, sourceHeight, destLeft, destTop, source, dest);
    if (DecodeBlockImage(source) != 0 || DecodeBlockImage(dest) != 0) return -1;

    // The step is source pixels per destination pixel: 100 onto 40 gives 163840, which is 2.5.
    // Division rounds down, so the last position stays below the source's right edge: 3 onto 4
    // gives 49152, and column 3 lands at 147456, which is source column 2.
    int64_t stepX = int64_t{sourceWidth} * 65536 / destWidth;
    int64_t stepY = int64_t{sourceHeight} * 65536 / destHeight;
    for (int i = 0; i < destHeight; ++i) {
        int64_t sy = int64_t{sourceTop} * 65536 + i * stepY;
        int y = static_cast<int>(sy >> 16);
        // The low 16 bits are the distance past row y, in 65536ths; they weigh the row below
        // against this one.
        uint64_t fy = static_cast<uint64_t>(sy & 0xFFFF);
        for (int j = 0; j < destWidth; ++j) {
            int64_t sx = int64_t{sourceLeft} * 65536 + j * stepX;
            int x = static_cast<int>(sx >> 16);
            Rgba out;
            if (filter != 1) {
                out = Sample(source, x, y);
            } else {
                uint64_t fx = static_cast<uint64_t>(sx & 0xFFFF);
                // At the last column or row the missing neighbour is the edge pixel itself.
                int x1 = x + 1 < source->width ? x + 1 : x;
                int y1 = y + 1 < source->height ? y + 1 : y;
                Rgba p00 = Sample(source, x, y), p10 = Sample(source, x1, y);
                Rgba p01 = Sample(source, x, y1), p11 = Sample(source, x1, y1);
                // Each weight is the product of a horizontal and a vertical share, scaled back to
                // 16 bits. Halfway in both directions (fx = fy = 32768) they are 16383, 16383,
                // 16383 and 16384. Their sum stays below 65536, so mix cannot exceed the largest
                // of its four inputs.
                uint64_t w00 = (65535 - fx) * (65535 - fy) >> 16, w10 = fx * (65535 - fy) >> 16;
                uint64_t w01 = (65535 - fx) * fy >> 16, w11 = fx * fy >> 16;
                auto mix = [&](int v00, int v10, int v01, int v11) {
                    return static_cast<int>((w00 * v00 + w10 * v10 + w01 * v01 + w11 * v11) >> 16);
                };
                out = Rgba{mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g),
                           mix(p00.b, p10.b, p01.b, p11.b), mix(p00.a, p10.a, p01.a, p11.a)};
            }
            SetImagePixel(dest, destLeft + j, destTop + i, out.r, out.g, out.b, out.a);
        }
    }
    return 0;
}

int ReduceImageHalf(const PixelLayout* layout, void* dest, int destPitch, const void* source, int sourcePitch, int x,
                    int y, int sourceWidth, int sourceHeight) {
    int bytes = layout->pixelBytes;
    if (bytes != 2 && bytes != 4) return -1;
    if (sourceWidth < 1 || sourceHeight < 1 || x < 0 || y < 0) return -1;
    if ((sourceWidth != 1 && sourceWidth % 2) || (sourceHeight != 1 && sourceHeight % 2)) return -1;
    // A step of 0 makes both samples of a pair fall on the same column or row, so a side of 1 is
    // never read past its end.
    int stepX = sourceWidth == 1 ? 0 : 1, stepY = sourceHeight == 1 ? 0 : 1;
    int shift = stepX + stepY;  // 0: one pixel, 1: pairs, 2: 2 x 2 blocks
    int destWidth = sourceWidth == 1 ? 1 : sourceWidth / 2, destHeight = sourceHeight == 1 ? 1 : sourceHeight / 2;
    const uint32_t masks[4] = {layout->redMask, layout->greenMask, layout->blueMask, layout->alphaMask};
    const int shifts[4] = {layout->redShift, layout->greenShift, layout->blueShift, layout->alphaShift};
    const auto* in = static_cast<const uint8_t*>(source);
    auto* out = static_cast<uint8_t*>(dest);
    for (int i = 0; i < destHeight; ++i) {
        // Source rows advance by 2 when the height is halved and by 1 when it is a single row.
        const uint8_t* row0 =
            in + static_cast<int64_t>(y + i * (stepY + 1)) * sourcePitch + static_cast<int64_t>(x) * bytes;
        const uint8_t* row1 = row0 + static_cast<int64_t>(stepY) * sourcePitch;
        uint8_t* to = out + static_cast<int64_t>(i) * destPitch;
        for (int j = 0; j < destWidth; ++j) {
            int column = j * (stepX + 1);
            uint32_t p[4] = {ReadWord(row0 + column * bytes, bytes), ReadWord(row0 + (column + stepX) * bytes, bytes),
                             ReadWord(row1 + column * bytes, bytes), ReadWord(row1 + (column + stepX) * bytes, bytes)};
            int count = 1 << shift;
            // With one column p[1] merely repeats p[0], so the pair is 0 and 2; with one row it is
            // 0 and 1. Only the first count entries are used.
            const int pick[4] = {0, stepX ? 1 : 2, 2, 3};  // the pixels taking part, by count
            // Bits that belong to no channel cannot be averaged, so they are taken from the top
            // left pixel.
            uint32_t value = p[0] & layout->spareMask;
            for (int c = 0; c < 4; ++c) {
                if (!masks[c]) continue;
                uint64_t sum = 0;
                // Each field is shifted down before adding, so carries cannot run into the
                // neighbouring channel. The average is cut, not rounded: 31, 30, 30 and 30 add up
                // to 121 and give 30.
                for (int k = 0; k < count; ++k) sum += (p[pick[k]] & masks[c]) >> shifts[c];
                value |= static_cast<uint32_t>((sum >> shift) << shifts[c]) & masks[c];
            }
            if (bytes == 2) {
                // Low byte first, to match how ReadWord assembles 2-byte pixels.
                to[2 * j] = static_cast<uint8_t>(value);
                to[2 * j + 1] = static_cast<uint8_t>(value >> 8);
            } else {
                memcpy(to + 4 * j, &value, 4);
            }
        }
    }
    return 0;
}

}  // namespace zb
