// Draw targets, the clear, the flip, the front screen's refresh and copying
// the target into a graph.
#include "graphics/draw_target.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hooks.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "graphics/blend_graph.h"
#include "graphics/draw_batch.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "image/memimg.h"
#include "platform/os/os.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

// Decides which surface drawing lands in and moves finished frames to the window.
// SetDrawTargetDirectly resolves a target number to a graph or a screen, switches the device or
// the software image over, and records the target, its origin and its size in g_drawTarget, which
// the clear and GetDrawScreenGraph then read. PresentScreen draws the log text if there is any,
// then flips through the swap chain or copies the screen image, depending on the device mode.
// While the front screen is the target, a timer keeps calling RefreshFrontScreen, which ends in
// PresentScreen as well. Paths that copy or present on the device first end the open scene.
DrawTargetState g_drawTarget = {-4, 0, 0, nullptr, 0, 0};

namespace {
// All four numbers share one surface through TargetSurface. Any other value is a target only if
// LookUpGraph finds a graph for it.
bool IsScreenTarget(int target) { return target == -2 || target == -3 || target == -4 || target == -5; }

// The surface of the current target: the texture a graph lies in, else the sub back buffer, else the back buffer.
IDirect3DSurface9* TargetSurface(int target) {
    // Null comes back for a graph held in system memory or spread over several textures.
    // SetRenderTargetSurface refuses null, and ClearDrawTarget skips its fill.
    if (GraphRecord* graph = LookUpGraph(target)) {
        if (graph->set && graph->set->descriptor.texture && graph->pieceCount == 1)
            return graph->pieces[0].tile->surface;
        return nullptr;
    }
    // Once RefreshFrontScreen has made the sub back buffer, every screen target resolves to it,
    // and the real back buffer is written only at the flip.
    return g_graphics.subBackBuffer ? g_graphics.subBackBuffer : g_graphics.backBuffer;
}

// The target's own rectangle in its surface (a derived graph covers only part of its texture).
RECT TargetRectangle() {
    return RECT{g_drawTarget.originX, g_drawTarget.originY, g_drawTarget.originX + g_drawTarget.width,
                g_drawTarget.originY + g_drawTarget.height};
}

void FrontScreenTimer(HWND window, uint32_t, uintptr_t id, uint32_t) {
    // The timer is one-shot: it is stopped before the refresh and armed again afterwards, so a
    // slow present cannot pile up ticks. When the target is no longer the front screen, it returns
    // before re-arming and the refresh ends by itself.
    KillTimer(window, id);
    if (!g_graphics.initialised || g_drawTarget.target != -4) return;
    RefreshFrontScreen();
    SetTimer(window, FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_REFRESH_MS, FrontScreenTimer);
}

// 320 x 240 shown on a 640 x 480 screen, doubled at the flip.
bool Emulating320x240() {
    return (g_graphics.emulated320x240 || g_graphics.shownAs320x240) && g_graphics.screenWidth == 640 &&
           g_graphics.screenHeight == 480;
}

// The destination of the frame in the client area: the screen size times the window's scales.
RECT PresentDestination() {
    double scaleX = 1.0, scaleY = 1.0;
    GetWindowScale(&scaleX, &scaleY);
    int width = Emulating320x240() ? 640 : g_graphics.screenWidth;
    int height = Emulating320x240() ? 480 : g_graphics.screenHeight;
    // A 640 x 480 screen with both window scales at 1.5 gives 0, 0, 960, 720. The cast cuts off
    // fractions.
    return RECT{0, 0, static_cast<int32_t>(width * scaleX), static_cast<int32_t>(height * scaleY)};
}

// Software flip: the screen image into the window (X8R8G8B8 rows; a 16-bit screen is converted).
int PresentSoftwareScreen() {
    MEMIMG& screen = g_graphics.screenImage;
    if (!IsMemImgValid(&screen)) return 0;
    // Waits for the start of the vertical blank to avoid tearing, but goes straight on if the
    // blank is already running, since waiting then would cost a whole further frame.
    if (!g_graphics.noVerticalSyncWait && g_graphics.directDraw) {
        OsSleep(0);
        int32_t inBlank = 0;
        g_graphics.directDraw->GetVerticalBlankStatus(&inBlank);
        if (!inBlank) g_graphics.directDraw->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
    }
    HWND window = MainWindowHandle();
    const uint8_t* pixels = screen.pixels;
    int pitch = screen.base->pitch;
    uint8_t* converted = nullptr;
    // Only 4-byte pixels go to the window as they are. Other depths are converted into a temporary
    // buffer with tightly packed rows, so a 640-pixel row takes 2560 bytes, and pitch must change
    // along with the pixel pointer.
    if (MemImgPixelBytes(screen.base) != 4) {
        PixelLayout xrgb;
        MakeXRGB8PixelLayout(&xrgb);
        pitch = screen.width * 4;
        converted = static_cast<uint8_t*>(
            AllocMemory(static_cast<size_t>(pitch) * static_cast<size_t>(screen.height), __FILE__, __LINE__));
        if (!converted) return -1;
        ImageRect all{0, 0, screen.width, screen.height};
        ConvertPixels(converted, pitch, &xrgb, screen.pixels, screen.base->pitch, screen.base->colorData, nullptr, 0,
                      nullptr, 0, 0, &all, 0, 0, 0, 0, 0, 0, 0, 0);
        pixels = converted;
    }
    RECT source{0, 0, screen.width, screen.height};
    // With the emulation on, only the top left quarter of the 640 x 480 image holds the picture.
    if (Emulating320x240()) source = RECT{0, 0, 320, 240};
    RECT destination = PresentDestination();
    int result = PresentPixelsToWindow(window, pixels, screen.width, screen.height, pitch, &source,
                                       IsWindowMode() ? &destination : nullptr);
    // Freed only after the window copy, which still reads from it.
    if (converted) FreeMemory(converted);
    return result == 0 ? 0 : -1;
}

int PresentDeviceScreen() {
    EndSceneIfBegun();
    if (!g_graphics.swapChain) return -1;
    // The picture is drawn in the sub back buffer, but the swap chain presents the back buffer, so
    // it is copied across first. The sub back buffer keeps its content for the next refresh.
    if (g_graphics.subBackBuffer &&
        g_graphics.device->StretchRect(g_graphics.subBackBuffer, nullptr, g_graphics.backBuffer, nullptr,
                                       D3DTEXF_NONE) != D3D_OK)
        return -1;
    HRESULT result;
    // Source and destination rectangles are allowed because the device is created with
    // D3DSWAPEFFECT_COPY; Direct3D 9 rejects them with other swap effects. Here they scale the
    // frame to the window or double the 320 x 240 picture.
    if (IsWindowMode() || Emulating320x240()) {
        RECT source{0, 0, g_graphics.screenWidth, g_graphics.screenHeight};
        if (Emulating320x240()) source = RECT{0, 0, 320, 240};
        RECT destination = PresentDestination();
        result = g_graphics.swapChain->Present(&source, &destination, MainWindowHandle(), nullptr, 0);
    } else {
        result = g_graphics.swapChain->Present(nullptr, nullptr, MainWindowHandle(), nullptr, 0);
    }
    if (result == D3D_OK) return 0;
    // A lost device is rebuilt here, so the next frame draws again (graphs with files come back).
    if (g_graphics.device->TestCooperativeLevel() != D3D_OK) RestoreDrawingDevice();
    return -1;
}

void DrawOnScreenLog() {
    // The text must ignore the caller's clip area, blend mode and tint, so these are read first,
    // replaced by neutral values over the whole screen, and put back afterwards. A new setting
    // that affects the text needs the same treatment.
    SavedDrawArea area = SaveDrawArea();
    int mode = 0, parameter = 0;
    GetBlendMode(&mode, &parameter);
    int red = g_draw.brightRed, green = g_draw.brightGreen, blue = g_draw.brightBlue;
    SetClipArea(0, 0, g_graphics.screenWidth, g_graphics.screenHeight);
    SelectBlendMode(0, 0);
    SetDrawTint(255, 255, 255);
    g_hooks.fonts->drawOnScreenLog();
    SelectBlendMode(mode, parameter);
    SetDrawTint(red, green, blue);
    RestoreDrawArea(area);
    ApplyDrawAreaToDevice();
}

// The 3D camera of a target: one unit is one pixel at depth 0, the eye on the target's centre at the
// distance that a 60-degree field of view needs to see the whole height.
void ResetCameraForTarget(int width, int height) {
    IDirect3DDevice9* device = g_graphics.device;
    if (!device || width <= 0 || height <= 0) return;
    const float fov = 1.0471976f;
    // Half the height divided by tan(30 degrees), which is half the height times the square root
    // of 3. A height of 480 gives 240 x 1.732, about 415.7.
    float distance = height / 2.0f * std::sqrt(3.0f);
    D3DMATRIX view{};
    view.m[0][0] = view.m[1][1] = view.m[2][2] = view.m[3][3] = 1.0f;
    // Moves the target's centre onto the view axis and pushes depth 0 away from the eye by the
    // distance.
    view.m[3][0] = -width / 2.0f;
    view.m[3][1] = -height / 2.0f;
    view.m[3][2] = distance;
    float nearPlane = 0.1f * distance, farPlane = distance + 20000.0f;
    // For 640 x 480, yScale is about 1.732 and xScale about 1.299. A point 240 above the centre at
    // depth 0 then maps to 240 x 1.732 / 415.7 = 1, the top edge, and one 320 to the side maps to
    // 1 as well.
    float yScale = 1.0f / std::tan(fov / 2.0f), xScale = yScale * height / width;
    D3DMATRIX projection{};
    projection.m[0][0] = xScale;
    projection.m[1][1] = yScale;
    projection.m[2][2] = farPlane / (farPlane - nearPlane);
    projection.m[2][3] = 1.0f;
    projection.m[3][2] = -nearPlane * farPlane / (farPlane - nearPlane);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
}

}  // namespace

int GetDrawTargetHook() { return g_drawTarget.target; }
int IsGraphRestoreCallbackRegisteredHook() { return 1; }
void ReapplyDrawAreaHook() {
    if (!g_graphics.initialised) return;
    const ImageRect a = g_draw.drawArea;
    SetClipArea(a.left, a.top, a.right, a.bottom);
}

// ---------------------------------------------------------------- targets
int SetRenderTargetSurface(IDirect3DSurface9* surface, int force) {
    IDirect3DDevice9* device = g_graphics.device;
    if (!device || !surface) return -1;
    if (surface == g_drawTarget.renderTarget && !force) return 0;
    // Vertices still waiting in the batch were meant for the old target, so they must be drawn
    // before the switch.
    FlushVertexBatch();
    if (device->SetRenderTarget(0, surface) != D3D_OK) return -1;
    // Recorded only once the device has accepted it, because the early return above trusts this
    // pointer.
    g_drawTarget.renderTarget = surface;
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    // Covers the whole surface, which for a derived graph is larger than the target.
    // SetDrawTargetDirectly narrows the drawing with SetClipArea afterwards.
    SetDeviceViewport(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height));
    return 0;
}

int SetDrawTargetDirectly(int target) {
    GraphRecord* graph = LookUpGraph(target);
    if (!graph && !IsScreenTarget(target)) return -1;
    if (graph && !graph->set->descriptor.drawable) return -1;
    // Drawing reaches one texture: a graph that spans several (wider or taller than the largest texture,
    // or cut into squares) cannot be drawn into as a whole.
    if (graph && graph->set->descriptor.texture && graph->pieceCount != 1)
        return WriteLogFormat(
            "描画可能グラフィック( %d x %d )が一枚のテクスチャ( 最大 %d x %d )に収まらないため描画先にできません\n",
            graph->width, graph->height, g_graphics.maxTextureSize, g_graphics.maxTextureSize);
    if (g_graphics.deviceMode == DrawingMode::Software) {
        // The software target is a pointer into the graph's own record, not a copy, so the record
        // must stay in place while it is the target.
        g_graphics.softwareTarget = graph ? &graph->view : &g_graphics.screenImage;
    } else if (g_graphics.device) {
        EndSceneIfBegun();
        // Direct3D 9 does not allow a texture to be sampled while it is the render target, so
        // bound textures are let go before the surface changes.
        DropCurrentTextures();
        IDirect3DSurface9* surface = TargetSurface(target);
        if (SetRenderTargetSurface(surface, 0) != 0) return -1;
    }
    // Set only after the surface switch has worked, so a failure above leaves the earlier target
    // number, origin and size in force.
    g_drawTarget.target = target;
    if (graph) zb::NoteGraphPixelsChanged(graph->set);  // drawn into from now on
    bool inTexture = graph && graph->set->descriptor.texture;
    // A derived graph whose piece starts at (64, 32) in its texture gets that as its origin, and
    // its pixel (0, 0) is drawn there. Screens and graphs in system memory start at (0, 0).
    g_drawTarget.originX = inTexture ? graph->pieces[0].tileX : 0;
    g_drawTarget.originY = inTexture ? graph->pieces[0].tileY : 0;
    if (target == -4 && MainWindowHandle())
        SetTimer(MainWindowHandle(), FRONT_SCREEN_TIMER_ID, FRONT_SCREEN_REFRESH_MS, FrontScreenTimer);
    // All screen targets are asked for under -2, as they share one size.
    int width = 0, height = 0;
    QueryGraphSize(graph ? target : -2, &width, &height);
    bool resized = width != g_drawTarget.width || height != g_drawTarget.height;
    g_drawTarget.width = width;
    g_drawTarget.height = height;
    // A new size makes the old clip area meaningless, so it becomes the whole target: going from
    // 640 x 480 to a 256 x 256 graph gives 0, 0, 256, 256. Between targets of equal size the
    // caller's area is kept.
    ImageRect area = resized ? ImageRect{0, 0, width, height} : g_draw.drawArea;
    SetClipArea(area.left, area.top, area.right, area.bottom);
    ResetCameraForTarget(width, height);
    return 0;
}

}  // namespace zb

using namespace zb;

int SelectDrawTarget(int target) {
    if (!g_graphics.initialised) return -1;
    WaitWhileInactive();
    return SetDrawTargetDirectly(target);
}

int GetDrawTarget() { return g_drawTarget.target; }

int ClearDrawTarget() {
    if (!g_graphics.initialised) return -1;
    uint32_t background = BackgroundColorXrgb();
    if (g_graphics.deviceMode == DrawingMode::Software) {
        MEMIMG* target = g_graphics.softwareTarget;
        if (!target || !IsMemImgValid(target)) return 0;
        // The background comes as 0xRRGGBB. Each 8-bit channel is cut out and packed in the
        // image's own layout, with alpha 255.
        FillMemImg(
            target, nullptr,
            PackColor(target->base->colorData, background >> 16 & 255, background >> 8 & 255, background & 255, 255));
        return 0;
    }
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    EndSceneIfBegun();
    IDirect3DSurface9* surface = TargetSurface(g_drawTarget.target);
    RECT whole = TargetRectangle();
    // A graph's rectangle of its texture; a screen's whole surface.
    if (surface) device->ColorFill(surface, LookUpGraph(g_drawTarget.target) ? &whole : nullptr, background);
    // Clear is limited to the viewport, so the viewport is opened to the whole target first.
    // Otherwise depths outside the current draw area would survive. The draw area is applied again
    // right after.
    if (g_graphics.depthStencil) {
        SetDeviceViewport(whole.left, whole.top, g_drawTarget.width, g_drawTarget.height);
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        ApplyDrawAreaToDevice();
    }
    return 0;
}

int PresentScreen() {
    if (!g_graphics.initialised || IsQuitSet()) return -1;
    if (g_graphics.deviceRebuildPending) {
        // The frame drawn without a device is lost either way; the next one draws again once this works.
        RestoreDrawingDevice();
        return -1;
    }
    // The text goes into the current target just before the flip, so it becomes part of the
    // picture itself.
    if (g_system.onScreenLog.hasText && g_hooks.fonts) DrawOnScreenLog();
    return g_graphics.deviceMode == DrawingMode::Direct3D ? PresentDeviceScreen() : PresentSoftwareScreen();
}

namespace zb {

int RefreshFrontScreen() {
    if (!g_graphics.initialised) return -1;
    // Needed only at full screen under Direct3D, and only once. Later refreshes find the sub back
    // buffer and go straight to the present.
    if (g_graphics.deviceMode == DrawingMode::Direct3D && !IsWindowMode() && !g_graphics.subBackBuffer &&
        g_graphics.device) {
        EndSceneIfBegun();
        IDirect3DSurface9* sub = nullptr;
        if (g_graphics.device->CreateRenderTarget(
                static_cast<uint32_t>(g_graphics.screenWidth), static_cast<uint32_t>(g_graphics.screenHeight),
                g_graphics.formats.display, D3DMULTISAMPLE_NONE, 0, 0, &sub, nullptr) != D3D_OK)
            return WriteLog("サブバックバッファの作成に失敗しました\n");
        g_graphics.subBackBuffer = sub;
        // Carries over what has been drawn so far, so the switch of surface does not lose the
        // picture.
        g_graphics.device->StretchRect(g_graphics.backBuffer, nullptr, sub, nullptr, D3DTEXF_NONE);
        // TargetSurface now answers with the new surface for screens, so the device must follow at
        // once. A graph target is left alone; the next change to a screen picks the sub back
        // buffer up.
        if (LookUpGraph(g_drawTarget.target) == nullptr) SetRenderTargetSurface(sub, 1);
    }
    return PresentScreen();
}

}  // namespace zb

// ---------------------------------------------------------------- copying the target into a graph
int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graphHandle) {
    GraphRecord* graph = LookUpGraph(graphHandle);
    if (!graph || !g_graphics.initialised) return -1;
    EndSceneIfBegun();
    int width = g_drawTarget.width, height = g_drawTarget.height;
    // The right and bottom edges are exclusive: on a 640 x 480 target, 0, 0, 640, 480 is accepted
    // and an empty rectangle is refused.
    if (x1 < 0 || x1 >= x2 || x2 > width || y1 < 0 || y1 >= y2 || y2 > height) return -1;
    // The copy never scales, so the graph must have exactly the rectangle's size.
    if (x2 - x1 != graph->width || y2 - y1 != graph->height) return -1;
    ImageRect rect{x1, y1, x2, y2};
    GraphImageSet* set = graph->set;
    zb::NoteGraphPixelsChanged(set);
    if (!set->descriptor.texture) {
        MEMIMG* source = g_graphics.softwareTarget;
        if (!source || !IsMemImgValid(source)) return -1;
        return CopyMemImg(&graph->view, source, &rect, 0, 0) < 0 ? -1 : 0;
    }
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    GraphRecord* targetGraph = LookUpGraph(g_drawTarget.target);
    IDirect3DSurface9* source = TargetSurface(g_drawTarget.target);
    D3DFORMAT sourceFormat =
        targetGraph ? g_graphics.formats.graph[targetGraph->set->format] : g_graphics.formats.display;
    // The rectangle is given in target coordinates. The origin turns it into surface coordinates,
    // which matters when the target is a derived graph.
    RECT sourceRect{x1 + g_drawTarget.originX, y1 + g_drawTarget.originY, x2 + g_drawTarget.originX,
                    y2 + g_drawTarget.originY};
    if (set->descriptor.drawable) {
        // A drawable graph has a surface the device can copy into directly, so the pixels never
        // pass through system memory.
        const GraphDrawPiece& piece = graph->pieces[0];
        RECT destination{piece.tileX, piece.tileY, piece.tileX + graph->width, piece.tileY + graph->height};
        return device->StretchRect(source, &sourceRect, piece.tile->surface, &destination, D3DTEXF_NONE) == D3D_OK ? 0
                                                                                                                   : -1;
    }
    // Other graphs are filled by the processor. The rectangle goes to a render target of its exact
    // size, then to a system memory surface, then piece by piece into the textures.
    // GetRenderTargetData demands the same size and format on both surfaces, hence the shared w, h
    // and sourceFormat.
    uint32_t w = static_cast<uint32_t>(graph->width), h = static_cast<uint32_t>(graph->height);
    IDirect3DSurface9* copy = nullptr;
    if (device->CreateRenderTarget(w, h, sourceFormat, D3DMULTISAMPLE_NONE, 0, 0, &copy, nullptr) != D3D_OK)
        return WriteLog("GetDrawScreenGraph 用描画可能サーフェスの作成に失敗しました\n");
    IDirect3DSurface9* system = nullptr;
    if (device->CreateOffscreenPlainSurface(w, h, sourceFormat, D3DPOOL_SYSTEMMEM, &system, nullptr) != D3D_OK) {
        copy->Release();
        return WriteLog("GetDrawScreenGraph 用システムメモリサーフェスの作成に失敗しました\n");
    }
    int result = -1;
    D3DLOCKED_RECT read;
    const PixelLayout* sourceLayout = PixelLayoutForFormat(static_cast<int>(sourceFormat));
    const PixelLayout* tileLayout = PixelLayoutForFormat(static_cast<int>(g_graphics.formats.graph[set->format]));
    if (sourceLayout && tileLayout && device->StretchRect(source, &sourceRect, copy, nullptr, D3DTEXF_NONE) == D3D_OK &&
        device->GetRenderTargetData(copy, system) == D3D_OK &&
        system->LockRect(&read, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        result = 0;
        for (int i = 0; i < graph->pieceCount; ++i) {
            const GraphDrawPiece& piece = graph->pieces[i];
            RECT tileRect{piece.tileX, piece.tileY, piece.tileX + piece.width, piece.tileY + piece.height};
            D3DLOCKED_RECT write;
            // A piece that cannot be locked makes the result -1, but the remaining pieces are
            // still filled.
            if (piece.tile->texture->LockRect(0, &write, &tileRect, 0) != D3D_OK) {
                result = -1;
                continue;
            }
            // Two positions of the same piece: part is its place in the graph and so in the copied
            // picture, while tileRect is its place in the texture. The lock already points at the
            // tile's corner, so the conversion writes from 0, 0.
            ImageRect part{piece.x, piece.y, piece.x + piece.width, piece.y + piece.height};
            ConvertPixels(write.pBits, write.Pitch, tileLayout, read.pBits, read.Pitch, sourceLayout, nullptr, 0,
                          nullptr, 0, 0, &part, 0, 1, set->transparentColor, DITHER_NONE, 0, 0, 0, 0);
            piece.tile->texture->UnlockRect(0);
        }
        system->UnlockRect();
    }
    system->Release();
    copy->Release();
    return result;
}

namespace zb {

void ScreenPictureHook(int* screenWidth, int* screenHeight, int* shownWidth, int* shownHeight) {
    // While emulating, callers see a 320 x 240 screen shown at 640 x 480. Otherwise both sizes are
    // the real screen size.
    bool doubled = Emulating320x240();
    *screenWidth = doubled ? 320 : g_graphics.screenWidth;
    *screenHeight = doubled ? 240 : g_graphics.screenHeight;
    *shownWidth = doubled ? 640 : g_graphics.screenWidth;
    *shownHeight = doubled ? 480 : g_graphics.screenHeight;
}

void EndDrawTargets() {
    if (MainWindowHandle()) KillTimer(MainWindowHandle(), FRONT_SCREEN_TIMER_ID);
    // The surface pointer is not a reference, so nothing is released here. The zero size makes the
    // next target count as resized, which resets its clip area to the whole target.
    g_drawTarget = {-4, 0, 0, nullptr, 0, 0};
}

}  // namespace zb
