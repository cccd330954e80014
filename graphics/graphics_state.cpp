// The graphics state record and the public settings of the screen: hardware
// drawing, vertical sync, screen size, depth and mode.
#include "graphics/graphics_state.h"

#include <algorithm>

#include "core/hooks.h"
#include "core/main_window.h"
#include "core/system_state.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_system.h"
#include "platform/window/window.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

// Public setters write what a program asks for into this one record, and readers pass through the
// OrDefault functions, which turn a stored 0 into the default. Size, depth and hardware choices
// are refused with -1 once the library is initialised, while the vertical-sync choice can change
// at any time. StartGraphics later reads the same record and writes the resolved size and depth
// back. The timing functions at the end ask the live device instead and fall back to fixed answers
// without one.
GraphicsState g_graphics;

namespace {
constexpr int DEFAULT_SCREEN_WIDTH = 640;
constexpr int DEFAULT_SCREEN_HEIGHT = 480;
constexpr int DEFAULT_COLOR_DEPTH = 16;
}  // namespace

// Each value falls back on its own: a stored width of 800 with a height of 0 gives 800 x 480.
int ScreenWidthOrDefault() { return g_graphics.screenWidth ? g_graphics.screenWidth : DEFAULT_SCREEN_WIDTH; }
int ScreenHeightOrDefault() { return g_graphics.screenHeight ? g_graphics.screenHeight : DEFAULT_SCREEN_HEIGHT; }
int ColorDepthOrDefault() { return g_graphics.colorDepth ? g_graphics.colorDepth : DEFAULT_COLOR_DEPTH; }

// Only the low byte of each part counts: red 255, green 128, blue 0 give 0x00FF8000. A colour that
// was never set gives black.
uint32_t BackgroundColorXrgb() {
    const CoreSettings& settings = g_system.settings;
    if (!settings.backgroundColorSet) return 0;
    return static_cast<uint32_t>((settings.backgroundRed & 255) << 16 | (settings.backgroundGreen & 255) << 8 |
                                 (settings.backgroundBlue & 255));
}

HWND MainWindowHandle() { return GetMainWindowHandle(); }
int IsWindowMode() { return GetWindowModeFlag(); }

// Neither the range nor the library's running state is checked here, unlike in SetScreenSize.
void SetScreenModeSettings(int width, int height, int colorDepth, int refreshRate) {
    if (width != -1) g_graphics.screenWidth = width;
    if (height != -1) g_graphics.screenHeight = height;
    if (colorDepth != -1) g_graphics.colorDepth = colorDepth;
    if (refreshRate != -1) g_graphics.refreshRate = refreshRate;
}

// Only these four entries are cleared; the two material sources keep their values. The pointers
// are dropped without a Release.
void ResetDeviceStateCacheCore() {
    g_graphics.stateCache.vertexShader = nullptr;
    g_graphics.stateCache.pixelShader = nullptr;
    g_graphics.stateCache.vertexDeclaration = nullptr;
    g_graphics.stateCache.fvf = 0;
}

// ---------------------------------------------------------------- what the start sequence asks
void GetRequestedScreenSize(int* width, int* height) {
    *width = ScreenWidthOrDefault();
    *height = ScreenHeightOrDefault();
}
int GetRequestedColorDepth() { return ColorDepthOrDefault(); }
int IsHardwareDrawingAllowed() { return !g_graphics.noHardware; }

}  // namespace zb

using namespace zb;

// ---------------------------------------------------------------- public settings
int SetUseHardwareDrawing(int flag) {
    if (g_system.initialised) return -1;
    // Stored negated, so the zero-filled record starts with hardware drawing allowed.
    g_graphics.noHardware = !flag;
    return 0;
}
int GetUseHardwareDrawing() { return !g_graphics.noHardware; }

int SetWaitForVerticalSync(int flag) {
    g_graphics.noVerticalSyncWait = !flag;
    return 0;
}
int GetWaitForVerticalSync() { return !g_graphics.noVerticalSyncWait; }

int GetScreenSize(int* width, int* height) {
    if (width) *width = ScreenWidthOrDefault();
    if (height) *height = ScreenHeightOrDefault();
    return 0;
}

int GetScreenColorDepth() { return ColorDepthOrDefault(); }

namespace zb {
namespace {
constexpr int SCREEN_SIZE_LIMIT = 8192;
}  // namespace
}  // namespace zb

int SetScreenSize(int width, int height) {
    if (g_system.initialised) return -1;
    // 8192 itself is accepted. Both sides are checked before either is stored, so a refused call
    // changes nothing.
    if (width <= 0 || height <= 0 || width > zb::SCREEN_SIZE_LIMIT || height > zb::SCREEN_SIZE_LIMIT) return -1;
    g_graphics.screenWidth = width;
    g_graphics.screenHeight = height;
    return 0;
}

int SetScreenColorDepth(int depth) {
    if (g_system.initialised) return -1;
    if (depth != 16 && depth != 32) return -1;
    g_graphics.colorDepth = depth;
    return 0;
}

int GetDisplayRefreshRate() {
    DEVMODEA mode{};
    // Windows requires the structure's size to be filled in before the call.
    mode.dmSize = sizeof(mode);
    if (!EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) || mode.dmDisplayFrequency == 0) return -1;
    return static_cast<int>(mode.dmDisplayFrequency);
}

int GetScreenMode(int* width, int* height, int* colorDepth) {
    // In both cases the record holds 640 x 480, so the size that was asked for is reported
    // instead.
    bool shows320x240 = g_graphics.emulated320x240 || g_graphics.shownAs320x240;
    if (width) *width = shows320x240 ? 320 : ScreenWidthOrDefault();
    if (height) *height = shows320x240 ? 240 : ScreenHeightOrDefault();
    if (colorDepth) *colorDepth = ColorDepthOrDefault();
    return 0;
}

int64_t zb::DisplayRefreshPeriodMicroseconds() {
    D3DDISPLAYMODE mode{};
    bool told = g_graphics.device && g_graphics.device->GetDisplayMode(0, &mode) == D3D_OK && mode.RefreshRate > 0;
    // Whole microseconds, rounded down: 60 Hz gives 16666 and 144 Hz gives 6944. The test for a
    // rate above 0 also keeps the divisor from being 0.
    return 1000000 / (told ? int64_t(mode.RefreshRate) : 60);
}

int64_t zb::MicrosecondsUntilShown() {
    IDirect3DDevice9* device = g_graphics.device;
    if (!device || g_graphics.deviceMode != DrawingMode::Direct3D || g_graphics.noVerticalSyncWait) return 0;
    D3DRASTER_STATUS status{};
    D3DDISPLAYMODE mode{};
    if (device->GetRasterStatus(0, &status) != D3D_OK || device->GetDisplayMode(0, &mode) != D3D_OK || mode.Height == 0)
        return 0;
    int64_t period = DisplayRefreshPeriodMicroseconds();
    if (status.InVBlank) return period;  // a flip now waits for the blank after this one
    // The clamp leaves at least one line to go, even if the device reports a line past the
    // picture.
    int64_t line = std::min<int64_t>(status.ScanLine, mode.Height - 1);
    return period * (int64_t(mode.Height) - line) / int64_t(mode.Height);
}
