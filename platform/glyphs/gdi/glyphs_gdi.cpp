// The GDI back end of the glyph services: the system's own fonts, so that
// "ＭＳ ゴシック" is the real face on Windows. Character codes of the font's set
// become UTF-16 for the engine; bitmaps come back in the engine's own layout,
// which is the one the library reads (rows padded to 4 bytes).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/glyphs/gdi/gdi_native.h"
#include "platform/glyphs/glyph_backend.h"

namespace zb::gdi {
using namespace zb::gdinative;

struct PlatformFont {
    NativeFont* native;
    int charSet;
    int firstUse;
    char label[128];  // what the log names as the font's source
};

struct FontContext {
    NativeContext* native;
    HFONT font;
};

namespace windows {

namespace {
int CodePageOf(int charSet) { return charSet == HANGEUL_CHARSET ? 949 : 932; }

bool IsIdentity(const MAT2* matrix) {
    if (!matrix) return true;
    return matrix->eM11.value == 1 && matrix->eM11.fract == 0 && matrix->eM22.value == 1 && matrix->eM22.fract == 0 &&
           matrix->eM12.value == 0 && matrix->eM12.fract == 0 && matrix->eM21.value == 0 && matrix->eM21.fract == 0;
}

// Face names already reported once in this process.
constexpr int kReportedNames = 64;
char g_reported[kReportedNames][64];
int g_reportedCount = 0;

int FirstUseOf(const char* faceName) {
    const char* name = faceName ? faceName : "";
    for (int i = 0; i < g_reportedCount; ++i)
        if (strncmp(g_reported[i], name, sizeof(g_reported[i]) - 1) == 0) return 0;
    if (g_reportedCount < kReportedNames) snprintf(g_reported[g_reportedCount++], sizeof(g_reported[0]), "%s", name);
    return 1;
}
}  // namespace

HFONT CreateFontA(int height, int, int, int, int weight, int italic, int, int, int charSet, int, int, int,
                  int pitchAndFamily, const char* faceName) {
    NativeFont* native = CreateNativeFont(height > 0 ? height : (height < 0 ? -height : 12), weight, italic, charSet,
                                          pitchAndFamily & FIXED_PITCH, faceName, CodePageOf(charSet));
    if (!native) return nullptr;
    auto* font = static_cast<PlatformFont*>(calloc(1, sizeof(PlatformFont)));
    if (!font) {
        DeleteNativeFont(native);
        return nullptr;
    }
    font->native = native;
    font->charSet = charSet;
    font->firstUse = FirstUseOf(faceName);
    snprintf(font->label, sizeof(font->label), "%s", NativeFaceName(native));
    return font;
}

// The system's engine opens faces by name: a face file is added for this process alone, then asked for by the
// family name the caller's height and style go with. Without a family name of the file's own, the engine
// cannot name it: refused.
HFONT CreateFontFromFile(const char*, int, int, int, int, int) { return nullptr; }

void DeleteObject(HFONT font) {
    if (!font) return;
    DeleteNativeFont(font->native);
    free(font);
}

const char* GetFontFilePath(HFONT font, int* firstUse) {
    if (!font) return nullptr;
    if (firstUse) {
        *firstUse = font->firstUse;
        font->firstUse = 0;
    }
    return font->label;
}

FontContext* CreateFontContext() {
    NativeContext* native = CreateNativeContext();
    if (!native) return nullptr;
    auto* context = new (std::nothrow) FontContext{native, nullptr};
    if (!context) DeleteNativeContext(native);
    return context;
}

void DeleteDC(FontContext* context) {
    if (!context) return;
    DeleteNativeContext(context->native);
    delete context;
}

HFONT SelectObject(FontContext* context, HFONT font) {
    if (!context) return nullptr;
    HFONT previous = context->font;
    context->font = font;
    SelectNativeFont(context->native, font ? font->native : nullptr);
    return previous;
}

int GetTextMetricsA(FontContext* context, TEXTMETRICA* metrics) {
    if (!context || !context->font || !metrics) return 0;
    NativeTextMetrics text;
    if (!GetNativeTextMetrics(context->native, &text)) return 0;
    *metrics = TEXTMETRICA{};
    metrics->tmHeight = text.height;
    metrics->tmAscent = text.ascent;
    metrics->tmDescent = text.descent;
    metrics->tmInternalLeading = text.internalLeading;
    metrics->tmExternalLeading = text.externalLeading;
    metrics->tmAveCharWidth = text.aveCharWidth;
    metrics->tmMaxCharWidth = text.maxCharWidth;
    metrics->tmWeight = text.weight;
    metrics->tmOverhang = text.overhang;
    metrics->tmItalic = static_cast<uint8_t>(text.italic);
    metrics->tmPitchAndFamily = static_cast<uint8_t>(text.pitchAndFamily);
    metrics->tmCharSet = static_cast<uint8_t>(text.charSet);
    return 1;
}

uint32_t GetGlyphOutlineA(FontContext* context, uint32_t character, uint32_t format, GLYPHMETRICS* metrics,
                          uint32_t bufferSize, void* buffer, const MAT2* matrix) {
    if (!context || !context->font || !metrics || !IsIdentity(matrix)) return GDI_ERROR;
    if (format != GGO_METRICS && format != GGO_BITMAP && format != GGO_GRAY4_BITMAP) return GDI_ERROR;
    // A code the set cannot convert is asked for as a character the face lacks: the engine draws its box.
    uint32_t wide = (character & GLYPH_CODE_UNICODE) ? character & 0xFFFFu
                                                     : CharacterToWide(character, CodePageOf(context->font->charSet));
    if (!wide) wide = 0xFFFF;
    NativeGlyphMetrics glyph{};
    bool wantsBits = format != GGO_METRICS && buffer && bufferSize > 0;
    uint32_t size =
        GetNativeGlyph(context->native, wide, format, &glyph, wantsBits ? bufferSize : 0, wantsBits ? buffer : nullptr);
    if (size == GDI_ERROR) return GDI_ERROR;
    *metrics = GLYPHMETRICS{glyph.blackBoxX ? glyph.blackBoxX : 1,
                            glyph.blackBoxY ? glyph.blackBoxY : 1,
                            {glyph.originX, glyph.originY},
                            glyph.cellIncX,
                            glyph.cellIncY};
    if (format == GGO_METRICS) return 0;
    // A blank glyph (a space) has no bitmap in the engine; the library reads one empty 1 x 1 bitmap.
    if (size == 0) {
        if (!buffer || bufferSize == 0) return 4;
        if (bufferSize < 4) return GDI_ERROR;
        memset(buffer, 0, 4);
        return 4;
    }
    return size;
}

void ShutDownGlyphServices() {}

}  // namespace windows

const GlyphBackend g_windowsGlyphBackend = {
    "gdi",
    windows::CreateFontA,
    windows::CreateFontFromFile,
    windows::DeleteObject,
    windows::GetFontFilePath,
    windows::CreateFontContext,
    windows::DeleteDC,
    windows::SelectObject,
    windows::GetTextMetricsA,
    windows::GetGlyphOutlineA,
    windows::ShutDownGlyphServices,
};

}  // namespace zb::gdi
