// StartGraphics and EndGraphics: the order in which the graphics subsystem
// comes up (screen defaults, device or software mode, screen images, draw
// settings, blend tables, fonts) and goes down again.
#include "graphics/graphics_system.h"

#include "core/hooks.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "graphics/blend_graph.h"
#include "graphics/display_modes.h"
#include "graphics/draw_target.h"
#include "graphics/drawing_device.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "graphics/shader_pack.h"
#include "graphics/software_screen.h"
#include "image/memimg.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
int GraphicsReady() { return g_graphics.initialised; }
int ScreenColorDepth() { return g_graphics.colorDepth; }
int DrawsThroughDevice() { return g_graphics.deviceMode == DrawingMode::Direct3D; }
int HasDirectDrawObject() { return g_graphics.directDraw != nullptr; }

const GraphicsHooks kGraphicsHooks = {
    GraphicsReady,       ScreenColorDepth,         DrawsThroughDevice,
    HasDirectDrawObject, ::GetWaitForVerticalSync, ::SetWaitForVerticalSync,
    ::PresentScreen,     RestoreDrawingDevice,     RefreshFrontScreen,
    GetDrawTargetHook,   ApplyScreenMode,          IsGraphRestoreCallbackRegisteredHook,
    ReapplyDrawAreaHook, ScreenPictureHook,
};
}  // namespace

int StartGraphics() {
    if (g_graphics.initialised) return 0;
    ResetGraphTableCounters();
    g_graphics.screenWidth = ScreenWidthOrDefault();
    g_graphics.screenHeight = ScreenHeightOrDefault();
    g_graphics.colorDepth = ColorDepthOrDefault();
    // The flag stays as a screen-mode change left it; a 320 x 240 request sets it here.
    if (g_graphics.screenWidth == 320 && g_graphics.screenHeight == 240 && !IsWindowMode()) {
        // Full-screen 320 x 240 is drawn on 640 x 480 and doubled at the flip.
        g_graphics.emulated320x240 = 1;
        g_graphics.screenWidth = 640;
        g_graphics.screenHeight = 480;
    }

    if (OpenDrawingDevice() == -1) {
        // Whatever the failed open had made (DirectDraw object, module) goes with it.
        CloseDrawingDevice();
        EndGraphics();
        return -1;
    }
    g_graphics.initialised = 1;
    g_hooks.graphics = &kGraphicsHooks;
    // The window was made for 320 x 240; the screen that stands in for it is 640 x 480.
    if (g_graphics.emulated320x240 && !IsWindowMode()) FitMainWindow();

    if (g_graphics.deviceMode == DrawingMode::Direct3D)
        InitDeviceState();
    else
        CreateSoftwareScreen();

    ResetDrawSettings();
    BuildBlendTables();
    if (g_hooks.fonts) g_hooks.fonts->startFonts();
    return 0;
}

int EndGraphics() {
    if (g_hooks.fonts) g_hooks.fonts->endFonts();
    if (!g_graphics.initialised) {
        // The start sequence may have built the display-mode list without starting graphics.
        FreeDisplayModeList();
        ReleaseShaderPack();
        return 0;
    }
    ReleaseAllGraphs();
    zb::ReleaseBlendGraphTexture();
    EndDrawTargets();
    DeleteAllLights();
    CloseDrawingDevice();
    ReleaseSoftwareScreens();
    ReleaseShaderPack();
    g_graphics.initialised = 0;
    g_graphics.deviceRebuildPending = 0;
    g_hooks.graphics = nullptr;
    return 0;
}

}  // namespace zb
