// Text drawing: a string is split into characters, every missing glyph is
// rendered into the font's cache in one batch, and then each glyph's cell is
// drawn at the pen position, the edge plane first in the edge colour and the
// body over it in the text colour. With a cache texture the cells are drawn
// as parts of the cache graph; without one they are written into the
// software draw target.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/error_text.h"
#include "core/log.h"
#include "core/main_window.h"
#include "font/font_system.h"
#include "image/memimg.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace codec;
using namespace gdi;

namespace {
constexpr int FORMAT_BUFFER_BYTES = 2048;
char g_formatBuffer[FORMAT_BUFFER_BYTES];

// A display colour multiplied by the draw bright, as 0x00RRGGBB.
uint32_t TintedColour(uint32_t displayColour) {
    int red = 0, green = 0, blue = 0, brightRed = 255, brightGreen = 255, brightBlue = 255;
    SplitFontColour(displayColour, &red, &green, &blue);
    FontDrawBright(&brightRed, &brightGreen, &brightBlue);
    return static_cast<uint32_t>(red * brightRed / 255) << 16 | static_cast<uint32_t>(green * brightGreen / 255) << 8 |
           static_cast<uint32_t>(blue * brightBlue / 255);
}

struct GlyphPlacement {
    int x, y;           // screen position of the glyph's top-left (horizontal) or of its box (vertical)
    int width, height;  // size on the screen before the turn
};

// Blends colour over the pixel with alpha 0..255.
void BlendPixel(MEMIMG* target, int x, int y, uint32_t colour, int alpha) {
    MemImgBase* base = target->base;
    uint8_t* pixel = target->pixels + static_cast<ptrdiff_t>(y) * base->pitch + x * MemImgPixelBytes(base);
    const PixelLayout* layout = base->colorData;
    uint32_t value =
        MemImgPixelBytes(base) == 4 ? *reinterpret_cast<uint32_t*>(pixel) : *reinterpret_cast<uint16_t*>(pixel);
    int red = colour >> 16 & 255, green = colour >> 8 & 255, blue = colour & 255;
    if (alpha < 255) {
        int oldRed = 0, oldGreen = 0, oldBlue = 0;
        UnpackColor(layout, value, &oldRed, &oldGreen, &oldBlue, nullptr);
        red = oldRed + (red - oldRed) * alpha / 255;
        green = oldGreen + (green - oldGreen) * alpha / 255;
        blue = oldBlue + (blue - oldBlue) * alpha / 255;
    }
    uint32_t packed = PackColor(layout, red, green, blue, 255);
    if (MemImgPixelBytes(base) == 4)
        *reinterpret_cast<uint32_t*>(pixel) = packed;
    else
        *reinterpret_cast<uint16_t*>(pixel) = static_cast<uint16_t>(packed);
}

// Body and edge coverage (0..255 each) of one pixel of a software-cache cell.
void SoftwareCoverage(const FontRecord* font, const uint8_t* cell, int column, int row, int* body, int* edge) {
    const uint8_t* line = cell + static_cast<ptrdiff_t>(row) * font->bitmapRowBytes;
    *body = *edge = 0;
    if (font->bitmapBits == 1) {
        *body = (line[column >> 3] >> (7 - (column & 7)) & 1) ? 255 : 0;
        return;
    }
    uint8_t value = line[column];
    if (font->fontType & FONT_TYPE_ANTIALIAS) {
        // Stored levels are level - 1, so 0 also stands for the faintest level: drawn as nothing.
        *body = (value & 0x0F) * 255 / 15;
        *edge = (font->fontType & FONT_TYPE_EDGE) ? (value >> 4) * 255 / 15 : 0;
    } else {
        *body = value == 1 ? 255 : 0;
        *edge = value == 2 ? 255 : 0;
    }
}

// Writes one glyph of the software cache into the target, turned a quarter when vertical.
void DrawSoftwareGlyph(const FontRecord* font, const GlyphEntry* entry, MEMIMG* target, const ImageRect& clip,
                       const GlyphPlacement& at, bool vertical, uint32_t colour, uint32_t edgeColour, int opacity) {
    const uint8_t* cell =
        font->bitmapCache + static_cast<ptrdiff_t>(entry->slot) * font->cellWidth * font->bitmapRowBytes;
    for (int row = 0; row < entry->height; ++row)
        for (int column = 0; column < entry->width; ++column) {
            int x = vertical ? at.x - row : at.x + column;
            int y = vertical ? at.y + column : at.y + row;
            if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom) continue;
            int body = 0, edge = 0;
            SoftwareCoverage(font, cell, column, row, &body, &edge);
            if (edge) BlendPixel(target, x, y, edgeColour, edge * opacity / 255);
            if (body) BlendPixel(target, x, y, colour, body * opacity / 255);
        }
}

// The software target's bounds intersected with the clip rectangle.
ImageRect ClipToTarget(const MEMIMG* target, const ImageRect* clip) {
    ImageRect bounds = {0, 0, target->width, target->height};
    if (clip) ClipRect(&bounds, clip);
    return bounds;
}
}  // namespace

int DrawTextWithCache(int draw, int x, int y, int scaled, double scaleX, double scaleY, const char* text,
                      uint32_t colour, MEMIMG* targetMemImg, const ImageRect* clipRect, int directTarget,
                      int fontHandle, uint32_t edgeColour, int length, int vertical, int* sizeOut) {
    if (IsDrawingSuppressed()) return -1;
    FontRecord* font = LookUpFont(fontHandle);
    if (!font) return -1;
    bool texture = font->cacheGraph != -1 && font->textureMode;
    if (!draw || !texture || !scaled) scaleX = scaleY = 1.0;
    double penFactor = vertical ? scaleY : scaleX;
    uint32_t textColour = TintedColour(colour);
    uint32_t outlineColour = TintedColour(edgeColour);
    if (!text || !text[0]) {
        if (sizeOut) sizeOut[0] = sizeOut[1] = 0;
        return 0;
    }
    int textLength = static_cast<int>(strnlen(text, length >= 0 ? static_cast<size_t>(length) : SIZE_MAX));

    uint8_t* characters = nullptr;
    int count = 0;
    if (CacheFontCharacters(fontHandle, text, textLength, &characters, &count) != 0) return -1;
    MEMIMG* target = directTarget ? FontSoftwareTarget() : targetMemImg;
    ImageRect clip = target ? ClipToTarget(target, clipRect) : ImageRect{};
    bool edged = font->fontType & FONT_TYPE_EDGE;
    int opacity = FontSoftwareOpacity();
    FontGlyphDrawing drawing = draw && texture ? BeginFontGlyphDrawing() : FontGlyphDrawing{};

    double pen = 0.0;
    for (int i = 0; i < count; ++i) {
        const uint8_t* character = characters + i * 3;
        const CodeMapEntry& map = font->codeMap[FontCharacterCode(character)];
        GlyphEntry* entry = map.present == 1 ? map.entry : RenderGlyphsToCache(1, character, fontHandle);
        if (!entry) {
            WriteLog("テキストキャッシュの作成に失敗しました");
            if (draw && texture) EndFontGlyphDrawing(drawing);
            ReleaseFontCharacterList(characters);
            return -1;
        }
        if (draw && !IsSpaceCharacter(character) && (entry->width || entry->height)) {
            int penPixels = static_cast<int>(pen);
            if (texture) {
                DrawCacheGlyph(&drawing, font, entry, x, y, pen, scaled != 0, scaleX, scaleY, vertical != 0, edged,
                               textColour, outlineColour);
            } else if (target) {
                GlyphPlacement at{};
                if (vertical) {
                    at.x = x + font->cellHeight - entry->offsetY;
                    at.y = y + penPixels + entry->offsetX;
                } else {
                    at.x = x + penPixels + entry->offsetX;
                    at.y = y + entry->offsetY;
                }
                DrawSoftwareGlyph(font, entry, target, clip, at, vertical != 0, textColour, outlineColour, opacity);
            }
        }
        pen += (entry->advance + font->spacing) * penFactor;
    }
    if (draw && texture) EndFontGlyphDrawing(drawing);
    ReleaseFontCharacterList(characters);
    int result = static_cast<int>(pen);
    if (sizeOut) {
        sizeOut[0] = vertical ? font->cellHeight : result;
        sizeOut[1] = vertical ? result : font->cellHeight;
    }
    return result;
}

int DrawTextWithFontInternal(int x, int y, const char* text, uint32_t colour, int fontHandle, uint32_t edgeColour,
                             int vertical);
}  // namespace zb

using namespace zb;

int DrawTextWithFont(int x, int y, const char* text, uint32_t colour, int fontHandle, uint32_t edgeColour,
                     int vertical) {
    zb::PublicCall call("DrawTextWithFont");
    return call.Result(zb::DrawTextWithFontInternal(x, y, text, colour, fontHandle, edgeColour, vertical));
}

int zb::DrawTextWithFontInternal(int x, int y, const char* text, uint32_t colour, int fontHandle, uint32_t edgeColour,
                                 int vertical) {
    if (!text || !text[0] || IsDrawingSuppressed() || FontDrawAreaEmpty()) return 0;
    FontRecord* font = LookUpFont(fontHandle);
    if (!font) {
        WriteLog("フォントハンドル値が異常です\n");
        return -1;
    }
    WaitWhileInactive();
    if (FontNeedsTextBox(font) && x >= FontDrawArea().right) return 0;
    // A lost cache texture is made again (and the cache emptied) first.
    if (font->textureMode && font->cacheLost) CreateFontCacheTexture(font);
    // With a cache texture the glyphs are parts of the cache graph; without one they go straight into the
    // software draw target. Either way clipped to the draw area.
    ImageRect area = FontDrawArea();
    return DrawTextWithCache(1, x, y, 0, 1.0, 1.0, text, colour, nullptr, &area, 1, fontHandle, edgeColour, -1,
                             vertical, nullptr);
}

int DrawFormattedText(int x, int y, uint32_t colour, const char* format, ...) {
    if (!format) return -1;
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(g_formatBuffer, sizeof(g_formatBuffer), format, arguments);
    va_end(arguments);
    RefreshStandardFont();
    return DrawTextWithFont(x, y, g_formatBuffer, colour, GetStandardFontHandle(), 0, 0);
}

int GetTextWidthWithFont(const char* text, int length, int fontHandle) {
    if (!LookUpFont(fontHandle)) return -1;
    return DrawTextWithCache(0, 0, 0, 0, 1.0, 1.0, text, 0, nullptr, nullptr, 0, fontHandle, 0, length, 0, nullptr);
}
