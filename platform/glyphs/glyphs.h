// Glyph services: platform fonts, their text metrics and single-glyph bitmaps,
// in the vocabulary of the Windows font engine (CreateFontA, GetTextMetricsA,
// GetGlyphOutlineA with GGO_BITMAP, GGO_GRAY4_BITMAP and GGO_METRICS).
//
// A font is made from a face name (Shift-JIS), a cell height in pixels, a
// weight, an italic flag and a character set; the character set decides how a
// character code passed to GetGlyphOutlineA is read (Shift-JIS, Hangul) and
// which language the face lookup prefers. Glyphs are selected into a memory
// device context first, as the Windows engine does. Bitmaps come back with
// every row padded to 4 bytes: one bit per pixel (most significant bit first)
// for GGO_BITMAP, one byte per pixel holding a level 0..16 for GGO_GRAY4_BITMAP.
//
// One implementation per engine lives in a subfolder (freetype/ here: FreeType
// with faces found through fontconfig); glyph_service.cpp chooses one by
// ZBLIB_GLYPHS and passes these calls on to it. Memory: plain malloc; the platform
// layer does not use the library's memory manager.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::gdi {

struct PlatformFont;
struct FontContext;
using HFONT = PlatformFont*;

// Character sets.
constexpr int DEFAULT_CHARSET = 1;
constexpr int SHIFTJIS_CHARSET = 128;
constexpr int HANGEUL_CHARSET = 129;

// Precisions, quality and pitch: accepted for their Windows meaning; this engine renders
// the same way whatever they say, except that FIXED_PITCH prefers monospaced faces.
constexpr int OUT_DEFAULT_PRECIS = 0;
constexpr int CLIP_DEFAULT_PRECIS = 0;
constexpr int NONANTIALIASED_QUALITY = 3;
constexpr int DEFAULT_PITCH = 0;
constexpr int FIXED_PITCH = 1;

// GetGlyphOutlineA formats.
constexpr uint32_t GGO_METRICS = 0;
constexpr uint32_t GGO_BITMAP = 1;
constexpr uint32_t GGO_GRAY4_BITMAP = 5;
constexpr uint32_t GDI_ERROR = 0xFFFFFFFFu;

struct TEXTMETRICA {
    int32_t tmHeight;  // ascent + descent: the cell height asked for
    int32_t tmAscent;
    int32_t tmDescent;
    int32_t tmInternalLeading;
    int32_t tmExternalLeading;
    int32_t tmAveCharWidth;
    int32_t tmMaxCharWidth;
    int32_t tmWeight;
    int32_t tmOverhang;  // extra width of synthetic bold
    uint8_t tmItalic;
    uint8_t tmPitchAndFamily;
    uint8_t tmCharSet;
};

struct POINT_GLYPH {
    int32_t x;
    int32_t y;
};

struct GLYPHMETRICS {
    uint32_t gmBlackBoxX;         // bitmap width; at least 1
    uint32_t gmBlackBoxY;         // bitmap height; at least 1
    POINT_GLYPH gmptGlyphOrigin;  // top-left of the bitmap from the pen: x right, y up from the baseline
    int16_t gmCellIncX;           // advance
    int16_t gmCellIncY;
};

// 16.16 fixed-point value and the 2 x 2 transformation GetGlyphOutlineA takes.
struct FIXED {
    uint16_t fract;
    int16_t value;
};
struct MAT2 {
    FIXED eM11, eM12, eM21, eM22;
};
constexpr MAT2 IDENTITY_MAT2 = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// height: the cell height in pixels (ascent + descent); 0 means 12. weight: 100..900, 700 bold;
// faces without a heavy enough style are emboldened. italic non-zero: slanted (synthetically when
// the face has no italic). faceName: Shift-JIS, null or empty for the default face. A face that
// the lookup does not know resolves to a Japanese monospaced gothic face. Null when no face
// file can be opened.
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, int italic, int underline,
                  int strikeOut, int charSet, int outputPrecision, int clipPrecision, int quality, int pitchAndFamily,
                  const char* faceName);
void DeleteObject(HFONT font);
// The file the font was made from. firstUse (when given) becomes 1 when this call is the first
// to report the file for the font's face name in this process, so a caller can log each once.
const char* GetFontFilePath(HFONT font, int* firstUse);

// A memory device context; null on failure. SelectObject gives the font selected before.
FontContext* CreateFontContext();
void DeleteDC(FontContext* context);
HFONT SelectObject(FontContext* context, HFONT font);

// Metrics of the selected font; 1 on success, 0 when none is selected.
int GetTextMetricsA(FontContext* context, TEXTMETRICA* metrics);
// A character code with this bit set is a Unicode code point (U+0000..U+FFFF), whatever the character set.
constexpr uint32_t GLYPH_CODE_UNICODE = 0x80000000u;
// character: a single byte, or lead byte x 256 + trail byte in the font's character set; or GLYPH_CODE_UNICODE.
// GGO_METRICS fills the metrics only and returns 0 (the buffer is not touched). The bitmap
// formats return the bitmap's byte size (rows padded to 4 bytes) when buffer is null or
// bufferSize is 0; otherwise write the bitmap when bufferSize is large enough. GDI_ERROR on
// failure (no font selected, bad format, too small a buffer, a code the set cannot convert
// is drawn as the face's missing-glyph box instead).
uint32_t GetGlyphOutlineA(FontContext* context, uint32_t character, uint32_t format, GLYPHMETRICS* metrics,
                          uint32_t bufferSize, void* buffer, const MAT2* matrix);

// Releases the engine and the face lookup with their caches, for a process about to end (the
// fonts made before must all be deleted). The next CreateFontA starts them again.
void ShutDownGlyphServices();

// The OEM code page of the system: 932 unless ZBLIB_OEM_CODEPAGE names another.
int GetOEMCP();

// The lower level under CreateFontA, for the face-file path itself: opens face `index` of a
// font file at the given cell height; null when the engine refuses the file.
HFONT CreateFontFromFile(const char* path, int index, int height, int weight, int italic, int charSet);

}  // namespace zb::gdi
