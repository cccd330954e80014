// The display-mode list (GetDisplayModeCount, GetDisplayModeEntry, the start
// sequence's look-up of the requested size) and the software mode's own
// display change. The list is counted first and then filled, so it holds
// exactly the modes of more than 15 bits per pixel; it lives until the
// graphics end.
#include "graphics/display_modes.h"

#include "core/log.h"
#include "core/main_window.h"
#include "core/memory.h"
#include "graphics/graphics_state.h"
#include "platform/window/window.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
struct DisplayModeList {
    int built;
    int count;
    DisplayModeEntry* modes;
};
DisplayModeList g_displayModes;

constexpr uint32_t MIN_LISTED_BITS_PER_PIXEL = 16;
}  // namespace

void BuildDisplayModeList() {
    if (g_displayModes.built) return;
    FreeDisplayModeList();
    int kept = 0;
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    for (uint32_t number = 0; EnumDisplaySettingsA(nullptr, number, &mode); ++number)
        if (mode.dmBitsPerPel >= MIN_LISTED_BITS_PER_PIXEL) ++kept;
    g_displayModes.built = 1;
    if (kept == 0) return;
    auto* modes = static_cast<DisplayModeEntry*>(ZB_ALLOC(sizeof(DisplayModeEntry) * kept));
    if (!modes) return;
    int stored = 0;
    for (uint32_t number = 0; stored < kept && EnumDisplaySettingsA(nullptr, number, &mode); ++number) {
        if (mode.dmBitsPerPel < MIN_LISTED_BITS_PER_PIXEL) continue;
        modes[stored++] = {static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                           static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)};
    }
    g_displayModes.modes = modes;
    // The second pass may find fewer modes if the display changed in between; never report more than it stored.
    g_displayModes.count = stored;
}

void FreeDisplayModeList() {
    if (g_displayModes.modes) FreeMemory(g_displayModes.modes);
    g_displayModes = {};
}

int HasDisplayModeOfSize(int width, int height) {
    BuildDisplayModeList();
    for (int i = 0; i < g_displayModes.count; ++i)
        if (g_displayModes.modes[i].width == width && g_displayModes.modes[i].height == height) return 1;
    return 0;
}

}  // namespace zb

using namespace zb;

int GetDisplayModeCount() {
    BuildDisplayModeList();
    return g_displayModes.count;
}

DisplayModeEntry GetDisplayModeEntry(int index) {
    BuildDisplayModeList();
    if (index < 0 || index >= g_displayModes.count) return {-1, -1, -1, -1};
    return g_displayModes.modes[index];
}

namespace zb {

// ---------------------------------------------------------------- the software mode's display change
int ChangeDisplayForSoftwareMode() {
    WriteLogFormat("画面モードの変更処理を開始します %u x %u  %u bit ", static_cast<unsigned>(g_graphics.screenWidth),
                   static_cast<unsigned>(g_graphics.screenHeight), static_cast<unsigned>(g_graphics.colorDepth));
    LogIndent();
    if (g_graphics.colorDepth != 16 && g_graphics.colorDepth != 32) {
        LogUnindent();
        return -1;
    }

    WriteLog("画面解像度を変更します... ");
    DEVMODEA mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<uint32_t>(g_graphics.screenWidth);
    mode.dmPelsHeight = static_cast<uint32_t>(g_graphics.screenHeight);
    mode.dmBitsPerPel = static_cast<uint32_t>(g_graphics.colorDepth);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
    if (g_graphics.refreshRate != 0) {
        mode.dmDisplayFrequency = static_cast<uint32_t>(g_graphics.refreshRate);
        mode.dmFields |= DM_DISPLAYFREQUENCY;
    }

    bool changed = ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) == DISP_CHANGE_SUCCESSFUL;
    if (!changed) {
        // Second try: any refresh rate, and a change that need not be undone at once.
        g_graphics.refreshRate = 0;
        mode.dmDisplayFrequency = 0;
        mode.dmFields &= ~DM_DISPLAYFREQUENCY;
        changed = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
    }
    if (!changed && g_graphics.screenWidth == 320 && g_graphics.screenHeight == 240) {
        // Displays without 320 x 240 show it on 640 x 480 (the flip doubles it).
        g_graphics.screenWidth = 640;
        g_graphics.screenHeight = 480;
        g_graphics.shownAs320x240 = 1;
        mode.dmPelsWidth = 640;
        mode.dmPelsHeight = 480;
        changed = ChangeDisplaySettingsA(&mode, 0) == DISP_CHANGE_SUCCESSFUL;
        if (changed) FitMainWindow();
    }
    if (!changed) {
        WriteLog("画面モードの変更に失敗しました\n");
        LogUnindent();
        return -1;
    }
    g_graphics.displayChanged = 1;
    WriteLog("成功しました\n");
    LogUnindent();
    return 0;
}

void RestoreDisplayForSoftwareMode() {
    if (!g_graphics.displayChanged) return;
    ChangeDisplaySettingsA(nullptr, 0);
    g_graphics.displayChanged = 0;
}

}  // namespace zb
