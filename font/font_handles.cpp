// Font handles: the 40-slot table with check numbers, font creation with its
// platform-font fall-backs, cell geometry and cache, deletion, and the small
// getters and setters of a font.
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "core/text_encoding.h"
#include "font/font_system.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace codec;
using namespace gdi;

FontState g_fonts = {{}, {}, -1, 0, {}, 0};

namespace {
// "ＭＳ ゴシック": the face the default font asks for.
constexpr const char* DEFAULT_FACE = "ＭＳ ゴシック";

// Any index other than 0 and 2 gives Shift-JIS, the same split that IsLeadByte makes only for
// index 2.
int CharsetOfIndex(int index) {
    if (index == 0) return DEFAULT_CHARSET;
    if (index == 2) return HANGEUL_CHARSET;
    return SHIFTJIS_CHARSET;
}

// Thickness counts in hundreds of the platform's weight scale, so the default 6 becomes 600,
// between normal (400) and bold (700). The one precision value serves as both output and clipping
// precision.
HFONT CreatePlatformFont(const FontRecord* font, const char* face, int charSet, int italic, int precision) {
    return CreateFontA(font->size, 0, 0, 0, font->thickness * 100, italic, 0, 0, charSet, precision, precision,
                       NONANTIALIASED_QUALITY, FIXED_PITCH, face);
}

// The fall-back chains of a named face and of the default face.
HFONT CreateFontWithFallbacks(const FontRecord* font, const char* faceName) {
    int charSet = CharsetOfIndex(font->charsetIndex);
    HFONT platformFont = nullptr;
    // A named face is tried with its own charset, then the default one, then Shift-JIS, and is
    // never exchanged here for the default face. When all three fail, the null result makes the
    // creation fail.
    if (faceName) {
        platformFont = CreatePlatformFont(font, faceName, charSet, font->italic, OUT_DEFAULT_PRECIS);
        if (!platformFont) platformFont = CreatePlatformFont(font, faceName, DEFAULT_CHARSET, font->italic, 0);
        if (!platformFont)
            platformFont = CreatePlatformFont(font, faceName, SHIFTJIS_CHARSET, font->italic, OUT_DEFAULT_PRECIS);
        if (!platformFont) WriteLog("指定のフォントの作成に失敗しました\n");
    } else {
        // The default face gives way step by step: first the charset and the italics are dropped,
        // then the face name itself, which leaves the choice to the platform.
        platformFont = CreatePlatformFont(font, DEFAULT_FACE, charSet, font->italic, OUT_DEFAULT_PRECIS);
        if (!platformFont)
            platformFont = CreatePlatformFont(font, DEFAULT_FACE, DEFAULT_CHARSET, 0, OUT_DEFAULT_PRECIS);
        if (!platformFont) platformFont = CreatePlatformFont(font, nullptr, DEFAULT_CHARSET, 0, OUT_DEFAULT_PRECIS);
        if (!platformFont) WriteLog("フォントの作成に失敗しました\n");
    }
    int firstUse = 0;
    const char* file = platformFont ? GetFontFilePath(platformFont, &firstUse) : nullptr;
    if (file && firstUse) WriteLogFormat("フォント %s には %s を使います", faceName ? faceName : DEFAULT_FACE, file);
    return platformFont;
}

// Cell geometry from the platform font's metrics. 0 or -1 (no device context).
int MeasureFont(FontRecord* font, HFONT platformFont) {
    FontContext* context = CreateFontContext();
    if (!context) {
        WriteLog("ＤＣの取得に失敗しました\n");
        DeleteObject(platformFont);
        return -1;
    }
    HFONT previous = SelectObject(context, platformFont);
    TEXTMETRICA metrics{};
    GetTextMetricsA(context, &metrics);
    SelectObject(context, previous);
    DeleteDC(context);
    FontCellGeometry cell = ComputeFontCellGeometry(metrics.tmMaxCharWidth, metrics.tmHeight,
                                                    font->fontType & FONT_TYPE_EDGE, font->edgeSize);
    font->cellWidth = cell.cellWidth;
    font->cellHeight = cell.cellHeight;
    if (font->platformFont) DeleteObject(font->platformFont);
    font->platformFont = platformFont;
    return 0;
}

// The in-memory copy of a texture-mode cache. 0 or -1.
int SetUpCacheImage(FontRecord* font) {
    RasterImage& image = font->cacheImage;
    const PixelLayout* layout = CacheImageLayout(font->fontType & FONT_TYPE_ANTIALIAS);
    if (!layout) return -1;
    image.colorData = *layout;
    image.width = (font->fontType & FONT_TYPE_EDGE) ? font->cacheWidth * 2 : font->cacheWidth;
    image.height = font->cacheHeight;
    image.pitch = image.width * layout->pixelBytes;
    int64_t bytes = ImageBufferBytes(image.width, image.height, layout->pixelBytes);
    image.pixels = bytes > 0 ? static_cast<uint8_t*>(ZB_ALLOC_ZEROED(static_cast<size_t>(bytes))) : nullptr;
    if (!image.pixels) {
        WriteLog("文字キャッシュ基本イメージ用のメモリの確保に失敗しました\n");
        return -1;
    }
    return 0;
}

// A return of 0 does not mean that texture mode holds. If the graph cannot be made, textureMode is
// cleared and 0 returned, so that the caller goes on to the software cache; only a failed cache
// image returns -1 and ends the creation.
int SetUpTextureCache(FontRecord* font) {
    FontCacheLayout layout = ComputeTextureCacheLayout(font->cellWidth, g_fonts.cacheCapacitySetting);
    font->cacheWidth = layout.planeWidth;
    font->cacheHeight = layout.planeHeight;
    font->capacity = layout.capacity;
    font->cellsPerColumn = layout.cellsPerColumn;
    // CreateFontCacheTexture builds only a cache that is marked lost, so a new font starts out
    // marked.
    font->cacheLost = 1;
    if (CreateFontCacheTexture(font) == 0) return SetUpCacheImage(font);
    WriteLog("テクスチャ文字キャッシュの作成に失敗しました\n");
    font->textureMode = 0;
    return 0;
}

int SetUpSoftwareCache(FontRecord* font) {
    FontCacheLayout layout = ComputeSoftwareCacheLayout(font->cellWidth, g_fonts.cacheCapacitySetting);
    font->bitmapBits = font->fontType == 0 ? 1 : 8;
    font->capacity = layout.capacity;
    font->cacheWidth = layout.planeWidth;
    font->cacheHeight = layout.planeHeight;
    font->cellsPerColumn = layout.cellsPerColumn;
    font->bitmapRowBytes = (font->bitmapBits * font->cellWidth + 7) / 8;
    int64_t bytes = zb::ImageRowsBytes(font->bitmapRowBytes, font->cacheHeight);
    font->bitmapCache = bytes > 0 ? static_cast<uint8_t*>(ZB_ALLOC_ZEROED(static_cast<size_t>(bytes))) : nullptr;
    if (!font->bitmapCache) {
        WriteLog("フォントのキャッシュ用メモリの確保に失敗しました in CreateFontToHandle");
        return -1;
    }
    if (CreateFontCacheTexture(font) != 0) {
        WriteLog("フォント用描画スクリーンの作成に失敗しました\n");
        return -1;
    }
    return 0;
}

void FreeFontRecord(FontRecord* font) {
    if (font->platformFont) DeleteObject(font->platformFont);
    if (font->bitmapCache) FreeMemory(font->bitmapCache);
    ReleaseCacheGraphs(font);
    if (font->cacheImage.pixels) FreeMemory(font->cacheImage.pixels);
    if (font->lostFlag) *font->lostFlag = 1;
    FreeMemory(font);
}

int FailCreation(int slot) {
    FreeFontRecord(g_fonts.handles.records[slot]);
    g_fonts.handles.Remove(slot);
    return -1;
}
}  // namespace

FontRecord* LookUpFont(int handle) { return g_fonts.handles.LookUp(handle); }

}  // namespace zb

using namespace zb;

namespace zb {
int CreateFontToHandleInternal(const char* faceName, int size, int thickness, int fontType, int charsetIndex,
                               int edgeSize, int italic, int slot, int checkNumber);
}  // namespace zb

int CreateFontToHandle(const char* faceName, int size, int thickness, int fontType, int charsetIndex, int edgeSize,
                       int italic, int slot, int checkNumber) {
    zb::PublicCall call("CreateFontToHandle");
    char face[FONT_FACE_BYTES];
    const char* internalFace = call.ProgramString(faceName, face, sizeof(face));
    if (faceName && !internalFace) return call.Failed();
    return call.Result(zb::CreateFontToHandleInternal(internalFace, size, thickness, fontType, charsetIndex, edgeSize,
                                                      italic, slot, checkNumber));
}

int zb::CreateFontToHandleInternal(const char* faceName, int size, int thickness, int fontType, int charsetIndex,
                                   int edgeSize, int italic, int slot, int checkNumber) {
    if (g_system.window.destroyed) return -1;
    if (fontType == -1) fontType = 0;
    fontType &= FONT_TYPE_EDGE | FONT_TYPE_ANTIALIAS;
    if (edgeSize > 1) fontType |= FONT_TYPE_EDGE;
    if (charsetIndex == -1) charsetIndex = GetOEMCP() == 949 ? 2 : 1;
    if (charsetIndex < 0 || charsetIndex > 2) charsetIndex = 1;

    if (slot == -1) {
        slot = g_fonts.handles.FirstFreeSlot();
        if (slot < 0) {
            WriteLogFormat("作成できるフォントハンドル数 %d の限界を超えました", FONT_TABLE_SLOTS);
            return -1;
        }
    } else if (slot < 0 || slot >= FONT_TABLE_SLOTS || g_fonts.handles.records[slot]) {
        return -1;
    }

    auto* font = static_cast<FontRecord*>(ZB_ALLOC_ZEROED(sizeof(FontRecord)));
    if (!font) {
        WriteLog("フォント管理用メモリ領域の確保に失敗しました\n");
        return -1;
    }
    g_fonts.handles.Place(slot, font);
    font->cacheGraph = -1;
    font->edgeGraph = -1;
    if (ScreenDepthForFonts() == 8) fontType &= ~FONT_TYPE_ANTIALIAS;
    font->size = size == -1 ? 16 : size;
    font->fontType = fontType;
    font->thickness = thickness == -1 ? 6 : thickness;
    font->edgeSize = edgeSize == -1 ? 1 : edgeSize;
    if (font->edgeSize < 0) font->edgeSize = 0;
    if (font->edgeSize > FONT_MAX_EDGE) font->edgeSize = FONT_MAX_EDGE;
    font->italic = italic;
    font->spacing = 0;
    font->charsetIndex = charsetIndex;
    if (checkNumber == -1) {
        checkNumber = g_fonts.handles.TakeCheckNumber();
    }
    font->checkNumber = checkNumber & 0x7FF;
    font->textureMode = HasDrawingDevice();
    if (faceName) snprintf(font->faceName, sizeof(font->faceName), "%s", faceName);

    HFONT platformFont = CreateFontWithFallbacks(font, faceName && faceName[0] ? font->faceName : nullptr);
    if (!platformFont || MeasureFont(font, platformFont) != 0) return FailCreation(slot);
    if (font->textureMode && SetUpTextureCache(font) != 0) return FailCreation(slot);
    if (!font->textureMode && SetUpSoftwareCache(font) != 0) return FailCreation(slot);
    ResetFontCache(font);
    font->lostFlag = nullptr;
    return FontTable::Encode(font->checkNumber, slot);
}

int DeleteFontHandle(int handle) {
    FontRecord* font = LookUpFont(handle);
    if (!font) return -1;
    FreeFontRecord(font);
    g_fonts.handles.Remove(handle & 0xFFFF);
    return 0;
}

int SetFontHandleSpacing(int spacing, int handle) {
    FontRecord* font = LookUpFont(handle);
    if (!font) return -1;
    font->spacing = spacing;
    return 0;
}

// The flag is set to 0 here and to 1 when the record is freed, so the int must stay alive as long
// as the font does or be detached by passing null.
int SetFontHandleLostNotifier(int handle, int* lostFlag) {
    FontRecord* font = LookUpFont(handle);
    if (!font) return -1;
    font->lostFlag = lostFlag;
    if (lostFlag) *lostFlag = 0;
    return 0;
}

int GetFontHandleInfo(char* faceName, int* size, int* thickness, int handle) {
    FontRecord* font = LookUpFont(handle);
    if (!font) return -1;
    if (faceName) {
        // In the program's encoding; UTF-8 is cut at a whole character to the same 256 bytes.
        char converted[FONT_FACE_BYTES];
        snprintf(faceName, FONT_FACE_BYTES, "%s",
                 zb::InternalStringToProgram(font->faceName, converted, sizeof(converted)));
    }
    if (size) *size = font->size;
    if (thickness) *thickness = font->thickness;
    return 0;
}

int GetFontHandleSize(int handle) {
    FontRecord* font = LookUpFont(handle);
    return font ? font->size : -1;
}

int IsFontHandleValid(int handle) { return LookUpFont(handle) ? 1 : 0; }
