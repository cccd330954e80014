// Changing the screen mode (the whole graphics subsystem ends and starts
// again) and rebuilding the device after it was lost.
#include "core/hooks.h"
#include "core/log.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "graphics/blend_graph.h"
#include "graphics/draw_batch.h"
#include "graphics/draw_target.h"
#include "graphics/drawing_device.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_system.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Two ways of replacing the device live here. ApplyScreenMode works out a full mode from the
// arguments and the current record, then ends and starts the whole subsystem, stepping down
// through other modes when a start fails; graphs are lost. RestoreDrawingDevice keeps the graphs
// and the mode, closes and reopens only the device, and then gives textures, draw target, blend
// graph and fonts their device side back. Both work through g_graphics, and both read the draw
// target's number and select it again afterwards.
struct ScreenMode {
    int width, height, depth, refreshRate, emulated, shownAs320x240;
};

ScreenMode CurrentMode() {
    return {g_graphics.screenWidth, g_graphics.screenHeight,    g_graphics.colorDepth,
            g_graphics.refreshRate, g_graphics.emulated320x240, g_graphics.shownAs320x240};
}

void StoreMode(const ScreenMode& mode) {
    g_graphics.screenWidth = mode.width;
    g_graphics.screenHeight = mode.height;
    g_graphics.colorDepth = mode.depth;
    g_graphics.refreshRate = mode.refreshRate;
    g_graphics.emulated320x240 = mode.emulated;
    g_graphics.shownAs320x240 = mode.shownAs320x240;
}

void RebuildDrawingDevice();

// The mode must be stored between the two calls, because StartGraphics reads it from the record.
// After a failed attempt the subsystem is already down, so the end is skipped.
int RestartWith(const ScreenMode& mode) {
    if (g_graphics.initialised) EndGraphics();
    StoreMode(mode);
    return StartGraphics();
}
}  // namespace

// For the sizes, depth and rate, -1 keeps the present value. A nonzero force restarts even when
// nothing differs.
int ApplyScreenMode(int width, int height, int depth, int force, int refreshRate) {
    ScreenMode previous = CurrentMode();
    ScreenMode wanted = previous;
    if (IsWindowMode()) {
        if (force == 1 && previous.emulated && previous.width == 640 && previous.height == 480) {
            wanted.width = 320;
            wanted.height = 240;
        }
        if (width != -1) wanted.width = width;
        if (height != -1) wanted.height = height;
        wanted.emulated = 0;
    } else {
        // Under emulation the record says 640 x 480, so a kept side must count as 320 or 240. With
        // width 320 and height -1 this gives 320 x 240 again, and the emulation stays on.
        int w = width != -1 ? width : (previous.emulated ? 320 : previous.width);
        int h = height != -1 ? height : (previous.emulated ? 240 : previous.height);
        if (w == 320 && h == 240) {
            wanted.emulated = 1;
            wanted.width = 640;
            wanted.height = 480;
        } else {
            wanted.emulated = 0;
            wanted.width = w;
            wanted.height = h;
        }
    }
    if (depth != -1) wanted.depth = depth;
    if (refreshRate != -1) wanted.refreshRate = refreshRate;
    bool same = wanted.width == previous.width && wanted.height == previous.height && wanted.depth == previous.depth &&
                wanted.refreshRate == previous.refreshRate && wanted.emulated == previous.emulated;
    if (same && !force) return 0;

    WriteLog("画面モード変更処理を開始します\n");
    LogIndent();
    // Before the library starts there is nothing to restart; the next start opens the stored mode.
    if (!g_system.initialised && !g_system.starting) {
        StoreMode(wanted);
        LogUnindent();
        return 0;
    }
    // Read before the restart, which ends the draw targets and releases the graphs.
    int target = g_drawTarget.target;
    if (RestartWith(wanted) != 0) {
        bool asked320 = wanted.emulated || (wanted.width == 320 && wanted.height == 240);
        ScreenMode fallback = wanted;
        fallback.width = 640;
        fallback.height = 480;
        fallback.shownAs320x240 = 1;
        // The first start that succeeds ends the chain: 640 x 480 in place of a requested 320 x
        // 240, then the previous mode, then plain 640 x 480 at 16 bits. Only when all of them fail
        // is the error fatal.
        if (!(asked320 && RestartWith(fallback) == 0) && RestartWith(previous) != 0 &&
            RestartWith({640, 480, 16, 0, 0, 0}) != 0)
            FatalError("予期せぬ画面モード変更不能現象が起きました2\n");
    }
    if (IsWindowMode()) FitMainWindow();
    LogUnindent();
    WriteLog("画面モード変更処理は正常に終了しました\n");
    PumpWindowMessages();
    // Graphs did not survive the restart, so a graph target falls back to the back screen.
    SelectDrawTarget(LookUpGraph(target) ? target : (target == -4 ? -4 : -2));
    return 0;
}

// The result is 0 even when no device could be made; deviceRebuildPending tells the difference.
int RestoreDrawingDevice() {
    // The presents of the rebuild must not start another rebuild when they fail.
    static int restoring = 0;
    if (restoring) return 0;
    restoring = 1;
    RebuildDrawingDevice();
    restoring = 0;
    return 0;
}

namespace {
void RebuildDrawingDevice() {
    if (!g_system.settings.noGraphics) {
        // Direct3D 9 resources hold a reference to their device, so textures go before the device
        // is closed.
        if (g_graphics.deviceMode == DrawingMode::Direct3D) ReleaseAllGraphTextures();
        zb::ReleaseBlendGraphTexture();
        EndSceneIfBegun();
        ResetDeviceStateCache();
        g_drawTarget.renderTarget = nullptr;
        CloseDrawingDevice();
    }
    // Input ended with the device that was lost; the retries of a failed rebuild leave it as it is.
    if (g_hooks.input && !g_graphics.deviceRebuildPending) g_hooks.input->terminateInput();
    if (g_system.settings.noGraphics) return;
    // Taken before the open, which may change deviceMode.
    int wasDirect3D = g_graphics.deviceMode == DrawingMode::Direct3D || g_graphics.deviceRebuildPending;
    int opened = OpenDrawingDevice();
    if (wasDirect3D && (opened != 0 || g_graphics.deviceMode != DrawingMode::Direct3D)) {
        // The graphs live in textures, so the software mode cannot stand in: no device until a later
        // flip makes one.
        if (opened == 0) CloseDrawingDevice();
        // Set after the close, so that drawing code and the next attempt still see a Direct3D
        // session.
        g_graphics.deviceMode = DrawingMode::Direct3D;
        if (!g_graphics.deviceRebuildPending)
            WriteLog("描画デバイスを作り直せませんでした。画面更新のたびに再び試みます\n");
        g_graphics.deviceRebuildPending = 1;
        return;
    }
    g_graphics.deviceRebuildPending = 0;
    if (opened != 0 || g_graphics.deviceMode == DrawingMode::Software) return;
    RecreateAllGraphTextures();
    InitDeviceState();
    EndSceneIfBegun();
    int target = g_drawTarget.target;
    g_drawTarget.width = g_drawTarget.height = 0;
    // Screen targets are negative and are kept; a graph that no longer exists gives way to the
    // back screen.
    SetDrawTargetDirectly(LookUpGraph(target) || target < 0 ? target : -2);
    for (int i = 0; i < 2; ++i) {
        ClearDrawTarget();
        PresentScreen();
    }
    CallGraphRestoreCallback();
    if (g_draw.blendGraph != -1) {
        // The blend graph's texture is a new one now.
        int blend = g_draw.blendGraph;
        int border = g_draw.blendBorder, range = g_draw.blendRange;
        // The old selection is cleared first, so SelectBlendGraph starts from none; its number,
        // border and range were saved above.
        g_draw.blendGraph = -1;
        g_draw.blendTexture = nullptr;
        SelectBlendGraph(blend, border, range);
    }
    if (g_hooks.fonts) g_hooks.fonts->restoreFonts();
    // Sending is forced only around these two calls, so the draw area and filter reach the new
    // device whatever was sent to the old one.
    SetForceStateSend(1);
    ApplyDrawAreaToDevice();
    ApplyFilterMode();
    SetForceStateSend(0);
}
}  // namespace

}  // namespace zb
