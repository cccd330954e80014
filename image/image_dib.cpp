// Export of a RasterImage as a device-independent bitmap, and CreateDIBGraph,
// which loads an image into a new DIB section of the platform (platform/codec).
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "image/image_load.h"
#include "image/image_ops.h"

namespace zb {
using namespace codec;

namespace {
void FillHeader(DibHeader* h, int width, int height, int bitCount) {
    memset(h, 0, sizeof(*h));
    h->size = 40;
    h->width = width;
    // A negative height marks a top-down bitmap, whose first row in memory is the top one, as in a
    // RasterImage. MakeGraph negates it again to get the row count.
    h->height = -height;
    h->planes = 1;
    h->bitCount = static_cast<uint16_t>(bitCount);
    h->compression = DIB_COMPRESSION_RGB;
}

// With blue in the lowest mask, the bytes lie in memory as blue, green, red, which is the order of
// a 24-bit DIB, so such pixels need no conversion.
bool IsBgr24(const PixelLayout& l) {
    return l.depth == 24 && l.pixelBytes == 3 && l.redMask == 0xFF0000 && l.greenMask == 0xFF00 && l.blueMask == 0xFF;
}

// Rows of rowBytes each, copied from the image's pitch.
uint8_t* CopyRows(const RasterImage* image, int64_t rowBytes) {
    size_t total = static_cast<size_t>(rowBytes) * static_cast<size_t>(image->height);
    auto* out = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(total));
    if (!out) return nullptr;
    // Only the bytes both row lengths share are copied, so neither buffer is overrun. A 24-bit
    // image 5 pixels wide with a pitch of 15 goes into DIB rows of 16: 15 bytes are copied and the
    // last stays zero from the allocation.
    int64_t used = rowBytes < image->pitch ? rowBytes : image->pitch;
    for (int y = 0; y < image->height; ++y)
        memcpy(out + y * rowBytes, image->pixels + static_cast<int64_t>(y) * image->pitch, static_cast<size_t>(used));
    return out;
}

DibBitmap* MakeGraph(RasterImage* image, int mirror, PixelLayout* wanted) {
    // The export refuses block formats, so these are expanded to plain pixels first.
    if (DecodeBlockImage(image) != 0) return nullptr;
    auto* exported = static_cast<DibInfo*>(ZB_ALLOC_ZEROED(sizeof(DibInfo)));
    if (!exported) return nullptr;
    uint8_t* bits = nullptr;
    int result = ExportImageAsDIB(image, exported, &bits, 0, 0);
    if (result < 0) {
        FreeMemory(exported);
        return nullptr;
    }
    // After a result of 0, bits points into the image's own pixels, so the image must then live
    // until the copy into the bitmap is done.
    if (result == 1) ReleaseImage(image);  // the export made its own copy

    const DibHeader& from = exported->header;
    int width = from.width, height = -from.height;
    bool eightBit = from.bitCount == 8;
    size_t bitsBytes = static_cast<size_t>(DibRowBytes(width, from.bitCount)) * static_cast<size_t>(height);
    DibBitmap* bitmap = nullptr;
    auto* header = static_cast<DibInfo*>(ZB_ALLOC_ZEROED(sizeof(DibInfo)));
    if (!header) {
        WriteLog("メモリの確保に失敗しました in CreateDIBGraph \n");
    } else {
        // The header starts as plain 24-bit RGB, and the cases below change only what differs from
        // that.
        FillHeader(&header->header, width, height, 24);
        if (!wanted) {
            if (eightBit) {
                header->header.bitCount = 8;
                header->header.colorsUsed = from.colorsUsed;
                // 1024 bytes are the 256 palette entries of four bytes each.
                memcpy(header->colors, exported->colors, 1024);
            }
        } else if (wanted->depth == 16 || (wanted->depth > 24 && eightBit)) {
            header->header.bitCount = wanted->depth;
            header->header.compression = DIB_COMPRESSION_BITFIELDS;
            header->colors[0] = wanted->redMask;
            header->colors[1] = wanted->greenMask;
            header->colors[2] = wanted->blueMask;
        } else if (wanted->depth == 32 && !eightBit) {
            // A true-colour source stays 24-bit even when 32 bits were wanted, and the caller's
            // layout is rewritten to describe the bitmap it really gets. The parameter is
            // therefore both input and output.
            MakeRGB8PixelLayout(wanted);
        } else {
            header->header.bitCount = wanted->depth;
            // A palette source passes its colours on. colorsUsed stays 0, which in an 8-bit DIB
            // header means the full 256.
            if (eightBit) memcpy(header->colors, exported->colors, 1024);
        }
        bitmap = CreateDIBSection(header);
        DibBitmapInfo info{};
        if (!bitmap) {
            WriteLog("ＤＩＢの作成に失敗しました3\n");
        } else if (!GetDibBitmapInfo(bitmap, &info) || !info.bits) {
            WriteLog("ＤＩＢの作成に失敗しました2\n");
            // A section whose pixel memory cannot be reached is deleted here, so the caller
            // receives either a usable bitmap or null.
            DeleteDibBitmap(bitmap);
            bitmap = nullptr;
        } else if (mirror) {
            StretchDibBitsMirrored(bitmap, exported, bits, bitsBytes);
        } else {
            SetDibBitsToBitmap(bitmap, exported, bits, bitsBytes);
        }
        FreeMemory(header);
    }
    // Only a result of 1 made bits a separate buffer. Otherwise it belongs to the image, which the
    // caller releases.
    if (result == 1) FreeMemory(bits);
    FreeMemory(exported);
    return bitmap;
}
}  // namespace

// Returns 0 when *pixels borrows the image's buffer, 1 when it is a new buffer the caller must
// free, and -1 on failure. Borrowing needs a matching format, a pitch equal to the DIB row length
// and no forceCopy. Images still in a block format are refused.
int ExportImageAsDIB(const RasterImage* image, DibInfo* info, uint8_t** pixels, int forceCopy, int force24) {
    *pixels = nullptr;
    const PixelLayout& l = image->colorData;
    if (!image->pixels || l.blockFormat != 0 || image->width < 1 || image->height < 1) return -1;
    memset(info, 0, sizeof(*info));
    if (IsPaletteLayout(&l) && !force24) {
        FillHeader(&info->header, image->width, image->height, 8);
        info->header.colorsUsed = 256;
        for (int i = 0; i < 256; ++i) {
            const PaletteEntry& e = l.palette[i];
            // Colour table entries are 0x00RRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
            info->colors[i] = static_cast<uint32_t>(e.blue | e.green << 8 | e.red << 16);
        }
        int64_t rowBytes = DibRowBytes(image->width, 8);
        if (!forceCopy && image->pitch == rowBytes) {
            *pixels = image->pixels;
            return 0;
        }
        *pixels = CopyRows(image, rowBytes);
        return *pixels ? 1 : -1;
    }
    FillHeader(&info->header, image->width, image->height, 24);
    int64_t rowBytes = DibRowBytes(image->width, 24);
    if (IsBgr24(l) && !forceCopy) {
        if (image->pitch == rowBytes) {
            *pixels = image->pixels;
            return 0;
        }
        *pixels = CopyRows(image, rowBytes);
        return *pixels ? 1 : -1;
    }
    if (l.pixelBytes < 1 || l.pixelBytes > 4) return -1;
    // Rows are padded to a multiple of four bytes, so 6 pixels take 20 bytes instead of 18. Zeroed
    // memory keeps the padding defined.
    auto* out = static_cast<uint8_t*>(ZB_ALLOC_ZEROED(static_cast<size_t>(rowBytes) * image->height));
    if (!out) return -1;
    PixelLayout bgr{};
    MakeRGB8PixelLayout(&bgr);
    ImageRect all{0, 0, image->width, image->height};
    ConvertPixels({out, static_cast<int>(rowBytes), &bgr}, 0, 0, {image->pixels, image->pitch, &l}, all);
    *pixels = out;
    return 1;
}

DibBitmap* CreateDIBGraph(const char* fileName, int mirror, PixelLayout* wanted) {
    RasterImage image{};
    // The image is loaded unmirrored, because MakeGraph mirrors while it copies into the bitmap;
    // mirroring here too would cancel that out.
    if (LoadImageData(fileName, nullptr, 0, 0, &image, 0) != 0) return nullptr;
    DibBitmap* bitmap = MakeGraph(&image, mirror, wanted);
    ReleaseImage(&image);
    return bitmap;
}

DibBitmap* CreateDIBGraphFromMemory(const void* block, size_t size, int mirror, PixelLayout* wanted) {
    RasterImage image{};
    if (LoadImageData(nullptr, block, size, 1, &image, 0) != 0) return nullptr;
    DibBitmap* bitmap = MakeGraph(&image, mirror, wanted);
    // The image is released whether or not a bitmap was made, since the bitmap has its own pixels
    // by now.
    ReleaseImage(&image);
    return bitmap;
}

}  // namespace zb
