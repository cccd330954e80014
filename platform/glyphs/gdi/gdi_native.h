// Windows' own font engine (GDI) seen through plain types, so that the glyph
// back end, which speaks the library's glyph vocabulary, never includes
// <windows.h> beside it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::gdinative {

struct NativeFont;
struct NativeContext;

struct NativeTextMetrics {
    int height, ascent, descent, internalLeading, externalLeading, aveCharWidth, maxCharWidth, weight, overhang;
    int italic, pitchAndFamily, charSet;
};

struct NativeGlyphMetrics {
    uint32_t blackBoxX, blackBoxY;
    int32_t originX, originY;
    int16_t cellIncX, cellIncY;
};

// faceName in the given code page (932 for Shift-JIS); null or empty for the system's choice.
NativeFont* CreateNativeFont(int height, int weight, int italic, int charSet, int fixedPitch, const char* faceName,
                             int codePage);
void DeleteNativeFont(NativeFont* font);
// The face the engine actually chose, in code page 932.
const char* NativeFaceName(NativeFont* font);

NativeContext* CreateNativeContext();
void DeleteNativeContext(NativeContext* context);
void SelectNativeFont(NativeContext* context, NativeFont* font);
bool GetNativeTextMetrics(NativeContext* context, NativeTextMetrics* metrics);
// GetGlyphOutlineW of a UTF-16 character with format 0 (metrics), 1 (bitmap) or 5 (16 grey levels); the byte
// size, or 0xFFFFFFFF on failure.
uint32_t GetNativeGlyph(NativeContext* context, uint32_t character, uint32_t format, NativeGlyphMetrics* metrics,
                        uint32_t bufferSize, void* buffer);
// A character of a code page (single byte, or lead x 256 + trail) as UTF-16; 0 when the page has none.
uint32_t CharacterToWide(uint32_t character, int codePage);

}  // namespace zb::gdinative
