// MEMIMG: software images in ordinary memory, in a few fixed formats.
//
// The software mode's screen, the software image of every graph, and the font
// cache in software mode are MEMIMGs. Several records can share one pixel
// buffer through a reference-counted MemImgBase, so a record may be a view on a
// rectangle of another. Storing a RasterImage also prepares the palette table,
// the alpha-premultiplied copy and the span table of transparent and opaque
// runs that a blitter uses. The blend tables are built once at graphics start.
// Used only on the thread that uses the library.
#pragma once

#include <cstdint>

#include "image/pixel_format.h"
#include "image/raster_image.h"

namespace zb {

constexpr uint32_t MEMIMG_INIT_MARK = 0x12345678;

// formatIndex values.
enum MemImgFormat : int {
    MEMIMG_FORMAT_16 = 0,        // R5G6B5 (with alpha: 5-6-5 in the low 16 bits, alpha in bits 16-23)
    MEMIMG_FORMAT_32 = 1,        // X8R8G8B8 / A8R8G8B8
    MEMIMG_FORMAT_SINGLE8 = 2,   // one 8-bit channel
    MEMIMG_FORMAT_SINGLE16 = 3,  // one 16-bit channel
};

// Span-table run types (bits 6-7 of a run byte; bits 0-5 hold length - 1).
constexpr uint8_t MEMIMG_SPAN_KEY = 0x00;    // colour-key pixels, or alpha 0
constexpr uint8_t MEMIMG_SPAN_SOLID = 0x40;  // other pixels, or alpha 255
constexpr uint8_t MEMIMG_SPAN_BLEND = 0x80;  // any other alpha
constexpr uint8_t MEMIMG_SPAN_END = 0xC0;    // end of a row

struct MemImgBase {
    int32_t refCount;
    int32_t width, height;
    int32_t pitch;
    int32_t pitchShift;  // log2 of the pitch when it is the power of two the row needs, else -1
    const PixelLayout* colorData;
    uint32_t colorKey;
    int32_t formatIndex;
    int32_t usesPalette;
    int32_t usedColours;
    int32_t hasAlpha;
    int32_t premulValid;
    int32_t spansValid;
    int32_t externalPixels;
    uint8_t* paletteTable;  // 1024 bytes, palette as pixel values of the family
    uint8_t* paletteCopy;   // the second 1024 bytes of the same block
    uint8_t* pixelBuffer;   // pitch x height
    uint8_t* premulBuffer;  // pitch x height, or null
    uint8_t* spanTable;     // (width + 5) x height, or null; rows one after another, each ending with MEMIMG_SPAN_END
};

struct MEMIMG {
    uint32_t initMark;
    int32_t width, height;
    uint8_t* pixels;        // this record's top-left pixel inside the shared buffer
    uint8_t* premulPixels;  // the same pixel in the premultiplied buffer, or null
    MemImgBase* base;
};

// pitch -1: width x bytes per pixel aligned up to 16. withExtras: the premultiplied buffer
// (alpha images) and the span table (all but format 2). externalPixels non-null: the image
// uses (and never frees) that buffer. -1 when the record is already live or on failure.
int CreateMemImg(MEMIMG* image, int width, int height, int pitch, uint32_t colorKey, int formatIndex, int usesPalette,
                 int hasAlpha, int withExtras, void* externalPixels);
// Drops one reference (freeing the buffers with the last) and empties the record.
void ReleaseMemImg(MEMIMG* image);
bool IsMemImgValid(const MEMIMG* image);
// A window onto (x, y, width, height) of the source sharing its buffers; nothing happens
// when the rectangle does not lie inside the source.
void CreateMemImgView(MEMIMG* view, const MEMIMG* source, int x, int y, int width, int height);
// A plain screen image; use32 0 = 16-bit, 1 = 32-bit, -1 = 32-bit unless the screen depth is 16.
int CreateMemImgScreen(MEMIMG* image, int width, int height, int use32);
// Bytes per pixel of the image's format.
int MemImgPixelBytes(const MemImgBase* base);

// Writes the pixel value into the rectangle clipped to the image (the whole image when null).
void FillMemImg(MEMIMG* image, const ImageRect* rect, uint32_t value);
// ConvertPixels of the source rectangle (the whole source when null) to (x, y); its result.
int CopyMemImg(MEMIMG* dest, const MEMIMG* source, const ImageRect* sourceRect, int x, int y);
// Stores (x, y, width, height) of the image at (destX, destY) and refreshes the palette
// table, premultiplied buffer and span table. The ConvertPixels result, or -1.
int StoreImageInMemImg(const RasterImage* image, const RasterImage* alpha, MEMIMG* dest, int x, int y, int width,
                       int height, int destX, int destY, int keyToAlpha);
// Clips rect (left, top, right, bottom) to bounds in place; no overlap leaves it empty.
void ClipRect(ImageRect* rect, const ImageRect* bounds);
// The shared format record, or null for an unknown formatIndex.
const PixelLayout* MemImgPixelLayout(int formatIndex, int hasAlpha, int usesPalette);

// ---------------------------------------------------------------- blend tables
// Filled by BuildBlendTables at graphics start; static, so they live for the whole run.
extern int32_t g_blendDifferenceTable[256][511];  // [a][d + 255] = a * d / 255, truncated toward zero
extern int32_t g_blendProductTable[256][256];     // [a][v] = a * v / 255
extern uint8_t g_blendSixBitTable[64][64][64];    // [a][s][d] = (s * a + d * (63 - a)) / 63
extern uint8_t g_blendGraphTable[256];            // threshold table of blend-graph drawing

int BuildBlendTables();
// border and range are 0..255 (the caller clamps them).
void BuildBlendGraphTable(int border, int range);

}  // namespace zb
