// The software drawing device against SDL2's software renderer and pixman on a
// 640 x 480 32-bit target, the same work per iteration for each:
// - Sprite32Blend: 1,000 alpha-blended 32 x 32 sprites at fixed random
//   positions (ours: six vertices each as BlitGraph writes them, one texture,
//   the SRCALPHA / INVSRCALPHA blend state, batches of 390 quads);
// - FullScreenCopy: one opaque 640 x 480 picture (ours: BlitGraph's two tiles,
//   512 and 128 wide), with memcpy as the reference;
// - Clear640x480 and Present640x480 (into a headless window);
// - Quad32Rotated: 1,000 of the same sprites turned by 30 degrees and scaled
//   1.5 times, bilinear, alpha-blended (ours: six vertices each as
//   DrawGraphOnQuad writes a parallelogram; pixman: a transformed OVER);
// - Stretch32x2: 1,000 of them stretched to 64 x 64, alpha-blended, point and
//   linear (ours: StretchBlitGraph's six vertices; pixman: nearest and bilinear).
// Items per second are sprites, or whole screens.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "platform/render/render_device.h"
#include "platform/window/window.h"
#include "tests/render/present_parameters.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {

// The 1,000 positions each box list holds equal kSprites, and so do the sprite item counts;
// changing one without the other would falsify the rates. With kBatchQuads at 390, a full batch is
// 2,340 vertices or 780 triangles, and 1,000 quads split into draws of 390, 390 and 220.
constexpr int kWidth = 640, kHeight = 480, kSprite = 32, kSprites = 1000, kBatchQuads = 390;

// Drawing goes into a headless window unless the caller asked for another window back end.
[[maybe_unused]] const int g_headless = setenv("ZBLIB_WINDOW", "headless", 0);

struct Position {
    int x, y;
};

// Fixed random top-left corners of boxes of this size inside the target.
std::vector<Position> BoxPositions(int size) {
    // The constant seed gives the same positions on each run, so timings stay comparable. The
    // modulo keeps a whole box inside the target: for size 32, x lies in 0..607 and y in 0..447.
    // The size must be below 480, or the height's divisor reaches zero or turns negative.
    std::mt19937 random(42);
    std::vector<Position> out(kSprites);
    for (Position& p : out)
        p = {static_cast<int>(random() % (kWidth - size)), static_cast<int>(random() % (kHeight - size))};
    return out;
}

const std::vector<Position>& SpritePositions() {
    // Built on the first call and then shared by the benchmarks of all three libraries, so they
    // draw at identical places.
    static std::vector<Position> positions = BoxPositions(kSprite);
    return positions;
}

// The rotated quads: the sprite scaled 1.5 times and turned 30 degrees about the centre of a box of
// kRotatedBox pixels (the bounding square of the turned 48 x 48 square is 65.6 pixels wide).
constexpr int kRotatedBox = 68, kStretched = 2 * kSprite;
// The angle is 30 degrees in radians. The 48-pixel side spans 48 * (0.866 + 0.5) = 65.6 pixels
// once turned, so a 68-pixel box leaves about 1.2 pixels free on either side.
constexpr double kAngle = 0.52359877559829887, kScale = 1.5;
const std::vector<Position>& RotatedPositions() {
    static std::vector<Position> positions = BoxPositions(kRotatedBox);
    return positions;
}
const std::vector<Position>& StretchedPositions() {
    // Boxes of 64 pixels, so x stays in 0..575 and y in 0..415 and no stretched sprite is clipped.
    static std::vector<Position> positions = BoxPositions(kStretched);
    return positions;
}

// A soft disc: opaque in the middle, fading out, transparent in the corners (straight alpha).
const std::vector<uint32_t>& SpriteTexels() {
    static std::vector<uint32_t> texels = [] {
        std::vector<uint32_t> out(kSprite * kSprite);
        for (int y = 0; y < kSprite; ++y)
            for (int x = 0; x < kSprite; ++x) {
                // 15.5 is the middle of the texel indices 0..31, which makes the disc symmetric.
                // Alpha falls linearly from radius 10 to 16: at d = 13 it is 255 * 3 / 6 = 127,
                // and a corner at d = 21.9 gets 0.
                double d = std::hypot(x - 15.5, y - 15.5);
                int alpha = d < 10 ? 255 : d > 16 ? 0 : static_cast<int>(255 * (16 - d) / 6);
                // Red grows with x and green with y, up to 248, over a constant blue. Transparent
                // texels keep their colour, because with straight alpha it is the blend that
                // scales it.
                out[y * kSprite + x] = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(x * 8) << 16 |
                                       static_cast<uint32_t>(y * 8) << 8 | 0x40;
            }
        return out;
    }();
    return texels;
}

const std::vector<uint32_t>& ScreenPicture() {
    static std::vector<uint32_t> picture = [] {
        std::vector<uint32_t> out(kWidth * kHeight);
        // The product is unsigned and wraps at 32 bits; the shift leaves 24 bits, so the colour
        // cannot disturb the opaque alpha byte. For i = 1 the product 0x9E3779B1 gives the pixel
        // 0xFF9E3779. Neighbouring pixels differ widely, so the picture has no flat areas.
        for (int i = 0; i < kWidth * kHeight; ++i) out[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        return out;
    }();
    return picture;
}

// ---------------------------------------------------------------- our device
struct Vertex {
    // The field order is fixed by the FVF that Device sets: position with rhw, then diffuse, then
    // one texture coordinate pair, 28 bytes in all. sizeof(Vertex) is passed as the stride, so an
    // added or moved field needs a matching FVF.
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};

// Holds a window, the render module, the Direct3D objects and the textures for one benchmark run.
// Each benchmark of this device makes its own, so render states set by one do not reach the next.
// The raw pointers are released in the destructor, so an instance must not be copied.
class Device {
public:
    // Each step needs the one before: the window class for the window, the module for the creation
    // function, that function's object for the device. The render states come last and are common
    // to the benchmarks; blending and filters are left to them.
    explicit Device(uint32_t interval = D3DPRESENT_INTERVAL_IMMEDIATE, D3DFORMAT format = D3DFMT_X8R8G8B8) {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "zblib render bench";
        RegisterClassExA(&windowClass);
        // A popup window has no frame, so the 640 x 480 size is also the size of its client area.
        window = CreateWindowExA(0, "zblib render bench", "bench", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight,
                                 nullptr, nullptr, nullptr, nullptr);
        module = LoadRenderModule("d3d9.dll");
        auto create = reinterpret_cast<Direct3DCreate9Function>(GetRenderModuleProc(module, "Direct3DCreate9"));
        direct3D = create(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS parameters = WindowedPresentParameters(window, kWidth, kHeight, format, interval);
        direct3D->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device);
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_LIGHTING, 0);
        // With flat shading a triangle takes its diffuse colour from its first vertex. AppendQuad
        // relies on this, since it writes white into just the two vertices that lead a triangle.
        device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        // The colour is the texel itself, not multiplied by the diffuse colour.
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        // Clamping keeps a linear filter at u or v of 0 or 1 from mixing in texels of the opposite
        // edge.
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    }
    ~Device() {
        // Teardown runs against creation order. The textures go before their device, and the
        // objects before the module that holds their code. The window goes before its class, which
        // cannot be unregistered while a window uses it; the next Device registers the same name
        // again.
        for (IDirect3DTexture9* texture : textures) texture->Release();
        device->Release();
        direct3D->Release();
        FreeRenderModule(module);
        DestroyWindow(window);
        UnregisterClassA("zblib render bench", nullptr);
    }

    // A texture whose first `rows` rows are copied from texels.
    IDirect3DTexture9* Texture(uint32_t width, uint32_t height, const uint32_t* texels, int stride, uint32_t rows) {
        // The stride counts texels, not bytes, so a tile can be cut out of a wider picture. Rows
        // past the given count are not written, and the caller must choose v coordinates that stay
        // clear of them. The Device keeps the reference; callers do not release the result.
        IDirect3DTexture9* texture = nullptr;
        device->CreateTexture(width, height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr);
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // Copied row by row because the locked pitch can be larger than width * 4.
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                        texels + static_cast<size_t>(y) * stride, width * 4);
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }

    // Six vertices as BlitGraph writes them.
    static void AppendQuad(std::vector<Vertex>& out, float x, float y, float width, float height, float u1, float v1) {
        // Direct3D 9 puts pixel centres at whole coordinates, so the quad moves by half a pixel to
        // line texels up with pixels. For x = 10 and width 32 the edges are 9.5 and 41.5, which
        // cover pixels 10 to 41 exactly.
        float l = x - 0.5f, t = y - 0.5f, r = l + width, b = t + height;
        Vertex tl = {l, t, 0.2f, 1, 0xFFFFFFFF, 0, 0}, tr = {r, t, 0.2f, 1, 0, u1, 0};
        Vertex bl = {l, b, 0.2f, 1, 0, 0, v1}, br = {r, b, 0.2f, 1, 0xFFFFFFFF, u1, v1};
        // Two triangles share the diagonal from tr to bl. They start with tl and br, the two white
        // vertices, which is what flat shading needs; reordering them would pick up a diffuse
        // colour of 0.
        out.insert(out.end(), {tl, tr, bl, br, bl, tr});
    }

    HWND window = nullptr;
    RenderModule* module = nullptr;
    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    // References created by Texture, released in the destructor ahead of the device.
    std::vector<IDirect3DTexture9*> textures;
};

void BM_Sprite32Blend(benchmark::State& state) {
    // Textures and states are set up outside the timed loop, but the vertices are rebuilt inside
    // it, so the figure includes writing them. The benchmarks that go through DrawBatches time the
    // drawing of ready vertices instead.
    Device d;
    IDirect3DTexture9* texture = d.Texture(kSprite, kSprite, SpriteTexels().data(), kSprite, kSprite);
    d.device->SetTexture(0, texture);
    d.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    std::vector<Vertex> batch;
    // Room for a full batch up front; clear() keeps the capacity, so the timed loop does not
    // allocate for it.
    batch.reserve(kBatchQuads * 6);
    for (auto _ : state) {
        d.device->BeginScene();
        int drawn = 0;
        for (const Position& p : SpritePositions()) {
            Device::AppendQuad(batch, static_cast<float>(p.x), static_cast<float>(p.y), kSprite, kSprite, 1, 1);
            // Draws when a batch is full, after sprites 390 and 780. DrawPrimitiveUP is done with
            // the caller's vertices when it returns, so the vector can be refilled at once.
            if (++drawn % kBatchQuads == 0) {
                d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                          sizeof(Vertex));
                batch.clear();
            }
        }
        // The last 220 sprites do not fill a batch and are drawn here; the test avoids an empty
        // draw if the count ever divides evenly.
        if (!batch.empty())
            d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(batch.size() / 3), batch.data(),
                                      sizeof(Vertex));
        batch.clear();
        d.device->EndScene();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprite32Blend)->Unit(benchmark::kMicrosecond);

// The alpha-blended sprite states with a filter, and batches of kBatchQuads quads drawn per iteration.
void SetBlendedSpriteStates(Device& d, uint32_t filter) {
    // The texture belongs to the Device, so the caller has nothing to free. The settings stay in
    // force until the Device goes, so one call before the timed loop is enough.
    IDirect3DTexture9* texture = d.Texture(kSprite, kSprite, SpriteTexels().data(), kSprite, kSprite);
    d.device->SetTexture(0, texture);
    d.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Both filters are set, so the choice holds whether the sprite is enlarged or drawn near its
    // own size.
    d.device->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    d.device->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    d.device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    d.device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

void DrawBatches(Device& d, benchmark::State& state, const std::vector<Vertex>& quads) {
    // The vertices are built by the caller, so their cost is not timed. They must form whole quads
    // of six, and kSprites of them, because the item count below assumes it.
    for (auto _ : state) {
        d.device->BeginScene();
        for (size_t first = 0; first < quads.size(); first += kBatchQuads * 6) {
            // The last batch takes what is left: 6,000 vertices start batches at 0, 2,340 and
            // 4,680, and the third has 1,320 vertices, or 440 triangles.
            size_t count = std::min<size_t>(kBatchQuads * 6, quads.size() - first);
            d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<uint32_t>(count / 3), quads.data() + first,
                                      sizeof(Vertex));
        }
        d.device->EndScene();
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// The same sprites turned by 30 degrees.
void BM_Sprite32BlendRotated(benchmark::State& state) {
    Device d;
    SetBlendedSpriteStates(d, static_cast<uint32_t>(state.range(0)));
    // Rotation at the sprite's own size, without the 1.5 scale of BM_Quad32Rotated. The first
    // corner, (-16, -16), lands at about (-5.9, -21.9) from the centre. Corners thus leave the
    // 32-pixel box, and a sprite close to the target's edge can be partly clipped.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    std::vector<Vertex> batch;
    for (const Position& p : SpritePositions()) {
        float cx = p.x + 16.0f, cy = p.y + 16.0f;
        auto corner = [&](float x, float y, float u, float v) {
            return Vertex{cx + x * c - y * s, cy + x * s + y * c, 0.2f, 1, 0xFFFFFFFF, u, v};
        };
        Vertex tl = corner(-16, -16, 0, 0), tr = corner(16, -16, 1, 0), bl = corner(-16, 16, 0, 1),
               br = corner(16, 16, 1, 1);
        batch.insert(batch.end(), {tl, tr, bl, br, bl, tr});
    }
    DrawBatches(d, state, batch);
}
BENCHMARK(BM_Sprite32BlendRotated)->Arg(D3DTEXF_POINT)->Arg(D3DTEXF_LINEAR)->Unit(benchmark::kMicrosecond);

// Arguments: the target format and the filter.
void BM_Quad32Rotated(benchmark::State& state) {
    Device d;
    // Back buffers are display formats: an A8R8G8B8 target is a render target of its own.
    IDirect3DSurface9* target = nullptr;
    // The Device's constructor cleared just the back buffer, so a separate target gets the same
    // background here before it is drawn on. For X8R8G8B8 the pointer stays null and the back
    // buffer is used.
    if (state.range(0) != D3DFMT_X8R8G8B8) {
        d.device->CreateRenderTarget(kWidth, kHeight, static_cast<D3DFORMAT>(state.range(0)), D3DMULTISAMPLE_NONE, 0, 0,
                                     &target, nullptr);
        d.device->SetRenderTarget(0, target);
        d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.0f, 0);
    }
    SetBlendedSpriteStates(d, static_cast<uint32_t>(state.range(1)));
    // The scale is folded into the sine and cosine, so the corners can be given in texels: c =
    // 1.299 and s = 0.75.
    const double c = std::cos(kAngle) * kScale, s = std::sin(kAngle) * kScale;
    std::vector<Vertex> quads;
    for (const Position& p : RotatedPositions()) {
        // Corners of the texture square (texel units about its centre) on the screen; pixel centres sit
        // half a pixel inside the continuous box, as the library's drawing offsets them.
        double cx = p.x + kRotatedBox / 2.0 - 0.5, cy = p.y + kRotatedBox / 2.0 - 0.5;
        // The corner (-16, -16) lands at (-8.8, -32.8) from the centre. With the centre 33.5
        // pixels into the box, its top is at 0.7, so the quad stays inside. All four vertices are
        // white, which makes their order irrelevant to flat shading.
        auto corner = [&](double x, double y, float u, float v) {
            return Vertex{static_cast<float>(cx + x * c - y * s),
                          static_cast<float>(cy + x * s + y * c),
                          0.2f,
                          1,
                          0xFFFFFFFF,
                          u,
                          v};
        };
        Vertex tl = corner(-16, -16, 0, 0), tr = corner(16, -16, 1, 0), bl = corner(-16, 16, 0, 1),
               br = corner(16, 16, 1, 1);
        quads.insert(quads.end(), {tl, tr, bl, br, bl, tr});
    }
    DrawBatches(d, state, quads);
    // Must happen before d is destroyed at the end of the function, since the surface belongs to
    // that device.
    if (target) target->Release();
}
BENCHMARK(BM_Quad32Rotated)
    ->Args({D3DFMT_X8R8G8B8, D3DTEXF_LINEAR})
    ->Args({D3DFMT_A8R8G8B8, D3DTEXF_LINEAR})
    ->Args({D3DFMT_X8R8G8B8, D3DTEXF_POINT})
    ->Unit(benchmark::kMicrosecond);

// Argument: the filter.
void BM_Stretch32x2(benchmark::State& state) {
    Device d;
    SetBlendedSpriteStates(d, static_cast<uint32_t>(state.range(0)));
    // The 64-pixel quad spans the full 0..1 texture range, so a texel covers 2 x 2 pixels.
    std::vector<Vertex> quads;
    for (const Position& p : StretchedPositions())
        Device::AppendQuad(quads, static_cast<float>(p.x), static_cast<float>(p.y), kStretched, kStretched, 1, 1);
    DrawBatches(d, state, quads);
}
BENCHMARK(BM_Stretch32x2)->Arg(D3DTEXF_POINT)->Arg(D3DTEXF_LINEAR)->Unit(benchmark::kMicrosecond);

void BM_FullScreenCopy(benchmark::State& state) {
    Device d;
    // BlitGraph's tiles of a 640 x 480 picture: 512 x 512 and 128 x 512.
    IDirect3DTexture9* left = d.Texture(512, 512, ScreenPicture().data(), kWidth, kHeight);
    // Starts at column 512 of the same picture and steps by the full 640-texel row, so it holds
    // columns 512 to 639.
    IDirect3DTexture9* right = d.Texture(128, 512, ScreenPicture().data() + 512, kWidth, kHeight);
    d.device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Alpha comes from the diffuse colour rather than the texture. Blending is left at its
    // default, off, so this is a plain opaque copy.
    d.device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    std::vector<Vertex> leftQuad, rightQuad;
    // 480 / 512 = 0.9375 ends the quad at the last row Texture filled; the 32 rows below it hold
    // no picture.
    Device::AppendQuad(leftQuad, 0, 0, 512, 480, 1, 480.0f / 512);
    Device::AppendQuad(rightQuad, 512, 0, 128, 480, 1, 480.0f / 512);
    for (auto _ : state) {
        d.device->BeginScene();
        // The tiles are separate textures, so an iteration needs two texture changes and two draws
        // of two triangles.
        d.device->SetTexture(0, left);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, leftQuad.data(), sizeof(Vertex));
        d.device->SetTexture(0, right);
        d.device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, rightQuad.data(), sizeof(Vertex));
        d.device->EndScene();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullScreenCopy)->Unit(benchmark::kMicrosecond);

void BM_Clear640x480(benchmark::State& state) {
    Device d;
    uint32_t colour = 0;
    // The colour changes with each clear, so no clear repeats the one before. The OR keeps alpha
    // at 255 whatever the counter holds.
    for (auto _ : state) d.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u | ++colour, 1.0f, 0);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Clear640x480)->Unit(benchmark::kMicrosecond);

void BM_Present640x480(benchmark::State& state) {
    Device d(D3DPRESENT_INTERVAL_IMMEDIATE, static_cast<D3DFORMAT>(state.range(0)));
    // Nothing is drawn between calls, so the time is that of presenting alone, and the immediate
    // interval asks for no wait on the display's refresh.
    for (auto _ : state) d.device->Present(nullptr, nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Present640x480)->Arg(D3DFMT_X8R8G8B8)->Arg(D3DFMT_R5G6B5)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- SDL2's software renderer
struct SdlTarget {
    // No SDL subsystem is started: a software renderer draws into a memory surface and needs no
    // window. The background is the colour Device clears to, so blending starts from the same
    // pixels.
    SdlTarget() {
        SDL_Init(0);
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_XRGB8888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawColor(renderer, 0x20, 0x30, 0x40, 0xFF);
        SDL_RenderClear(renderer);
    }
    ~SdlTarget() {
        // The renderer draws into the surface, so it has to go first.
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SDL_Texture* Texture(int width, int height, const uint32_t* texels, int stride, SDL_BlendMode mode) {
        SDL_Texture* texture =
            SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width, height);
        // SDL takes the pitch in bytes, while the stride argument counts texels. Unlike
        // Device::Texture, the result belongs to the caller, who destroys it before the target
        // goes.
        SDL_UpdateTexture(texture, nullptr, texels, stride * 4);
        SDL_SetTextureBlendMode(texture, mode);
        return texture;
    }
    SDL_Surface* surface;
    SDL_Renderer* renderer;
};

void BM_Sprite32Blend_SDL2(benchmark::State& state) {
    SdlTarget target;
    SDL_Texture* texture = target.Texture(kSprite, kSprite, SpriteTexels().data(), kSprite, SDL_BLENDMODE_BLEND);
    for (auto _ : state) {
        for (const Position& p : SpritePositions()) {
            SDL_Rect to = {p.x, p.y, kSprite, kSprite};
            SDL_RenderCopy(target.renderer, texture, nullptr, &to);
        }
        // SDL can queue render commands; the flush makes the drawing happen inside the iteration
        // being timed.
        SDL_RenderFlush(target.renderer);
    }
    SDL_DestroyTexture(texture);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprite32Blend_SDL2)->Unit(benchmark::kMicrosecond);

void BM_FullScreenCopy_SDL2(benchmark::State& state) {
    SdlTarget target;
    SDL_Texture* texture = target.Texture(kWidth, kHeight, ScreenPicture().data(), kWidth, SDL_BLENDMODE_NONE);
    for (auto _ : state) {
        // Null rectangles mean the whole texture and the whole target, which are the same size, so
        // nothing is scaled. The texture's blend mode is none, so pixels are replaced.
        SDL_RenderCopy(target.renderer, texture, nullptr, nullptr);
        SDL_RenderFlush(target.renderer);
    }
    SDL_DestroyTexture(texture);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullScreenCopy_SDL2)->Unit(benchmark::kMicrosecond);

void BM_Clear640x480_SDL2(benchmark::State& state) {
    SdlTarget target;
    // Eight bits wrap from 255 to 0, which still changes the colour from one clear to the next.
    uint8_t colour = 0;
    for (auto _ : state) {
        SDL_SetRenderDrawColor(target.renderer, ++colour, 0, 0, 0xFF);
        SDL_RenderClear(target.renderer);
        SDL_RenderFlush(target.renderer);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Clear640x480_SDL2)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- pixman
struct PixmanTarget {
    // The image draws straight into the vector's memory, so the vector must not be resized while
    // the image exists. The stride is in bytes.
    explicit PixmanTarget(pixman_format_code_t format = PIXMAN_x8r8g8b8) : pixels(kWidth * kHeight, 0xFF203040) {
        image = pixman_image_create_bits(format, kWidth, kHeight, pixels.data(), kWidth * 4);
    }
    // The image is dropped in the destructor's body, before the vector that backs it is freed.
    ~PixmanTarget() { pixman_image_unref(image); }
    std::vector<uint32_t> pixels;
    pixman_image_t* image;
};

void BM_Sprite32Blend_Pixman(benchmark::State& state) {
    PixmanTarget target;
    // pixman blends premultiplied colours: the same sprite, premultiplied once beforehand.
    std::vector<uint32_t> premultiplied(SpriteTexels());
    // Works on a copy, because the shared texels must keep straight alpha for the other libraries.
    // Adding 127 before the division rounds to nearest: a colour of 200 at alpha 128 gives 25,727
    // / 255 = 100.
    for (uint32_t& t : premultiplied) {
        uint32_t a = t >> 24;
        auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
        t = a << 24 | scale(t >> 16 & 255) << 16 | scale(t >> 8 & 255) << 8 | scale(t & 255);
    }
    pixman_image_t* sprite =
        pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, premultiplied.data(), kSprite * 4);
    for (auto _ : state) {
        for (const Position& p : SpritePositions())
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, target.image, 0, 0, 0, 0, p.x, p.y, kSprite,
                                     kSprite);
        // Keeps the compiler from treating the drawn pixels as an unused result.
        benchmark::DoNotOptimize(target.pixels.data());
    }
    pixman_image_unref(sprite);
    state.SetItemsProcessed(state.iterations() * kSprites);
}
BENCHMARK(BM_Sprite32Blend_Pixman)->Unit(benchmark::kMicrosecond);

// The sprite premultiplied, as pixman blends, in an image of its own; transparent outside (no repeat).
struct PixmanSprite {
    // The image refers to the texels without copying them, so they are premultiplied in place
    // first and live as long as the image. Transform and filter are left to the benchmark that
    // uses the sprite.
    PixmanSprite() : texels(SpriteTexels()) {
        for (uint32_t& t : texels) {
            uint32_t a = t >> 24;
            auto scale = [a](uint32_t c) { return (c * a + 127) / 255; };
            t = a << 24 | scale(t >> 16 & 255) << 16 | scale(t >> 8 & 255) << 8 | scale(t & 255);
        }
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSprite, kSprite, texels.data(), kSprite * 4);
    }
    ~PixmanSprite() { pixman_image_unref(image); }
    std::vector<uint32_t> texels;
    pixman_image_t* image;
};

// Every quad through its own transformed composite over its box; the transform maps a destination pixel
// centre, relative to the box, to the sprite.
void CompositeTransformed(benchmark::State& state, PixmanTarget& target, pixman_image_t* sprite,
                          const std::vector<Position>& boxes, int box) {
    // The source offset is 0, so the transform sees coordinates relative to each box and one
    // transform serves all of them. Box pixels that map outside the sprite read as transparent,
    // and OVER leaves the target unchanged there. The list must hold kSprites boxes for the item
    // count to be right.
    for (auto _ : state) {
        for (const Position& p : boxes)
            pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, target.image, 0, 0, 0, 0, p.x, p.y, box, box);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
}

// Argument: the target format.
void BM_Quad32Rotated_Pixman(benchmark::State& state) {
    PixmanTarget target(static_cast<pixman_format_code_t>(state.range(0)));
    PixmanSprite sprite;
    // Box position (x, y) to sprite texel: 16 + R(-30 degrees) (x - centre) / 1.5.
    const double c = std::cos(kAngle) / kScale, s = std::sin(kAngle) / kScale, centre = kRotatedBox / 2.0;
    pixman_transform_t transform;
    // The identity supplies the bottom row 0, 0, 1, so filling in the upper two rows leaves an
    // affine transform.
    pixman_transform_init_identity(&transform);
    transform.matrix[0][0] = pixman_double_to_fixed(c);
    transform.matrix[0][1] = pixman_double_to_fixed(s);
    // The offsets send the box centre to the sprite centre. Here x is 16 - 19.6 - 11.3 = -15.0 and
    // y is 16 + 11.3 - 19.6 = 7.7, so the box point (34, 34) maps to (16, 16).
    transform.matrix[0][2] = pixman_double_to_fixed(16 - c * centre - s * centre);
    transform.matrix[1][0] = pixman_double_to_fixed(-s);
    transform.matrix[1][1] = pixman_double_to_fixed(c);
    transform.matrix[1][2] = pixman_double_to_fixed(16 + s * centre - c * centre);
    pixman_image_set_transform(sprite.image, &transform);
    pixman_image_set_filter(sprite.image, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    CompositeTransformed(state, target, sprite.image, RotatedPositions(), kRotatedBox);
}
BENCHMARK(BM_Quad32Rotated_Pixman)->Arg(PIXMAN_x8r8g8b8)->Arg(PIXMAN_a8r8g8b8)->Unit(benchmark::kMicrosecond);

// Argument: the filter.
void BM_Stretch32x2_Pixman(benchmark::State& state) {
    PixmanTarget target;
    PixmanSprite sprite;
    pixman_transform_t transform;
    // The factor 0.5 enlarges, since it maps target to sprite: the pixel centres 0.5 and 1.5 go to
    // 0.25 and 0.75, both in texel 0, so 64 pixels cover 32 texels.
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(sprite.image, &transform);
    pixman_image_set_filter(sprite.image, static_cast<pixman_filter_t>(state.range(0)), nullptr, 0);
    CompositeTransformed(state, target, sprite.image, StretchedPositions(), kStretched);
}
BENCHMARK(BM_Stretch32x2_Pixman)
    ->Arg(PIXMAN_FILTER_NEAREST)
    ->Arg(PIXMAN_FILTER_BILINEAR)
    ->Unit(benchmark::kMicrosecond);

void BM_FullScreenCopy_Pixman(benchmark::State& state) {
    PixmanTarget target;
    // A private copy, because pixman takes a pointer to writable pixels and the shared picture is
    // const.
    std::vector<uint32_t> picture(ScreenPicture());
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, picture.data(), kWidth * 4);
    for (auto _ : state) {
        // Source and target have the same format and SRC ignores the old pixels, so there is
        // nothing to convert or blend.
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target.image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    pixman_image_unref(source);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullScreenCopy_Pixman)->Unit(benchmark::kMicrosecond);

void BM_Clear640x480_Pixman(benchmark::State& state) {
    PixmanTarget target;
    uint32_t colour = 0;
    for (auto _ : state) {
        // pixman_fill counts its stride in 32-bit words, so kWidth is right here, whereas creating
        // an image takes kWidth * 4 bytes. The 32 is the bits per pixel.
        pixman_fill(target.pixels.data(), kWidth, 32, 0, 0, kWidth, kHeight, 0xFF000000u | ++colour);
        benchmark::DoNotOptimize(target.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_Clear640x480_Pixman)->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- the memcpy reference
void BM_FullScreenCopy_Memcpy(benchmark::State& state) {
    // One call moves 1,228,800 bytes with no row, format or state handling, a measure for the
    // other full-screen copies. The target is allocated before the timed loop.
    std::vector<uint32_t> target(kWidth * kHeight);
    const std::vector<uint32_t>& picture = ScreenPicture();
    for (auto _ : state) {
        std::memcpy(target.data(), picture.data(), kWidth * kHeight * 4);
        benchmark::DoNotOptimize(target.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}
BENCHMARK(BM_FullScreenCopy_Memcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace zb
