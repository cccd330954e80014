// The glyph services on FreeType.
//
// Sizes follow the Windows engine's reading of a positive font height: the
// height is the cell (the face's Windows ascent plus descent), so the em is
// height x unitsPerEm / (winAscent + winDescent), and the ascent is the scaled
// Windows ascent, rounded. Outlines are hinted for monochrome output and
// rendered either in one bit or in 256 levels that are quantised to 17
// (0..16) as GGO_GRAY4_BITMAP has them. Synthetic bold (asked weight above
// 550 on a face lighter than 600) widens every glyph by one pixel to the right
// and adds one to the advance; synthetic italic shears the outline by the
// usual oblique slant. The last rendered glyph is kept in the context, so the
// size query and the fetch that follows it render once.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/glyphs/freetype/ft_internal.h"
#include "platform/glyphs/glyph_backend.h"

namespace zb::gdi {

struct PlatformFont {
    FT_Face face;
    char path[OS_MAX_PATH];
    int firstUse;
    int charSet;
    int height, ascent, descent;
    int maxCharWidth, aveCharWidth;
    int weight;
    int embolden;
    int italic;
    uint32_t serial;  // tells fonts apart in the context's glyph memory
};

struct FontContext {
    HFONT font;
    // The last glyph rendered: levels 0..16, one byte per pixel, width x height.
    uint32_t serial;
    uint32_t character;
    int mono;
    bool valid;
    GLYPHMETRICS metrics;
    std::vector<uint8_t> levels;
};

namespace {
FT_Library g_library = nullptr;
uint32_t g_nextSerial = 1;
constexpr FT_Fixed OBLIQUE_SHEAR = 0x0366A;  // about 12 degrees, as FreeType's own oblique

FT_Library Library() {
    if (!g_library && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
    return g_library;
}

int RoundDiv(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// Scales the face to the cell height and fills the font's metrics. false when the face has no scalable outlines.
bool SizeFont(PlatformFont* font) {
    FT_Face face = font->face;
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return false;
    double winAscent = face->ascender, winDescent = -face->descender;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->usWinAscent + os2->usWinDescent > 0) {
        winAscent = os2->usWinAscent;
        winDescent = os2->usWinDescent;
    }
    double cellUnits = winAscent + winDescent;
    if (cellUnits <= 0) cellUnits = face->units_per_EM;
    double scale = font->height / cellUnits;  // pixels per font unit
    double emPixels = face->units_per_EM * scale;
    if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(emPixels * 64.0)), 72, 72) != 0) return false;
    font->ascent = RoundDiv(winAscent * scale);
    font->descent = font->height - font->ascent;
    font->maxCharWidth = static_cast<int>(std::ceil(face->max_advance_width * scale));
    font->aveCharWidth = os2 && os2->xAvgCharWidth > 0 ? RoundDiv(os2->xAvgCharWidth * scale) : font->height / 2;
    int faceWeight = os2 ? os2->usWeightClass : ((face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400);
    font->embolden = font->weight > 550 && faceWeight < 600 ? 1 : 0;
    font->maxCharWidth += font->embolden;
    font->aveCharWidth += font->embolden;
    if (font->italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC)) {
        FT_Matrix shear = {0x10000, OBLIQUE_SHEAR, 0, 0x10000};
        FT_Set_Transform(face, &shear, nullptr);
    }
    return true;
}

uint8_t LevelOfCoverage(unsigned coverage) { return static_cast<uint8_t>((coverage * 16 + 127) / 255); }

// Renders the character into the context's glyph memory (levels 0..16). false when FreeType fails.
bool RenderGlyph(FontContext* context, uint32_t character, bool mono) {
    HFONT font = context->font;
    if (context->valid && context->serial == font->serial && context->character == character &&
        context->mono == static_cast<int>(mono))
        return true;
    context->valid = false;
    FT_Face face = font->face;
    uint32_t codePoint =
        (character & GLYPH_CODE_UNICODE) ? character & 0xFFFFu : CharacterToUnicode(character, font->charSet);
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO) != 0) return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_Bitmap& bitmap = slot->bitmap;
    int width = static_cast<int>(bitmap.width), height = static_cast<int>(bitmap.rows);
    int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    GLYPHMETRICS& metrics = context->metrics;
    if (width == 0 || height == 0) {
        // A glyph without ink: a one-pixel empty box, as the Windows engine reports it.
        context->levels.assign(1, 0);
        metrics.gmBlackBoxX = 1;
        metrics.gmBlackBoxY = 1;
        metrics.gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
    } else {
        int outWidth = width + font->embolden;
        context->levels.assign(static_cast<size_t>(outWidth) * height, 0);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            uint8_t* out = context->levels.data() + static_cast<size_t>(y) * outWidth;
            for (int x = 0; x < width; ++x) {
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    out[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) ? 16 : 0;
                else
                    out[x] = LevelOfCoverage(row[x]);
            }
            // Synthetic bold: every pixel also inks its right neighbour.
            if (font->embolden)
                for (int x = outWidth - 1; x > 0; --x)
                    if (out[x - 1] > out[x]) out[x] = out[x - 1];
        }
        metrics.gmBlackBoxX = static_cast<uint32_t>(outWidth);
        metrics.gmBlackBoxY = static_cast<uint32_t>(height);
        metrics.gmptGlyphOrigin = {slot->bitmap_left, slot->bitmap_top};
    }
    metrics.gmCellIncX = static_cast<int16_t>(advance + font->embolden);
    metrics.gmCellIncY = 0;
    context->serial = font->serial;
    context->character = character;
    context->mono = mono;
    context->valid = true;
    return true;
}

uint32_t RowBytes(uint32_t width, bool mono) { return mono ? (width + 31) / 32 * 4 : (width + 3) & ~3u; }

void PackGlyph(const FontContext* context, bool mono, uint8_t* out) {
    const GLYPHMETRICS& metrics = context->metrics;
    uint32_t rowBytes = RowBytes(metrics.gmBlackBoxX, mono);
    memset(out, 0, static_cast<size_t>(rowBytes) * metrics.gmBlackBoxY);
    for (uint32_t y = 0; y < metrics.gmBlackBoxY; ++y) {
        const uint8_t* levels = context->levels.data() + static_cast<size_t>(y) * metrics.gmBlackBoxX;
        uint8_t* row = out + static_cast<size_t>(y) * rowBytes;
        for (uint32_t x = 0; x < metrics.gmBlackBoxX; ++x) {
            if (!mono)
                row[x] = levels[x];
            else if (levels[x])
                row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    }
}

bool IsIdentity(const MAT2* matrix) {
    if (!matrix) return true;
    return matrix->eM11.value == 1 && matrix->eM11.fract == 0 && matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
           matrix->eM12.value == 0 && matrix->eM12.fract == 0 && matrix->eM21.value == 0 && matrix->eM21.fract == 0;
}
}  // namespace

// The engine's calls, reached through its record below.
namespace freetype {
HFONT CreateFontFromFile(const char* path, int index, int height, int weight, int italic, int charSet) {
    FT_Library library = Library();
    if (!library || !path) return nullptr;
    auto* font = static_cast<PlatformFont*>(calloc(1, sizeof(PlatformFont)));
    if (!font) return nullptr;
    if (FT_New_Face(library, path, index, &font->face) != 0) {
        free(font);
        return nullptr;
    }
    snprintf(font->path, sizeof(font->path), "%s", path);
    font->charSet = charSet;
    font->height = height > 0 ? height : (height < 0 ? -height : 12);
    font->weight = weight > 0 ? weight : 400;
    font->italic = italic != 0;
    font->serial = g_nextSerial++;
    if (!SizeFont(font)) {
        DeleteObject(font);
        return nullptr;
    }
    return font;
}

HFONT CreateFontA(int height, int, int, int, int weight, int italic, int, int, int charSet, int, int, int,
                  int pitchAndFamily, const char* faceName) {
    (void)pitchAndFamily;
    char family[768];
    FaceNameToUtf8(faceName, charSet, family, sizeof(family));
    FaceFile file{};
    if (FindFaceFile(family, charSet, weight > 0 ? weight : 400, italic, &file) != 0) return nullptr;
    HFONT font = CreateFontFromFile(file.path, file.index, height, weight, italic, charSet);
    if (font) font->firstUse = file.firstUse;
    return font;
}

void DeleteObject(HFONT font) {
    if (!font) return;
    if (font->face) FT_Done_Face(font->face);
    free(font);
}

const char* GetFontFilePath(HFONT font, int* firstUse) {
    if (!font) return nullptr;
    if (firstUse) {
        *firstUse = font->firstUse;
        font->firstUse = 0;
    }
    return font->path;
}

FontContext* CreateFontContext() { return new (std::nothrow) FontContext{}; }

void DeleteDC(FontContext* context) { delete context; }

HFONT SelectObject(FontContext* context, HFONT font) {
    if (!context) return nullptr;
    HFONT previous = context->font;
    context->font = font;
    return previous;
}

int GetTextMetricsA(FontContext* context, TEXTMETRICA* metrics) {
    if (!context || !context->font || !metrics) return 0;
    const PlatformFont* font = context->font;
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = font->height;
    metrics->tmAscent = font->ascent;
    metrics->tmDescent = font->descent;
    metrics->tmInternalLeading = font->height - static_cast<int>(std::lround(font->face->size->metrics.y_ppem));
    metrics->tmAveCharWidth = font->aveCharWidth;
    metrics->tmMaxCharWidth = font->maxCharWidth;
    metrics->tmWeight = font->weight;
    metrics->tmItalic = static_cast<uint8_t>(font->italic);
    metrics->tmPitchAndFamily = FT_IS_FIXED_WIDTH(font->face) ? 0 : 1;  // the Windows bit means "variable"
    metrics->tmCharSet = static_cast<uint8_t>(font->charSet);
    return 1;
}

uint32_t GetGlyphOutlineA(FontContext* context, uint32_t character, uint32_t format, GLYPHMETRICS* metrics,
                          uint32_t bufferSize, void* buffer, const MAT2* matrix) {
    if (!context || !context->font || !metrics || !IsIdentity(matrix)) return GDI_ERROR;
    if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_GRAY4_BITMAP) return GDI_ERROR;
    bool mono = format != GGO_GRAY4_BITMAP;
    if (!RenderGlyph(context, character, mono)) return GDI_ERROR;
    *metrics = context->metrics;
    if (format == GGO_METRICS) return 0;
    uint32_t size = RowBytes(context->metrics.gmBlackBoxX, mono) * context->metrics.gmBlackBoxY;
    if (!buffer || bufferSize == 0) return size;
    if (bufferSize < size) return GDI_ERROR;
    PackGlyph(context, mono, static_cast<uint8_t*>(buffer));
    return size;
}

void ShutDownGlyphServices() {
    ForgetFaceFiles();
    if (g_library) FT_Done_FreeType(g_library);
    g_library = nullptr;
}

}  // namespace freetype

const GlyphBackend g_freetypeGlyphBackend = {
    "freetype",
    freetype::CreateFontA,
    freetype::CreateFontFromFile,
    freetype::DeleteObject,
    freetype::GetFontFilePath,
    freetype::CreateFontContext,
    freetype::DeleteDC,
    freetype::SelectObject,
    freetype::GetTextMetricsA,
    freetype::GetGlyphOutlineA,
    freetype::ShutDownGlyphServices,
};

}  // namespace zb::gdi
