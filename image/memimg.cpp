// MEMIMG records: creation with its pitch rules, views, release by reference
// count, filling, copying, clipping and the shared format records.
#include "image/memimg.h"

#include <cstddef>
#include <cstring>

#include "core/hooks.h"
#include "core/memory.h"

namespace zb {
using namespace codec;

namespace {
// [formatIndex 0..1][hasAlpha][usesPalette], then the two single-channel formats.
PixelLayout g_familyLayouts[2][2][2];
// Set once the layout of the same index has been built. Image records keep pointers into these
// tables, so an entry must stay unchanged after that.
bool g_familyBuilt[2][2][2];
PixelLayout g_singleLayouts[2];
bool g_singleBuilt[2];

// All four channels share one mask and a shift of 0, so whichever channel is read gives the whole
// value; 8 bits give the mask 255.
void BuildSingleChannel(PixelLayout* out, int bits) {
    memset(out, 0, sizeof(*out));
    uint32_t mask = (1u << bits) - 1u;
    out->depth = static_cast<uint16_t>(bits);
    out->pixelBytes = static_cast<uint16_t>(bits / 8);
    out->redMask = out->greenMask = out->blueMask = out->alphaMask = mask;
    out->redWidth = out->greenWidth = out->blueWidth = out->alphaWidth = static_cast<uint8_t>(bits);
    out->spareMask = 0;
}

// A palette overrides the format, since pixels are then one-byte indices. The 16-bit format with
// alpha needs 4 bytes because its alpha mask lies above the low 16 bits. The default covers
// MEMIMG_FORMAT_SINGLE16.
int BytesPerPixel(int formatIndex, int usesPalette, int hasAlpha) {
    if (usesPalette) return 1;
    switch (formatIndex) {
        case MEMIMG_FORMAT_16: return hasAlpha ? 4 : 2;
        case MEMIMG_FORMAT_32: return 4;
        case MEMIMG_FORMAT_SINGLE8: return 1;
        default: return 2;
    }
}

// Also used on a half-built record, whose missing buffers are still null. External pixels stay
// with the caller, and paletteCopy is not freed because it points into paletteTable.
void FreeBaseBuffers(MemImgBase* base) {
    if (base->pixelBuffer && !base->externalPixels) FreeMemory(base->pixelBuffer);
    if (base->premulBuffer) FreeMemory(base->premulBuffer);
    if (base->spanTable) FreeMemory(base->spanTable);
    if (base->paletteTable) FreeMemory(base->paletteTable);
    FreeMemory(base);
}
}  // namespace

// Builds a layout on first request and returns the same shared pointer from then on, so callers
// must not free it. An unknown format gives null, which CreateMemImg relies on to refuse it.
const PixelLayout* MemImgPixelLayout(int formatIndex, int hasAlpha, int usesPalette) {
    if (formatIndex == MEMIMG_FORMAT_SINGLE8 || formatIndex == MEMIMG_FORMAT_SINGLE16) {
        // Relies on the two single-channel constants being consecutive.
        int slot = formatIndex - MEMIMG_FORMAT_SINGLE8;
        if (!g_singleBuilt[slot]) {
            BuildSingleChannel(&g_singleLayouts[slot], slot == 0 ? 8 : 16);
            g_singleBuilt[slot] = true;
        }
        return &g_singleLayouts[slot];
    }
    if (formatIndex != MEMIMG_FORMAT_16 && formatIndex != MEMIMG_FORMAT_32) return nullptr;
    int a = hasAlpha ? 1 : 0, p = usesPalette ? 1 : 0;
    PixelLayout* layout = &g_familyLayouts[formatIndex][a][p];
    if (!g_familyBuilt[formatIndex][a][p]) {
        // With alpha the 5-6-5 colour bits keep their places in the low half of a 32-bit pixel,
        // and alpha takes bits 16 to 23.
        if (formatIndex == MEMIMG_FORMAT_16)
            MakePixelLayoutFromMasks(layout, p ? 8 : (a ? 32 : 16), 0xF800, 0x7E0, 0x1F, a ? 0xFF0000 : 0);
        else
            MakePixelLayoutFromMasks(layout, p ? 8 : 32, 0xFF0000, 0xFF00, 0xFF, a ? 0xFF000000 : 0);
        g_familyBuilt[formatIndex][a][p] = true;
    }
    return layout;
}

int MemImgPixelBytes(const MemImgBase* base) {
    return BytesPerPixel(base->formatIndex, base->usesPalette, base->hasAlpha);
}

// Fills the image only after everything has succeeded, so a failure leaves it as it was. An image
// that already carries the mark is refused, which means initMark must be set to something else
// before the first call.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t colorKey, int formatIndex, int usesPalette,
                 int hasAlpha, int withExtras, void* externalPixels) {
    if (image->initMark == MEMIMG_INIT_MARK) return -1;
    // Single-channel formats have neither palette nor alpha, and a palette rules out alpha. This
    // is settled first because layout, pixel size and extra buffers all depend on the flags.
    if (formatIndex == MEMIMG_FORMAT_SINGLE8 || formatIndex == MEMIMG_FORMAT_SINGLE16) {
        hasAlpha = 0;
        usesPalette = 0;
    } else if (usesPalette) {
        hasAlpha = 0;
    }
    usesPalette = usesPalette ? 1 : 0;
    hasAlpha = hasAlpha ? 1 : 0;
    const PixelLayout* layout = MemImgPixelLayout(formatIndex, hasAlpha, usesPalette);
    int bytesPerPixel = BytesPerPixel(formatIndex, usesPalette, hasAlpha);
    int64_t rowBytes = int64_t{width} * bytesPerPixel;
    if (!layout || ImageBufferBytes(width, height, bytesPerPixel) < 0) return -1;
    // A caller's own pitch is taken without rounding, but it must hold a full row.
    if (pitch != -1 && pitch < rowBytes) return -1;
    // Rounds up to a multiple of 16: 101 pixels of 2 bytes take 202 bytes and get a pitch of 208.
    int64_t finalPitch = pitch == -1 ? (rowBytes + 15) & ~int64_t{15} : pitch;
    if (zb::ImageRowsBytes(finalPitch, height) < 0) return -1;

    auto* base = static_cast<MemImgBase*>(ZB_ALLOC_ZEROED(sizeof(MemImgBase)));
    if (!base) return -1;
    base->refCount = 1;
    base->width = width;
    base->height = height;
    base->colorKey = colorKey;
    base->formatIndex = formatIndex;
    base->usesPalette = usesPalette;
    base->hasAlpha = hasAlpha;
    base->pitch = static_cast<int32_t>(finalPitch);
    base->colorData = layout;
    // The pitch has a shift when the first power of two not below the row's bytes is the pitch.
    int64_t wanted = pitch == -1 ? rowBytes : pitch;
    int doublings = 0;
    int64_t power = 1;
    while (power < wanted) {
        power <<= 1;
        ++doublings;
    }
    // A row of 250 bytes gets pitch 256 and shift 8. A row of 400 keeps pitch 400, but the power
    // reaches 512, so there is no shift. A row of 5 gets pitch 16 while the power stops at 8,
    // which also gives -1.
    base->pitchShift = power == finalPitch ? doublings : -1;

    size_t bufferBytes = static_cast<size_t>(finalPitch) * static_cast<size_t>(height);
    bool failed = false;
    if (usesPalette) {
        // One block holds two tables of 1024 bytes, the palette and its copy, so a single free
        // releases both.
        base->paletteTable = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(2048));
        base->paletteCopy = base->paletteTable ? base->paletteTable + 1024 : nullptr;
        failed |= !base->paletteTable;
    }
    if (externalPixels) {
        // The caller's buffer is used directly, not copied: it must hold pitch times height bytes
        // and outlive the record and its views.
        base->pixelBuffer = static_cast<uint8_t*>(externalPixels);
        base->externalPixels = 1;
    } else if (!failed) {
        base->pixelBuffer = static_cast<uint8_t*>(ZB_ALLOC(bufferBytes));
        failed |= !base->pixelBuffer;
    }
    if (withExtras && !failed) {
        if (hasAlpha) {
            // Same size and pitch as the pixel buffer, so one offset serves both, as
            // CreateMemImgView expects.
            base->premulBuffer = static_cast<uint8_t*>(ZB_ALLOC(bufferBytes));
            failed |= !base->premulBuffer;
        }
        if (formatIndex != MEMIMG_FORMAT_SINGLE8 && !failed) {
            base->spanTable = static_cast<uint8_t*>(ZB_ALLOC((static_cast<size_t>(width) + 5) * height));
            failed |= !base->spanTable;
        }
    }
    if (failed) {
        FreeBaseBuffers(base);
        return -1;
    }
    image->initMark = MEMIMG_INIT_MARK;
    image->width = width;
    image->height = height;
    image->pixels = base->pixelBuffer;
    image->premulPixels = base->premulBuffer;
    image->base = base;
    return 0;
}

// The image and its views each hold one reference, and whichever is released last frees the
// buffers. Clearing the mark makes a second release harmless and lets the struct be created again.
void ReleaseMemImg(MEMIMG* image) {
    if (image->initMark != MEMIMG_INIT_MARK) return;
    if (image->base && --image->base->refCount <= 0) FreeBaseBuffers(image->base);
    image->base = nullptr;
    image->initMark = 0;
}

bool IsMemImgValid(const MEMIMG* image) { return image->initMark == MEMIMG_INIT_MARK && image->base != nullptr; }

// A view shares the source's buffers and keeps them alive, even after the source is released. When
// the source is invalid or the rectangle does not fit, the view is left untouched. A view that
// still holds a reference must be released first, since it is overwritten here.
void CreateMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height) {
    if (!IsMemImgValid(source)) return;
    // The sums are made in 64 bits so that a huge x or width cannot wrap round and pass the test.
    if (x < 0 || y < 0 || width < 0 || height < 0 || int64_t{x} + width > source->width ||
        int64_t{y} + height > source->height)
        return;
    MemImgBase* base = source->base;
    // The offset is added to the source's own pixels, not the base buffer, so a view of a view
    // lands in the right place.
    ptrdiff_t offset = static_cast<ptrdiff_t>(y) * base->pitch + static_cast<ptrdiff_t>(x) * MemImgPixelBytes(base);
    view->pixels = source->pixels + offset;
    view->premulPixels = source->premulPixels ? source->premulPixels + offset : nullptr;
    view->width = width;
    view->height = height;
    view->base = base;
    base->refCount += 1;
    view->initMark = MEMIMG_INIT_MARK;
}

int CreateMemImgScreen(MEMIMG* image, int width, int height, int use32) {
    // Clears the mark so that CreateMemImg accepts an uninitialised struct. An image still in use
    // must be released before, or its reference is lost.
    memset(image, 0, sizeof(*image));
    if (use32 == -1) {
        // Without a graphics hook 32 bits are assumed; a reported depth other than 16 also leads
        // to the 32-bit format.
        int depth = g_hooks.graphics ? g_hooks.graphics->screenColorDepth() : 32;
        use32 = depth == 16 ? 0 : 1;
    }
    return CreateMemImg(image, width, height, -1, 0, use32 ? MEMIMG_FORMAT_32 : MEMIMG_FORMAT_16, 0, 0, 0, nullptr);
}

// An inverted rectangle first becomes empty. One wholly outside collapses onto the nearest edge:
// 120 to 150 within 0 to 100 ends as 100 to 100, so loops over it do nothing.
void ClipRect(ImageRect* rect, const ImageRect* bounds) {
    if (rect->right < rect->left) rect->right = rect->left;
    if (rect->bottom < rect->top) rect->bottom = rect->top;
    auto clamp = [](int v, int low, int high) { return v < low ? low : (v > high ? high : v); };
    rect->bottom = clamp(rect->bottom, bounds->top, bounds->bottom);
    rect->top = clamp(rect->top, bounds->top, bounds->bottom);
    rect->right = clamp(rect->right, bounds->left, bounds->right);
    rect->left = clamp(rect->left, bounds->left, bounds->right);
}

// The value is a raw pixel in the image's own format, of which 1, 2 or 4 bytes are stored. A null
// rect means the whole image, and premulPixels is not updated.
void FillMemImg(MEMIMG* image, const ImageRect* rect, uint32_t value) {
    if (!IsMemImgValid(image)) return;
    ImageRect bounds{0, 0, image->width, image->height};
    ImageRect area = rect ? *rect : bounds;
    ClipRect(&area, &bounds);
    int bytes = MemImgPixelBytes(image->base);
    int pitch = image->base->pitch;
    for (int y = area.top; y < area.bottom; ++y) {
        uint8_t* row = image->pixels + static_cast<ptrdiff_t>(y) * pitch;
        for (int x = area.left; x < area.right; ++x) {
            uint8_t* p = row + static_cast<ptrdiff_t>(x) * bytes;
            if (bytes == 1) {
                *p = static_cast<uint8_t>(value);
            } else if (bytes == 2) {
                uint16_t v = static_cast<uint16_t>(value);
                memcpy(p, &v, 2);
            } else {
                memcpy(p, &value, 4);
            }
        }
    }
}

int CopyMemImg(MEMIMG* dest, const MEMIMG* source, const ImageRect* sourceRect, int x, int y) {
    if (!IsMemImgValid(dest) || !IsMemImgValid(source)) return -1;
    // Clipped to both images, so that a rectangle partly outside never touches memory outside.
    ImageRect area = sourceRect ? *sourceRect : ImageRect{0, 0, source->width, source->height};
    if (area.left < 0) {
        x -= area.left;
        area.left = 0;
    }
    if (area.top < 0) {
        y -= area.top;
        area.top = 0;
    }
    if (x < 0) {
        // x is negative here, so this moves the left edge right: x = -4 skips the first 4 source
        // columns.
        area.left -= x;
        x = 0;
    }
    if (y < 0) {
        area.top -= y;
        y = 0;
    }
    if (area.right > source->width) area.right = source->width;
    if (area.bottom > source->height) area.bottom = source->height;
    // Cuts to the room left in the destination: 30 columns placed at x = 90 of a 100 wide image
    // keep 10.
    if (area.right - area.left > dest->width - x) area.right = area.left + dest->width - x;
    if (area.bottom - area.top > dest->height - y) area.bottom = area.top + dest->height - y;
    return ConvertPixels({dest->pixels, dest->base->pitch, dest->base->colorData}, x, y,
                         {source->pixels, source->base->pitch, source->base->colorData}, area);
}

}  // namespace zb
