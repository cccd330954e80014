// The contract between the glyph service (glyph_service.cpp, which keeps the
// table of back ends and picks one by ZBLIB_GLYPHS) and a font engine: each
// back end exports one record with the glyphs.h calls it carries out.
#pragma once

#include "platform/glyphs/glyphs.h"

namespace zb::gdi {

// Each call has the signature of the glyphs.h function it carries out.
struct GlyphBackend {
    const char* name;
    decltype(&CreateFontA) createFont;
    decltype(&CreateFontFromFile) createFontFromFile;
    decltype(&DeleteObject) deleteFont;
    decltype(&GetFontFilePath) fontFilePath;
    decltype(&CreateFontContext) createContext;
    decltype(&DeleteDC) deleteContext;
    decltype(&SelectObject) selectFont;
    decltype(&GetTextMetricsA) textMetrics;
    decltype(&GetGlyphOutlineA) glyphOutline;
    decltype(&ShutDownGlyphServices) shutDown;
};

extern const GlyphBackend g_freetypeGlyphBackend;
extern const GlyphBackend g_windowsGlyphBackend;

}  // namespace zb::gdi
