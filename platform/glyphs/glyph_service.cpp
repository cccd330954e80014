// The glyph service: the table of font engines, the choice of one (ZBLIB_GLYPHS,
// once per process, at first use) and the glyphs.h calls passed on to it. With
// no engine every call fails as it does for a font that cannot be made.
#include <cstdlib>
#include <mutex>

#include "platform/backend/backend_choice.h"
#include "platform/glyphs/glyph_backend.h"

namespace zb::gdi {

namespace {
// The system's own engine where the library runs on Windows, FreeType elsewhere.
const GlyphBackend* const kBackends[] = {
#if defined(_WIN32)
    &g_windowsGlyphBackend,
#else
    &g_freetypeGlyphBackend,
#endif
};

std::once_flag g_choiceOnce;
const GlyphBackend* g_backend = nullptr;

const GlyphBackend* Engine() {
    std::call_once(g_choiceOnce, [] {
        BackendChoice choice = ChooseBackend({"glyph", "ZBLIB_GLYPHS", nullptr}, kBackends, nullptr, nullptr);
        if (choice.index >= 0) g_backend = kBackends[choice.index];
    });
    return g_backend;
}
}  // namespace

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, int italic, int underline,
                  int strikeOut, int charSet, int outputPrecision, int clipPrecision, int quality, int pitchAndFamily,
                  const char* faceName) {
    const GlyphBackend* engine = Engine();
    if (!engine) return nullptr;
    return engine->createFont(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outputPrecision, clipPrecision, quality, pitchAndFamily, faceName);
}

HFONT CreateFontFromFile(const char* path, int index, int height, int weight, int italic, int charSet) {
    const GlyphBackend* engine = Engine();
    return engine ? engine->createFontFromFile(path, index, height, weight, italic, charSet) : nullptr;
}

void DeleteObject(HFONT font) {
    if (font) Engine()->deleteFont(font);
}

const char* GetFontFilePath(HFONT font, int* firstUse) {
    return font ? Engine()->fontFilePath(font, firstUse) : nullptr;
}

FontContext* CreateFontContext() {
    const GlyphBackend* engine = Engine();
    return engine ? engine->createContext() : nullptr;
}

void DeleteDC(FontContext* context) {
    if (context) Engine()->deleteContext(context);
}

HFONT SelectObject(FontContext* context, HFONT font) { return context ? Engine()->selectFont(context, font) : nullptr; }

int GetTextMetricsA(FontContext* context, TEXTMETRICA* metrics) {
    return context ? Engine()->textMetrics(context, metrics) : 0;
}

uint32_t GetGlyphOutlineA(FontContext* context, uint32_t character, uint32_t format, GLYPHMETRICS* metrics,
                          uint32_t bufferSize, void* buffer, const MAT2* matrix) {
    if (!context) return GDI_ERROR;
    return Engine()->glyphOutline(context, character, format, metrics, bufferSize, buffer, matrix);
}

void ShutDownGlyphServices() {
    const GlyphBackend* engine = Engine();
    if (engine) engine->shutDown();
}

int GetOEMCP() {
    const char* setting = getenv("ZBLIB_OEM_CODEPAGE");
    int page = setting ? atoi(setting) : 0;
    return page > 0 ? page : 932;
}

}  // namespace zb::gdi
