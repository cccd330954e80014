// The public main-window setters: their values reach the window, and they are refused while the library runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/window.h"
#include "tests/window/window_test_support.h"

namespace zb {
using namespace win32;

namespace {
using WindowSettingsTest = LibraryWindowTest;
}  // namespace

TEST_F(WindowSettingsTest, TitleAndClassNameReachTheWindow) {
    ASSERT_EQ(SetWindowTitle("My Game"), 0);
    ASSERT_EQ(SetWindowClassName("MyGameClass"), 0);
    ASSERT_EQ(StartWindowed(), 0);
    char title[64] = {};
    GetWindowTextA(g_system.window.mainWindow, title, sizeof(title));
    EXPECT_STREQ(title, "My Game");
    EXPECT_EQ(FindWindowA("MyGameClass", nullptr), g_system.window.mainWindow);
    // While the library runs every setter is refused and the value stays.
    EXPECT_EQ(SetWindowTitle("Other"), -1);
    EXPECT_EQ(SetAlwaysRun(1), -1);
    EXPECT_EQ(SetWindowBackgroundColor(1, 2, 3), -1);
    EXPECT_STREQ(g_system.settings.windowTitle, "My Game");
}

TEST_F(WindowSettingsTest, BadValuesAreRefused) {
    std::string tooLong(sizeof(g_system.settings.windowTitle), 't');
    EXPECT_EQ(SetWindowTitle(tooLong.c_str()), -1);
    EXPECT_EQ(SetWindowTitle(nullptr), -1);
    EXPECT_EQ(SetWindowStyleIndex(10), -1);
    EXPECT_EQ(SetWindowStyleIndex(-1), -1);
    EXPECT_EQ(SetWindowStyleIndex(9), 0);
    EXPECT_EQ(g_system.settings.styleIndex, 9);
}

// The other flag setters are used by the main window's tests of what they do.
TEST_F(WindowSettingsTest, AlwaysRunTakesAnyNonZeroAsOn) {
    EXPECT_EQ(SetAlwaysRun(5), 0);
    EXPECT_EQ(g_system.settings.alwaysRun, 1);
    EXPECT_EQ(SetAlwaysRun(0), 0);
    EXPECT_EQ(g_system.settings.alwaysRun, 0);
}

}  // namespace zb
