// The GDI side of the glyph back end: fonts, a memory device context, text
// metrics and glyph bitmaps through the wide-character functions.
#include "platform/glyphs/gdi/gdi_native.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace zb::gdinative {

// Wraps GDI fonts and memory device contexts in small heap records, so that text metrics and glyph
// bitmaps can be read through the wide-character calls. A font is created from a face name in a
// given code page and selected into a context; metrics and glyphs then describe whichever font
// that context holds. Take a font out of its context, or delete the context, before deleting the
// font, because GDI does not delete a font that is still selected.
struct NativeFont {
    HFONT handle;
    // Code page 932 needs at most two bytes per wide character, so 32 x 2 + 1 = 65 bytes hold the
    // longest name with its terminator.
    char faceName[LF_FACESIZE * 2 + 1];
};

struct NativeContext {
    HDC context;
    HGDIOBJ original;
};

NativeFont* CreateNativeFont(int height, int weight, int italic, int charSet, int fixedPitch, const char* faceName,
                             int codePage) {
    wchar_t face[LF_FACESIZE] = L"";
    // A name that does not convert or does not fit in 32 wide characters becomes empty, which
    // leaves GDI to choose a face from the other attributes.
    if (faceName && faceName[0] &&
        MultiByteToWideChar(static_cast<UINT>(codePage), 0, faceName, -1, face, LF_FACESIZE) == 0)
        face[0] = 0;
    HFONT handle = CreateFontW(height, 0, 0, 0, weight, italic ? TRUE : FALSE, FALSE, FALSE,
                               static_cast<DWORD>(charSet), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                               NONANTIALIASED_QUALITY, fixedPitch ? FIXED_PITCH : DEFAULT_PITCH, face);
    if (!handle) return nullptr;
    auto* font = new (std::nothrow) NativeFont{handle, ""};
    if (!font) {
        DeleteObject(handle);
        return nullptr;
    }
    // The face the engine matched, for the log's line about which face stands for a name.
    HDC context = CreateCompatibleDC(nullptr);
    if (context) {
        // The previous font goes back before the context is deleted, so the new handle is not left
        // selected anywhere.
        HGDIOBJ previous = SelectObject(context, handle);
        wchar_t chosen[LF_FACESIZE] = L"";
        if (GetTextFaceW(context, LF_FACESIZE, chosen) > 0)
            WideCharToMultiByte(932, 0, chosen, -1, font->faceName, sizeof(font->faceName), nullptr, nullptr);
        SelectObject(context, previous);
        DeleteDC(context);
    }
    return font;
}

void DeleteNativeFont(NativeFont* font) {
    if (!font) return;
    DeleteObject(font->handle);
    delete font;
}

const char* NativeFaceName(NativeFont* font) { return font ? font->faceName : nullptr; }

NativeContext* CreateNativeContext() {
    HDC context = CreateCompatibleDC(nullptr);
    if (!context) return nullptr;
    auto* native = new (std::nothrow) NativeContext{context, GetCurrentObject(context, OBJ_FONT)};
    if (!native) DeleteDC(context);
    return native;
}

void DeleteNativeContext(NativeContext* context) {
    if (!context) return;
    // Putting the first font back releases the caller's font, which can then be deleted.
    SelectObject(context->context, context->original);
    DeleteDC(context->context);
    delete context;
}

void SelectNativeFont(NativeContext* context, NativeFont* font) {
    SelectObject(context->context, font ? static_cast<HGDIOBJ>(font->handle) : context->original);
}

bool GetNativeTextMetrics(NativeContext* context, NativeTextMetrics* metrics) {
    TEXTMETRICW text;
    if (!GetTextMetricsW(context->context, &text)) return false;
    *metrics = {static_cast<int>(text.tmHeight),
                static_cast<int>(text.tmAscent),
                static_cast<int>(text.tmDescent),
                static_cast<int>(text.tmInternalLeading),
                static_cast<int>(text.tmExternalLeading),
                static_cast<int>(text.tmAveCharWidth),
                static_cast<int>(text.tmMaxCharWidth),
                static_cast<int>(text.tmWeight),
                static_cast<int>(text.tmOverhang),
                text.tmItalic,
                text.tmPitchAndFamily,
                text.tmCharSet};
    return true;
}

uint32_t GetNativeGlyph(NativeContext* context, uint32_t character, uint32_t format, NativeGlyphMetrics* metrics,
                        uint32_t bufferSize, void* buffer) {
    // FIXED stores the fraction before the whole part, so {0, 1} is 1.0 and the matrix is the
    // identity.
    static const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS glyph{};
    DWORD result = GetGlyphOutlineW(context->context, character, format, &glyph, bufferSize, buffer, &identity);
    // On failure the caller's metrics stay untouched.
    if (result == GDI_ERROR) return 0xFFFFFFFFu;
    *metrics = {glyph.gmBlackBoxX,
                glyph.gmBlackBoxY,
                static_cast<int32_t>(glyph.gmptGlyphOrigin.x),
                static_cast<int32_t>(glyph.gmptGlyphOrigin.y),
                glyph.gmCellIncX,
                glyph.gmCellIncY};
    return result;
}

// Codes above 0xFF are split into lead and trail byte: 0x82A0 becomes 0x82, 0xA0, which code page
// 932 maps to U+3042. Invalid bytes, or a result other than one wide character, give 0.
uint32_t CharacterToWide(uint32_t character, int codePage) {
    if (character < 0x80) return character;
    char bytes[2];
    int length = 0;
    if (character > 0xFF) bytes[length++] = static_cast<char>(character >> 8);
    bytes[length++] = static_cast<char>(character & 0xFF);
    wchar_t wide[2];
    int written = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    return written == 1 ? static_cast<uint32_t>(wide[0]) : 0;
}

}  // namespace zb::gdinative
