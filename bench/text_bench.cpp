// Text drawing on the 640 x 480 back screen: the 30-character line
// "②TellMovieToGraph:12345ミリ秒あいうえお漢字テスト" at 16 pixels with the
// default font (IPA Gothic), side by side with the same line from the same
// font file through SDL2_ttf (a blended line surface per line, and a cache of
// blended glyph surfaces blitted per character) and through plain FreeType
// rendering every glyph every time. Items per second are lines.
// - BM_DrawText30: DrawTextWithFont with a warm glyph cache, the batch drawn;
// - BM_DrawText30_ColdCache: the same with the cache emptied before each line;
// - BM_DrawFormattedText_FiveLines: the test program's five lines of a frame.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "font/font_system.h"
#include "graphics/draw_batch.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;
using namespace gdi;

namespace {
// The line as the library takes it (Shift-JIS, the source's execution character set) and as UTF-8.
const char* const LINE = "②TellMovieToGraph:12345ミリ秒あいうえお漢字テスト";
// In C++20 a u8 literal has the type char8_t, which the cast turns back into the char pointer the
// SDL2_ttf calls take. The text must match LINE character for character, or the peers would draw a
// different line.
const char* const LINE_UTF8 = reinterpret_cast<const char*>(u8"②TellMovieToGraph:12345ミリ秒あいうえお漢字テスト");
constexpr int WIDTH = 640, HEIGHT = 480;

// The static's initialiser runs once per process, on the first call. Its result is kept, so after
// a failed start each later benchmark is skipped instead of trying again. The library is not shut
// down here, because the benchmarks share it.
bool StartLibraryOnce() {
    static bool started = [] {
        // The last argument of 0 keeps a value already in the environment, so a run can choose
        // another window mode from outside.
        setenv("ZBLIB_WINDOW", "headless", 0);
        SetLogDisabled(1);
        SetNoSound(1);
        ChangeWindowMode(1);
        SetWaitForVerticalSync(0);
        if (InitializeLibrary() != 0) return false;
        SelectDrawTarget(-2);
        return true;
    }();
    return started;
}

// The default font's face file and its em size in pixels, for the peers.
const char* FaceFile() { return GetFontFilePath(LookUpFont(GetStandardFontHandle())->platformFont, nullptr); }
// Character height less internal leading is the em size: a height of 18 with a leading of 2 gives
// 16. SDL2_ttf and FreeType take this size, so the peers draw glyphs at the library's scale.
// Deleting the context leaves the font alone, which belongs to the library's font entry.
int EmPixels() {
    FontContext* context = CreateFontContext();
    SelectObject(context, LookUpFont(GetStandardFontHandle())->platformFont);
    TEXTMETRICA metrics{};
    GetTextMetricsA(context, &metrics);
    DeleteDC(context);
    return metrics.tmHeight - metrics.tmInternalLeading;
}

void BM_DrawText30(benchmark::State& state) {
    if (!StartLibraryOnce()) return state.SkipWithError("the library did not start");
    uint32_t white = MakeDisplayColor(255, 255, 255);
    int font = GetStandardFontHandle();
    // Draws the line once before timing so that its glyphs are already in the cache when the loop
    // starts.
    DrawTextWithFont(0, 16, LINE, white, font);
    FlushVertexBatch();
    for (auto _ : state) {
        DrawTextWithFont(0, 16, LINE, white, font);
        // The flush is inside the loop so that each iteration pays for its own drawing instead of
        // leaving vertices to pile up for a later one.
        FlushVertexBatch();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawText30);

void BM_DrawText30_ColdCache(benchmark::State& state) {
    if (!StartLibraryOnce()) return state.SkipWithError("the library did not start");
    uint32_t white = MakeDisplayColor(255, 255, 255);
    int font = GetStandardFontHandle();
    for (auto _ : state) {
        state.PauseTiming();
        // Emptied with the timer paused: the time covers making the glyphs again and drawing them,
        // not clearing the cache. Pausing has a cost of its own, which weighs more the shorter the
        // timed part is.
        ResetFontCache(LookUpFont(font));
        state.ResumeTiming();
        DrawTextWithFont(0, 16, LINE, white, font);
        FlushVertexBatch();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawText30_ColdCache);

void BM_DrawFormattedText_FiveLines(benchmark::State& state) {
    if (!StartLibraryOnce()) return state.SkipWithError("the library did not start");
    uint32_t white = MakeDisplayColor(255, 255, 255);
    // Counts up once per frame, so the first three lines change their digits as a running
    // program's would, and a result kept for one exact string would not serve the next frame.
    int value = 12345;
    for (auto _ : state) {
        DrawFormattedText(0, 0, white, "①外部計測の経過時間:%dミリ秒", value);
        DrawFormattedText(0, 16, white, "②TellMovieToGraph:%dミリ秒", value - 17);
        DrawFormattedText(0, 32, white, "③GetLastUpdateTimeMovieToGraph:%dミリ秒", value - 33);
        // The difference of the first two lines, value - (value - 17), so it stays 17 while the
        // value grows; the line below has 33 for the same reason.
        DrawFormattedText(0, 48, white, "①－②＝%dミリ秒", 17);
        DrawFormattedText(0, 64, white, "①－③＝%dミリ秒", 33);
        FlushVertexBatch();
        ++value;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawFormattedText_FiveLines);

// Holds the font and target surface that both SDL2_ttf benchmarks use. A failed step leaves a
// pointer null, so the benchmarks check both before drawing.
struct TtfSetup {
    TTF_Font* font = nullptr;
    SDL_Surface* screen = nullptr;
    TtfSetup() {
        // The library has to start first, since FaceFile and EmPixels ask it for the default font.
        if (!StartLibraryOnce() || TTF_Init() != 0) return;
        font = TTF_OpenFont(FaceFile(), EmPixels());
        screen = SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_ARGB8888);
    }
};
// Built on the first call and kept for the rest of the process, so opening the font falls outside
// the timed loops.
TtfSetup& Ttf() {
    static TtfSetup setup;
    return setup;
}

void BM_DrawText30_SDL2TtfLine(benchmark::State& state) {
    TtfSetup& ttf = Ttf();
    if (!ttf.font || !ttf.screen) return state.SkipWithError("SDL2_ttf did not start");
    SDL_Color white{255, 255, 255, 255};
    for (auto _ : state) {
        SDL_Surface* line = TTF_RenderUTF8_Blended(ttf.font, LINE_UTF8, white);
        // SDL reads just x and y of the destination and takes the size from the source. It writes
        // the clipped rectangle back, so a new one is made for each blit.
        SDL_Rect at{0, 16, 0, 0};
        SDL_BlitSurface(line, nullptr, ttf.screen, &at);
        SDL_FreeSurface(line);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawText30_SDL2TtfLine);

// The UTF-8 line's code points.
std::vector<uint32_t> CodePoints(const char* text) {
    std::vector<uint32_t> points;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    while (*bytes) {
        uint32_t point = *bytes;
        // The lead byte tells how many bytes follow: 0xE3 is at least 0xE0 and below 0xF0, so 2.
        // The input has to be well-formed UTF-8.
        int extra = point >= 0xF0 ? 3 : point >= 0xE0 ? 2 : point >= 0xC0 ? 1 : 0;
        // Strips the length bits from the lead byte: with 2 following bytes the mask is 0x3F >> 2
        // = 0x0F, and 0xE3 becomes 3. The bytes 0x81 and 0x82 then add 6 bits each: 3, 0xC1,
        // 0x3042.
        point &= extra ? (0x3F >> extra) : 0x7F;
        ++bytes;
        // The check for a zero byte stops a sequence cut short from running past the end of the
        // string.
        for (int i = 0; i < extra && *bytes; ++i) point = point << 6 | (*bytes++ & 0x3F);
        points.push_back(point);
    }
    return points;
}

void BM_DrawText30_SDL2TtfGlyphCache(benchmark::State& state) {
    TtfSetup& ttf = Ttf();
    if (!ttf.font || !ttf.screen) return state.SkipWithError("SDL2_ttf did not start");
    struct CachedGlyph {
        SDL_Surface* surface;
        int minX, maxY, advance;
    };
    std::map<uint32_t, CachedGlyph> cache;
    std::vector<uint32_t> points = CodePoints(LINE_UTF8);
    SDL_Color white{255, 255, 255, 255};
    int ascent = TTF_FontAscent(ttf.font);
    for (uint32_t point : points) {
        // A character that occurs again, such as the l in Tell, is rendered once. Rendering it
        // again would replace the entry and leak its first surface.
        if (cache.count(point)) continue;
        CachedGlyph glyph{};
        TTF_GlyphMetrics32(ttf.font, point, &glyph.minX, nullptr, nullptr, &glyph.maxY, &glyph.advance);
        glyph.surface = TTF_RenderGlyph32_Blended(ttf.font, point, white);
        cache[point] = glyph;
    }
    // The lookup table a per-glyph cache keeps: code point to surface, found per character.
    for (auto _ : state) {
        int pen = 0;
        for (uint32_t point : points) {
            // The lookup needs no check for a miss, because the loop above stored an entry for
            // each point of this same list.
            const CachedGlyph& glyph = cache.find(point)->second;
            SDL_Rect at{pen, 16, 0, 0};
            // A glyph that could not be rendered has a null surface: nothing is drawn, but the pen
            // still moves by its advance.
            if (glyph.surface) SDL_BlitSurface(glyph.surface, nullptr, ttf.screen, &at);
            pen += glyph.advance;
        }
    }
    for (auto& entry : cache) SDL_FreeSurface(entry.second.surface);
    (void)ascent;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawText30_SDL2TtfGlyphCache);

void BM_DrawText30_FreeType(benchmark::State& state) {
    if (!StartLibraryOnce()) return state.SkipWithError("the library did not start");
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, FaceFile(), 0, &face) != 0)
        return state.SkipWithError("FreeType did not open the face");
    // A width of 0 means the same as the height. The size has to be set before the ascender is
    // read below.
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(EmPixels()));
    std::vector<uint32_t> screen(static_cast<size_t>(WIDTH) * HEIGHT);
    std::vector<uint32_t> points = CodePoints(LINE_UTF8);
    // FreeType gives the ascender in 64ths of a pixel: 896 >> 6 is 14, which puts the baseline at
    // 30 for a line whose top is at 16.
    int baseline = 16 + static_cast<int>(face->size->metrics.ascender >> 6);
    for (auto _ : state) {
        int pen = 0;
        for (uint32_t point : points) {
            // Loads and renders in one call, with no cache. A character that fails is skipped
            // without moving the pen.
            if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0) continue;
            // The glyph slot is overwritten by the next FT_Load_Char, so the bitmap has to be
            // blended before the loop moves on.
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            // bitmap_top counts upwards from the baseline while rows count downwards, so it is
            // subtracted.
            int left = pen + face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
            for (unsigned y = 0; y < bitmap.rows; ++y) {
                int row = top + static_cast<int>(y);
                if (row < 0 || row >= HEIGHT) continue;
                for (unsigned x = 0; x < bitmap.width; ++x) {
                    int column = left + static_cast<int>(x);
                    if (column < 0 || column >= WIDTH) continue;
                    // Rows are pitch bytes apart, which may be more than the width. Each byte is
                    // the pixel's coverage from 0 to 255.
                    uint32_t alpha = bitmap.buffer[y * bitmap.pitch + x];
                    uint32_t& pixel = screen[static_cast<size_t>(row) * WIDTH + column];
                    // One channel is enough to read, because the write below gives red, green and
                    // blue the same value.
                    uint32_t old = pixel & 0xFF;
                    // Moves the old value towards white by the coverage: 100 with a coverage of
                    // 128 becomes 100 + 155 * 128 / 255 = 177. The result cannot pass 255.
                    uint32_t value = old + (255 - old) * alpha / 255;
                    pixel = 0xFF000000u | value << 16 | value << 8 | value;
                }
            }
            pen += static_cast<int>(face->glyph->advance.x >> 6);
        }
        benchmark::DoNotOptimize(screen.data());
    }
    // The face goes first, since closing the library would also destroy the faces opened from it.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawText30_FreeType);
}  // namespace

}  // namespace zb
