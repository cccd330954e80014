// The public settings of the screen, the display-mode list, and display
// colours packed in the screen's format.
#include <gtest/gtest.h>

#include <vector>

#include "core/system_state.h"
#include "graphics/display_modes.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_system.h"
#include "tests/graphics/graphics_harness.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

// Checks the screen's public settings against values found independently of the library. The mode
// list is compared with a fresh Windows enumeration, the setters are read back through their
// getters and through the fields of g_graphics, and packed colours are compared with a table under
// each drawing mode. The tests share the global state g_graphics and g_system, so the settings
// tests put changed values back by hand. The colour test moves from the state before any start
// through three starts, because the format of a packed colour follows the mode and depth then in
// force.
TEST(DisplayModes, TheListHoldsTheDisplaysModesOfMoreThan15Bits) {
    std::vector<DisplayModeEntry> expected;
    DEVMODEA mode{};
    // Windows needs the structure's size filled in before the first enumeration call.
    mode.dmSize = sizeof(mode);
    for (uint32_t n = 0; EnumDisplaySettingsA(nullptr, n, &mode); ++n)
        if (mode.dmBitsPerPel > 15)
            expected.push_back({static_cast<int>(mode.dmPelsWidth), static_cast<int>(mode.dmPelsHeight),
                                static_cast<int>(mode.dmBitsPerPel), static_cast<int>(mode.dmDisplayFrequency)});
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(GetDisplayModeCount(), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        DisplayModeEntry entry = GetDisplayModeEntry(static_cast<int>(i));
        EXPECT_EQ(entry.width, expected[i].width) << i;
        EXPECT_EQ(entry.height, expected[i].height) << i;
        EXPECT_EQ(entry.bitsPerPixel, expected[i].bitsPerPixel) << i;
        EXPECT_EQ(entry.refreshRate, expected[i].refreshRate) << i;
    }
    // One below the range, one past the last entry and a very large index must each give an entry
    // with all four fields at -1.
    for (int index : {-1, GetDisplayModeCount(), 1 << 30}) {
        DisplayModeEntry entry = GetDisplayModeEntry(index);
        EXPECT_EQ(entry.width, -1);
        EXPECT_EQ(entry.height, -1);
        EXPECT_EQ(entry.bitsPerPixel, -1);
        EXPECT_EQ(entry.refreshRate, -1);
    }
    EXPECT_EQ(HasDisplayModeOfSize(expected[0].width, expected[0].height), 1);
    EXPECT_EQ(HasDisplayModeOfSize(641, 479), 0);
    // The list lives until the graphics end, which frees it even when they never started.
    EndGraphics();
}

TEST(ScreenSettings, DefaultsAndSetters) {
    int width = 0, height = 0, depth = 0;
    EXPECT_EQ(GetScreenSize(&width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_EQ(GetScreenSize(nullptr, nullptr), 0);
    EXPECT_EQ(GetScreenColorDepth(), 16);
    EXPECT_EQ(GetScreenMode(&width, &height, &depth), 0);
    EXPECT_EQ(depth, 16);
    EXPECT_EQ(GetRequestedColorDepth(), 16);

    EXPECT_EQ(GetUseHardwareDrawing(), 1);
    EXPECT_EQ(SetUseHardwareDrawing(0), 0);
    EXPECT_EQ(GetUseHardwareDrawing(), 0);
    EXPECT_EQ(IsHardwareDrawingAllowed(), 0);
    // The flag is raised by hand, without a start, to make the setter refuse. It has to drop to 0
    // again before the last call, which would otherwise return -1 too.
    g_system.initialised = 1;  // the library runs: the choice is made
    EXPECT_EQ(SetUseHardwareDrawing(1), -1);
    EXPECT_EQ(GetUseHardwareDrawing(), 0);
    g_system.initialised = 0;
    EXPECT_EQ(SetUseHardwareDrawing(1), 0);

    EXPECT_EQ(GetWaitForVerticalSync(), 1);
    EXPECT_EQ(SetWaitForVerticalSync(0), 0);
    EXPECT_EQ(GetWaitForVerticalSync(), 0);
    // The field holds the opposite of the setting: waiting off is stored as 1. The 5 set next
    // reads back as 1, so a non-zero value counts simply as on.
    EXPECT_EQ(g_graphics.noVerticalSyncWait, 1);
    EXPECT_EQ(SetWaitForVerticalSync(5), 0);
    EXPECT_EQ(GetWaitForVerticalSync(), 1);

    SetScreenModeSettings(1024, 768, 32, 75);
    GetScreenSize(&width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_EQ(GetScreenColorDepth(), 32);
    EXPECT_EQ(g_graphics.refreshRate, 75);
    // With this flag the reported size becomes 320 x 240 although 1024 x 768 was set; the depth is
    // still the real one.
    g_graphics.shownAs320x240 = 1;
    GetScreenMode(&width, &height, &depth);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(depth, 32);
    g_graphics = GraphicsState{};
}

namespace {
class DisplayColors : public GraphicsHarness {};

struct ColorCase {
    int red, green, blue;
    uint32_t expected16, expected32;
};
// Worked case: 8, 4, 8 in 16 bits is 8 >> 3 = 1, 4 >> 2 = 1, 8 >> 3 = 1, packed as 0x0800 + 0x0020
// + 0x0001 = 0x0821. A red of -1 wraps to 255, hence 0xF800.
const ColorCase COLOR_CASES[] = {
    {0, 255, 0, 0x07E0, 0xFF00FF00}, {255, 255, 255, 0xFFFF, 0xFFFFFFFF},
    {0, 0, 0, 0x0000, 0xFF000000},   {256, 0, 0, 0x0000, 0xFF000000},  // taken modulo 256
    {-1, 0, 0, 0xF800, 0xFFFF0000},  {8, 4, 8, 0x0821, 0xFF080408},
};

void ExpectColors(bool sixteen) {
    for (const ColorCase& c : COLOR_CASES)
        EXPECT_EQ(MakeDisplayColor(c.red, c.green, c.blue), sixteen ? c.expected16 : c.expected32)
            << c.red << ", " << c.green << ", " << c.blue;
}
}  // namespace

TEST_F(DisplayColors, PackedInTheScreensFormat) {
    {
        SCOPED_TRACE("before the start: the requested 16 bits");
        ExpectColors(true);
    }
    {
        SCOPED_TRACE("Direct3D mode in a 32-bit window");
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D);
        // The requested depth was 16, but the depth in force is now 32, so the same calls must
        // switch to the 32-bit column.
        ASSERT_EQ(g_graphics.colorDepth, 32);
        ExpectColors(false);
        End();
        g_graphics = GraphicsState{};
    }
    {
        SCOPED_TRACE("software mode with a 16-bit screen");
        g_graphics.noHardware = 1;
        ASSERT_EQ(Start(), 0);
        ASSERT_EQ(g_graphics.deviceMode, DrawingMode::Software);
        ExpectColors(true);
        End();
        g_graphics = GraphicsState{};
    }
    {
        SCOPED_TRACE("software mode with a 32-bit screen");
        g_graphics.noHardware = 1;
        // Only the depth is given a real value, which moves software mode from the 16-bit column
        // to the 32-bit one.
        SetScreenModeSettings(-1, -1, 32, -1);
        ASSERT_EQ(Start(), 0);
        ExpectColors(false);
        End();
    }
}

}  // namespace zb
