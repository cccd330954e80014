// Drawing through the library's public functions on a 640 x 480 32-bit back
// screen (window mode, no vertical-sync wait), beside the same work done
// directly on the library's device and by SDL2's software renderer:
// - BlitGraph32Blend: 1,000 alpha-blended 32 x 32 sprites (blend mode 1, one
//   graph) at fixed random positions; the batch is drawn by a target change,
//   PresentScreen is not part of it. _Device: the same quads written straight
//   into DrawPrimitiveUP on the same device; _SDL2: SDL_RenderCopy of a
//   blended texture on SDL's software renderer;
// - BlitGraph32BlendTwoGraphs: the same, alternating between two graphs;
// - DrawRectangle1000: 1,000 filled 32 x 32 rectangles;
// - DrawGraphOnQuad32Rotated: the sprite turned 30 degrees and scaled 1.5 times,
//   bilinear and blended; StretchBlitGraph32x2: the sprite at twice its size;
// - BlendGraphWipe: a full-screen picture through a blend graph whose border moves every frame, beside the
//   same blit without a blend graph;
// - PresentScreen640x480: one flip into the window (ZBLIB_WINDOW picks headless
//   or, under a display, the SDL window).
// Items per second are sprites, rectangles or flips.
#include <benchmark/benchmark.h>
#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "image/raster_image.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
constexpr int kWidth = 640, kHeight = 480, kSprite = 32, kSprites = 1000;

[[maybe_unused]] const int g_headless = setenv("ZBLIB_WINDOW", "headless", 0);

struct Position {
    int x, y;
};

const std::vector<Position>& SpritePositions() {
    static std::vector<Position> positions = [] {
        std::mt19937 random(42);
        std::vector<Position> out(kSprites);
        for (Position& p : out)
            p = {static_cast<int>(random() % (kWidth - kSprite)), static_cast<int>(random() % (kHeight - kSprite))};
        return out;
    }();
    return positions;
}

// A soft disc: opaque in the middle, fading out, transparent in the corners (straight alpha).
uint32_t SpriteTexel(int x, int y) {
    double d = std::hypot(x - 15.5, y - 15.5);
    int alpha = d < 10 ? 255 : d > 16 ? 0 : static_cast<int>(255 * (16 - d) / 6);
    return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 |
           0x40;
}

// The library, started once for the whole run, with two sprite graphs.
struct Library {
    Library() {
        ChangeWindowMode(1);
        SetWaitForVerticalSync(0);
        SetLogDisabled(1);
        InitializeLibrary();
        SelectDrawTarget(-2);
        RasterImage image{};
        CreateARGB8Image(kSprite, kSprite, &image);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x)
                reinterpret_cast<uint32_t*>(image.pixels + y * image.pitch)[x] = SpriteTexel(x, y);
        sprite = CreateGraphFromImage(&image, nullptr);
        other = CreateGraphFromImage(&image, nullptr);
        ReleaseImage(&image);
    }
    int sprite = -1, other = -1;
};

Library& TheLibrary() {
    static Library library;
    return library;
}

// Ends the scene so that everything batched is drawn, without presenting.
void DrawBatch() { SelectDrawTarget(-2); }

void BM_BlitGraph32Blend(benchmark::State& state) {
    Library& library = TheLibrary();
    ClearDrawTarget();
    SelectBlendMode(1, 255);
    for (auto _ : state) {
        for (const Position& p : SpritePositions()) BlitGraph(p.x, p.y, library.sprite, 1);
        DrawBatch();
    }
    SelectBlendMode(0, 0);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraph32Blend)->Unit(benchmark::kMicrosecond);

void BM_BlitGraph32Blend_Device(benchmark::State& state) {
    Library& library = TheLibrary();
    ClearDrawTarget();
    SelectBlendMode(1, 255);
    BlitGraph(0, 0, library.sprite, 1);  // the library sets the device's state once
    DrawBatch();
    IDirect3DDevice9* device = g_graphics.device;
    device->SetTexture(0, LookUpGraph(library.sprite)->pieces[0].tile->texture);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t diffuse;
        float u, v;
    };
    constexpr int kBatchQuads = 389;
    std::vector<Vertex> batch;
    for (auto _ : state) {
        device->BeginScene();
        int drawn = 0;
        for (const Position& p : SpritePositions()) {
            float x0 = p.x - 0.5f, y0 = p.y - 0.5f, x1 = x0 + kSprite, y1 = y0 + kSprite;
            Vertex tl{x0, y0, 0.2f, 1, 0xFFFFFFFF, 0, 0}, tr{x1, y0, 0.2f, 1, 0xFFFFFFFF, 1, 0};
            Vertex bl{x0, y1, 0.2f, 1, 0xFFFFFFFF, 0, 1}, br{x1, y1, 0.2f, 1, 0xFFFFFFFF, 1, 1};
            batch.insert(batch.end(), {tl, tr, bl, br, bl, tr});
            if (++drawn % kBatchQuads == 0) {
                device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                        sizeof(Vertex));
                batch.clear();
            }
        }
        if (!batch.empty())
            device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                    sizeof(Vertex));
        batch.clear();
        device->EndScene();
    }
    SelectBlendMode(0, 0);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraph32Blend_Device)->Unit(benchmark::kMicrosecond);

void BM_BlitGraph32Blend_SDL2(benchmark::State& state) {
    SDL_Init(0);
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 0xFF);
    SDL_RenderClear(renderer);
    std::vector<uint32_t> texels(kSprite * kSprite);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) texels[y * kSprite + x] = SpriteTexel(x, y);
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kSprite, kSprite);
    SDL_UpdateTexture(texture, nullptr, texels.data(), kSprite * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        for (const Position& p : SpritePositions()) {
            SDL_Rect to = {p.x, p.y, kSprite, kSprite};
            SDL_RenderCopy(renderer, texture, nullptr, &to);
        }
        SDL_RenderFlush(renderer);
    }
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraph32Blend_SDL2)->Unit(benchmark::kMicrosecond);

void BM_BlitGraph32BlendTwoGraphs(benchmark::State& state) {
    Library& library = TheLibrary();
    ClearDrawTarget();
    SelectBlendMode(1, 255);
    for (auto _ : state) {
        int i = 0;
        for (const Position& p : SpritePositions()) BlitGraph(p.x, p.y, ++i % 2 ? library.sprite : library.other, 1);
        DrawBatch();
    }
    SelectBlendMode(0, 0);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_BlitGraph32BlendTwoGraphs)->Unit(benchmark::kMicrosecond);

void BM_DrawRectangle1000(benchmark::State& state) {
    TheLibrary();
    ClearDrawTarget();
    uint32_t green = MakeDisplayColor(0, 255, 0);
    for (auto _ : state) {
        for (const Position& p : SpritePositions()) DrawRectangle(p.x, p.y, p.x + kSprite, p.y + kSprite, green, 1);
        DrawBatch();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DrawRectangle1000)->Unit(benchmark::kMicrosecond);

void BM_DrawGraphOnQuad32Rotated(benchmark::State& state) {
    Library& library = TheLibrary();
    ClearDrawTarget();
    SelectBlendMode(1, 255);
    SetFilterMode(1);
    double c = std::cos(M_PI / 6) * 1.5, s = std::sin(M_PI / 6) * 1.5;
    for (auto _ : state) {
        for (const Position& p : SpritePositions()) {
            float cx = static_cast<float>(p.x + 16), cy = static_cast<float>(p.y + 16);
            auto x = [&](double u, double v) { return cx + static_cast<float>(u * c - v * s); };
            auto y = [&](double u, double v) { return cy + static_cast<float>(u * s + v * c); };
            DrawGraphOnQuad(x(-16, -16), y(-16, -16), x(16, -16), y(16, -16), x(16, 16), y(16, 16), x(-16, 16),
                            y(-16, 16), library.sprite, 1);
        }
        DrawBatch();
    }
    SetFilterMode(0);
    SelectBlendMode(0, 0);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_DrawGraphOnQuad32Rotated)->Unit(benchmark::kMicrosecond);

void BM_StretchBlitGraph32x2(benchmark::State& state) {
    Library& library = TheLibrary();
    ClearDrawTarget();
    SetFilterMode(state.range(0));
    for (auto _ : state) {
        for (const Position& p : SpritePositions())
            StretchBlitGraph(p.x - 16, p.y - 16, p.x + 48, p.y + 48, library.sprite, 0);
        DrawBatch();
    }
    SetFilterMode(0);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_StretchBlitGraph32x2)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A wipe: a 640 x 480 picture drawn through a 640 x 480 diagonal-gradient blend graph whose border moves
// every frame (range 16), so every frame rebuilds the thresholds. _NoBlendGraph: the same blit without it.
struct WipeGraphs {
    WipeGraphs() {
        RasterImage image{};
        CreateXRGB8Image(kWidth, kHeight, &image);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                reinterpret_cast<uint32_t*>(image.pixels + y * image.pitch)[x] =
                    static_cast<uint32_t>(x * 255 / kWidth) << 16 | static_cast<uint32_t>(y * 255 / kHeight) << 8 |
                    0x80;
        picture = CreateGraphFromImage(&image, nullptr);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                reinterpret_cast<uint32_t*>(image.pixels + y * image.pitch)[x] =
                    static_cast<uint32_t>((x + y) * 255 / (kWidth + kHeight)) * 0x010101u;
        gradient = CreateGraphFromImage(&image, nullptr);
        ReleaseImage(&image);
    }
    int picture = -1, gradient = -1;
};

WipeGraphs& TheWipeGraphs() {
    TheLibrary();
    static WipeGraphs graphs;
    return graphs;
}

void BM_BlendGraphWipe(benchmark::State& state) {
    WipeGraphs& graphs = TheWipeGraphs();
    ClearDrawTarget();
    int border = 0;
    for (auto _ : state) {
        SelectBlendGraph(graphs.gradient, border, 16);
        BlitGraph(0, 0, graphs.picture, 0);
        DrawBatch();
        border = (border + 1) % 255;
    }
    SelectBlendGraph(-1, 0, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlendGraphWipe)->Unit(benchmark::kMicrosecond);

void BM_BlendGraphWipe_NoBlendGraph(benchmark::State& state) {
    WipeGraphs& graphs = TheWipeGraphs();
    ClearDrawTarget();
    for (auto _ : state) {
        BlitGraph(0, 0, graphs.picture, 0);
        DrawBatch();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BlendGraphWipe_NoBlendGraph)->Unit(benchmark::kMicrosecond);

void BM_PresentScreen640x480(benchmark::State& state) {
    TheLibrary();
    ClearDrawTarget();
    for (auto _ : state) PresentScreen();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PresentScreen640x480)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace zb
