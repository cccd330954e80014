// The contract between the glyph service (glyph_service.cpp, which keeps the
// table of back ends and picks one by ZBLIB_GLYPHS) and a font engine: each
// back end exports one record with the glyphs.h calls it carries out.
#pragma once

#include "platform/glyphs/glyphs.h"

namespace zb::gdi {

struct GlyphBackend {
    const char* name;
    HFONT (*createFont)(int height, int width, int escapement, int orientation, int weight, int italic,
                        int underline, int strikeOut, int charSet, int outputPrecision, int clipPrecision,
                        int quality, int pitchAndFamily, const char* faceName);
    HFONT (*createFontFromFile)(const char* path, int index, int height, int weight, int italic, int charSet);
    void (*deleteFont)(HFONT font);
    const char* (*fontFilePath)(HFONT font, int* firstUse);
    FontContext* (*createContext)();
    void (*deleteContext)(FontContext* context);
    HFONT (*selectFont)(FontContext* context, HFONT font);
    int (*textMetrics)(FontContext* context, TEXTMETRICA* metrics);
    uint32_t (*glyphOutline)(FontContext* context, uint32_t character, uint32_t format, GLYPHMETRICS* metrics,
                             uint32_t bufferSize, void* buffer, const MAT2* matrix);
    void (*shutDown)();
};

extern const GlyphBackend g_freetypeGlyphBackend;

}  // namespace zb::gdi
