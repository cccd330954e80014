// GraphicsState: the graphics subsystem's one process-wide record.
//
// It holds the screen settings a program makes before the start (size, depth,
// refresh rate, hardware and vertical-sync choices), the mode the start chose
// (Direct3D or software), the device objects, the capabilities and formats
// recorded once the device exists, and the software screen images. The
// device setup (drawing_device.cpp, format_selection.cpp) fills it; graph,
// drawing and flip code reads it. Used only on the thread that uses the library.
#pragma once

#include <cstdint>

#include "image/memimg.h"
#include "platform/render/render_device.h"

namespace zb {
using d3d9::D3DCAPS9;
using d3d9::D3DFORMAT;
using d3d9::IDirect3D9;
using d3d9::IDirect3DDevice9;
using d3d9::IDirect3DPixelShader9;
using d3d9::IDirect3DSurface9;
using d3d9::IDirect3DSwapChain9;
using d3d9::IDirect3DVertexDeclaration9;
using d3d9::IDirect3DVertexShader9;
using d3d9::IDirectDraw7;
using d3d9::RenderModule;
using win32::HWND;

// How the graphics draw: through the drawing device or into a software screen image.
enum class DrawingMode : uint8_t { Software, Direct3D };

// Graph-format indices: the kinds of surface a graph can be made of.
enum GraphFormatIndex : int {
    GRAPH_FORMAT_PLAIN_16 = 0,
    GRAPH_FORMAT_PLAIN_32 = 1,
    GRAPH_FORMAT_ALPHA_16 = 2,
    GRAPH_FORMAT_ALPHA_32 = 3,
    GRAPH_FORMAT_ALPHA_TEST_16 = 4,  // one-bit alpha
    GRAPH_FORMAT_ALPHA_TEST_32 = 5,
    GRAPH_FORMAT_DXT1 = 6,  // DXT2 to DXT5 follow
    GRAPH_FORMAT_DXT5 = 10,
    GRAPH_FORMAT_DRAW_TARGET_16 = 11,
    GRAPH_FORMAT_DRAW_TARGET_32 = 12,
    GRAPH_FORMAT_DRAW_TARGET_ALPHA_32 = 13,
    GRAPH_FORMAT_COUNT = 14,
};

// The format chosen for each kind of surface. D3DFMT_UNKNOWN (0) in a draw-target
// entry means the device offers none.
struct FormatTable {
    D3DFORMAT display;  // the back buffer's format
    D3DFORMAT graph[GRAPH_FORMAT_COUNT];
    D3DFORMAT screenDrawTarget;  // copy of the draw-target entry of the screen's depth
    D3DFORMAT screenAlphaTest;   // copy of the alpha-test entry of the screen's depth
    D3DFORMAT zBuffer;
};

// The states of the device-state cache that the device setup itself resets; the
// drawing code keeps the rest of the cache beside its batch.
struct DeviceStateCacheCore {
    IDirect3DVertexShader9* vertexShader;
    IDirect3DPixelShader9* pixelShader;
    IDirect3DVertexDeclaration9* vertexDeclaration;
    uint32_t fvf;
    uint32_t diffuseMaterialSource;   // 255 after the setup: no setter uses it, so the first
    uint32_t specularMaterialSource;  // real setting always reaches the device
};

struct GraphicsState {
    // Screen settings (0 in size or depth means the default 640 x 480, 16 bits).
    int screenWidth;
    int screenHeight;
    int colorDepth;
    int refreshRate;  // Hz in full screen; 0 = any
    int noHardware;   // 1: do not try Direct3D (SetUseHardwareDrawing(0))
    int noVerticalSyncWait;
    int preserveFpu;      // ask the device to leave the FPU's precision alone; 0 in this library
    int emulated320x240;  // a full-screen 320 x 240 request served by a 640 x 480 screen
    int shownAs320x240;   // the display took 640 x 480 because 320 x 240 was refused

    // Lifecycle and mode.
    int initialised;
    DrawingMode deviceMode;
    int displayChanged;  // the software mode changed the display mode itself
    // The device was lost and could not be made again: the mode stays Direct3D without a device, drawing
    // reports -1, and every flip tries the rebuild again.
    int deviceRebuildPending;

    // Device objects (null when absent).
    RenderModule* renderModule;  // the loaded "d3d9.dll"
    IDirectDraw7* directDraw;
    IDirect3D9* direct3D;
    IDirect3DDevice9* device;
    IDirect3DSwapChain9* swapChain;
    IDirect3DSurface9* backBuffer;
    IDirect3DSurface9* subBackBuffer;
    IDirect3DSurface9* depthStencil;
    int depthStencilWidth;
    int depthStencilHeight;

    // Capabilities recorded after the device is made.
    D3DCAPS9 deviceCaps;
    int maxTextureSize;
    int squareTexturesOnly;
    int blendOperationSupported;
    int shaderModel2Adapter;
    int vertexShader2;
    int pixelShader2;
    int shadersInUse;

    FormatTable formats;
    DeviceStateCacheCore stateCache;

    // Software mode: the screen image, the two work images of text drawing, and
    // the image drawing goes into.
    MEMIMG screenImage;
    MEMIMG workImages[2];
    MEMIMG* softwareTarget;
};

extern GraphicsState g_graphics;

// Screen size and depth with the defaults applied (640 x 480, 16 bits).
int ScreenWidthOrDefault();
int ScreenHeightOrDefault();
int ColorDepthOrDefault();

// The background colour the runtime core keeps, as 0x00RRGGBB.
uint32_t BackgroundColorXrgb();
// The main window as the device layer addresses it.
HWND MainWindowHandle();
int IsWindowMode();

// Microseconds until a picture drawn now is shown: to the display's next vertical blank (from the device's
// raster status; the blank's own few per cent of the period are not told and count as picture) while flips
// wait for it, else 0.
int64_t MicrosecondsUntilShown();
// The display's refresh period in microseconds (60 Hz when the device does not tell).
int64_t DisplayRefreshPeriodMicroseconds();

// Test and screen-mode hook: the screen the next start opens (-1 keeps a value).
void SetScreenModeSettings(int width, int height, int colorDepth, int refreshRate);

}  // namespace zb
