// The glyph cache of a font: cell geometry, the layout of the cache (texture
// planes or one software column), the slot ring, and the split of a text into
// characters with one batch render of those not cached yet.
#include <cmath>
#include <cstring>

#include "core/memory.h"
#include "core/text_encoding.h"
#include "font/font_system.h"

namespace zb {
using namespace codec;
using namespace gdi;

namespace {
constexpr int STATIC_LIST_CHARACTERS = 256;
// Shared buffers for texts of up to 256 bytes, at three bytes a character. The next short text
// overwrites them, so a list handed out from here must be used before CacheFontCharacters runs
// again.
uint8_t g_staticCharacters[STATIC_LIST_CHARACTERS * 3];
uint8_t g_staticMissing[STATIC_LIST_CHARACTERS * 3];

int RoundUpToMultipleOf8(int value) { return (value + 7) & ~7; }

// The smallest power of two not below the value, stopping at 1 << 30: 264 gives 512, and 1 or less
// gives 1.
int RoundUpToPowerOfTwo(int value) {
    int power = 1;
    while (power < value && power < (1 << 30)) power <<= 1;
    return power;
}
}  // namespace

// The edge widens the cell on both sides. A width of 16 and a height of 17 with edge size 1 give
// 16 + 2 + 2 = 20, rounded up to 24, and 17 + 2 = 19, made even as 20.
FontCellGeometry ComputeFontCellGeometry(int maxCharWidth, int textHeight, int hasEdge, int edgeSize) {
    int edge = hasEdge ? 2 * edgeSize : 0;
    FontCellGeometry cell;
    cell.cellWidth = RoundUpToMultipleOf8(maxCharWidth + 2 + edge);
    cell.cellHeight = textHeight + edge;
    if (cell.cellHeight & 1) cell.cellHeight += 1;
    // The cache layouts space the cells by cellWidth in both directions, so the width must cover
    // the height too or a tall glyph would run into the cell below. This step may leave a width
    // that is no multiple of 8.
    if (cell.cellWidth < cell.cellHeight) cell.cellWidth = cell.cellHeight;
    return cell;
}

FontCacheLayout ComputeTextureCacheLayout(int cellWidth, int setting) {
    FontCacheLayout layout{};
    if (cellWidth <= 0) cellWidth = 1;
    if (setting <= 0) {
        int width = 512, height = 512;
        int capacity = (width / cellWidth) * (width / cellWidth);
        // Width and height double in turn, width first, until ten cells fit. Cells of 200 start
        // with 2 * 2 = 4 in 512 by 512; at 1024 by 512 there are 5 * 2 = 10, and the loop ends.
        while (capacity < 10 && width < (1 << 24)) {
            if (height < width)
                height *= 2;
            else
                width *= 2;
            capacity = (width / cellWidth) * (height / cellWidth);
        }
        layout.planeWidth = width;
        layout.planeHeight = height;
        layout.capacity = capacity;
    } else {
        // The root is cut to an integer, so one more cell per side makes room for the whole
        // setting. For 100 cells of 24 the side is 11 * 24 = 264, rounded up to 512, which holds
        // 21 * 21 = 441 cells; the capacity may thus exceed the setting.
        int side = RoundUpToPowerOfTwo((static_cast<int>(std::sqrt(static_cast<double>(setting))) + 1) * cellWidth);
        if (side < 8) side = 8;
        layout.planeWidth = side;
        layout.planeHeight = side;
        layout.capacity = (side / cellWidth) * (side / cellWidth);
    }
    if (layout.capacity > FONT_MAX_CAPACITY) layout.capacity = FONT_MAX_CAPACITY;
    layout.cellsPerColumn = layout.planeHeight / cellWidth;
    return layout;
}

FontCacheLayout ComputeSoftwareCacheLayout(int cellWidth, int setting) {
    FontCacheLayout layout{};
    if (cellWidth <= 0) cellWidth = 1;
    int capacity = setting;
    if (capacity <= 0) {
        // Without a setting, the capacity comes from a fixed pixel budget: cells of 24 give 327680
        // / 576 = 568, while cells of 200 would give 8 and are raised to 20. The area is 64-bit so
        // that the square of a large cell does not overflow.
        int64_t cellArea = static_cast<int64_t>(cellWidth) * cellWidth;
        capacity = static_cast<int>(327680 / cellArea);
        if (capacity < 20) capacity = 20;
    }
    if (capacity > FONT_MAX_CAPACITY) capacity = FONT_MAX_CAPACITY;
    layout.capacity = capacity;
    layout.cellsPerColumn = capacity;
    layout.planeWidth = cellWidth;
    layout.planeHeight = cellWidth * capacity;
    return layout;
}

// Empties the code map and deals each usable entry its own slot; entries from the capacity upwards
// get -1. The capacity must therefore be set before this is called.
void ResetFontCache(FontRecord* font) {
    memset(font->codeMap, 0, sizeof(font->codeMap));
    memset(font->cacheEntries, 0, sizeof(font->cacheEntries));
    for (int i = 0; i < FONT_CACHE_ENTRIES; ++i) font->cacheEntries[i].slot = i < font->capacity ? i : -1;
    font->nextSlot = 0;
}

// Does nothing unless the cache is marked lost. A rebuilt graph starts blank, so the map is reset
// with it; otherwise characters would still count as cached with no glyph behind them.
int CreateFontCacheTexture(FontRecord* font) {
    if (!font->cacheLost) return 0;
    font->cacheLost = 0;
    if (CreateCacheGraphs(font) != 0) return -1;
    ResetFontCache(font);
    return 0;
}

// Charset index 2 takes every byte from 0x80 up as a lead byte. The others use the Shift-JIS
// ranges, where 0xA1 to 0xDF are single-byte katakana and so are not lead bytes.
int IsLeadByte(const uint8_t* byte, int charsetIndex) {
    if (charsetIndex == 2) return *byte >= 0x80 ? 1 : 0;
    return (*byte >= 0x81 && *byte <= 0x9F) || (*byte >= 0xE0 && *byte <= 0xFC) ? 1 : 0;
}

void ReleaseFontCharacterList(uint8_t* characters) {
    if (characters && characters != g_staticCharacters) FreeMemory(characters);
}

int CacheFontCharacters(int handle, const char* text, int length, uint8_t** characters, int* count) {
    FontRecord* font = LookUpFont(handle);
    if (!font || !text) return -1;
    int textLength = static_cast<int>(strnlen(text, length >= 0 ? static_cast<size_t>(length) : SIZE_MAX));
    uint8_t* list = g_staticCharacters;
    uint8_t* missing = g_staticMissing;
    if (textLength > STATIC_LIST_CHARACTERS) {
        list = static_cast<uint8_t*>(ZB_ALLOC(static_cast<size_t>(textLength) * 8));
        if (!list) return -1;
        missing = list + static_cast<size_t>(textLength) * 3;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    bool utf8 = zb::StringsAreUtf8();
    int characterCount = 0, missingCount = 0;
    for (int i = 0; i < textLength;) {
        uint8_t* character = list + characterCount * 3;
        character[2] = 0;
        if (utf8) {
            // Invalid sequences, and characters beyond the 16-bit codes the cache holds, draw as U+FFFD.
            size_t used = 1;
            uint32_t codePoint = zb::DecodeUtf8(bytes + i, static_cast<size_t>(textLength - i), &used);
            if (codePoint > 0xFFFF) codePoint = zb::REPLACEMENT_CHARACTER;
            character[0] = static_cast<uint8_t>(codePoint & 0xFF);
            character[1] = static_cast<uint8_t>(codePoint >> 8);
            character[2] = 1;
            i += static_cast<int>(used);
        } else if (IsLeadByte(bytes + i, font->charsetIndex) && i + 1 < textLength) {
            // A lead byte with nothing after it (a cut character) stands alone.
            character[0] = bytes[i];
            character[1] = bytes[i + 1];
            i += 2;
        } else {
            character[0] = bytes[i];
            character[1] = 0;
            i += 1;
        }
        ++characterCount;
        CodeMapEntry& map = font->codeMap[FontCharacterCode(character)];
        if (map.present == 0 && missingCount < font->capacity) {
            map.present = 2;  // listed in this call
            memcpy(missing + missingCount * 3, character, 3);
            ++missingCount;
        }
    }
    for (int i = 0; i < missingCount; ++i) font->codeMap[FontCharacterCode(missing + i * 3)].present = 0;
    if (missingCount > 0) RenderGlyphsToCache(missingCount, missing, handle);
    *characters = list;
    *count = characterCount;
    return 0;
}

}  // namespace zb
