/*
 * Prepares the global state that StartGraphics and EndGraphics work on, and searches the log for
 * what they wrote. SetUp fills g_system by hand with a log folder, a window and window mode. A
 * test may then edit the adapter copy, which Start hands to the renderer just before
 * StartGraphics. TearDown undoes this in an order that ends graphics while its window still
 * exists. The log functions call ReadLogLines anew each time instead of keeping a copy.
 */
#include "tests/graphics/graphics_harness.h"

#include <cstdio>

#include "core/log.h"
#include "core/system_state.h"
#include "graphics/graphics_state.h"
#include "graphics/graphics_system.h"
#include "tests/support/test_support.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
constexpr const char* TEST_WINDOW_CLASS = "ZbGraphicsTestWindow";

LRESULT TestWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}
}  // namespace

// Compares whole lines, so `from` must be the complete text; the result is empty when no line
// equals it.
std::vector<std::string> LogLinesFrom(const std::string& from) {
    std::vector<std::string> lines = ReadLogLines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == from) return {lines.begin() + static_cast<long>(i), lines.end()};
    return {};
}

bool LogHasLine(const std::string& line) {
    for (const std::string& l : ReadLogLines())
        if (l == line) return true;
    return false;
}

bool LogHasLineStartingWith(const std::string& start) {
    for (const std::string& l : ReadLogLines())
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

::testing::AssertionResult LogHasSequence(const std::vector<std::string>& expected) {
    std::vector<std::string> lines = ReadLogLines();
    if (expected.empty()) return ::testing::AssertionSuccess();
    // Longest run matched from any start. For A, B, C against a log of A, X, A, B, Y it ends at 2,
    // so the failure names C. A full match returns earlier, which keeps expected[best] in range.
    size_t best = 0;
    for (size_t start = 0; start < lines.size(); ++start) {
        size_t matched = 0;
        while (matched < expected.size() && start + matched < lines.size() &&
               lines[start + matched] == expected[matched])
            ++matched;
        if (matched == expected.size()) return ::testing::AssertionSuccess();
        if (matched > best) best = matched;
    }
    std::string log;
    for (const std::string& line : lines) log += "  | " + line + "\n";
    return ::testing::AssertionFailure() << "the log lacks line " << best << " of the sequence: \"" << expected[best]
                                         << "\"\nlog:\n"
                                         << log;
}

void GraphicsHarness::SetUp() {
    ResetRenderAdapterSettings();
    GetRenderAdapterSettings(&adapter_);
    snprintf(g_system.log.folder, sizeof(g_system.log.folder), "%s", TestFolder().c_str());
    StartLog();

    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TestWindowProc;
    windowClass.lpszClassName = TEST_WINDOW_CLASS;
    RegisterClassExA(&windowClass);
    window_ = CreateWindowExA(0, TEST_WINDOW_CLASS, "graphics test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr, nullptr, nullptr);
    // A failure here skips the test body but not TearDown, which therefore checks window_ before
    // destroying it.
    ASSERT_NE(window_, nullptr);
    g_system.window.mainWindow = window_;
    g_system.settings.windowMode = 1;
}

void GraphicsHarness::TearDown() {
    EndGraphics();
    g_graphics = GraphicsState{};
    g_system.window.mainWindow = nullptr;
    g_system.settings.windowMode = 0;
    if (window_) DestroyWindow(window_);
    // Windows refuses to unregister a class that still has windows, so this follows DestroyWindow.
    UnregisterClassA(TEST_WINDOW_CLASS, nullptr);
    ResetRenderAdapterSettings();
    g_system.log.folder[0] = 0;
}

void GraphicsHarness::UseWindowMode(int windowed) { g_system.settings.windowMode = windowed; }

void GraphicsHarness::ApplyAdapter() { SetRenderAdapterSettings(&adapter_); }

int GraphicsHarness::Start() {
    ApplyAdapter();
    return StartGraphics();
}

void GraphicsHarness::End() {
    EXPECT_EQ(EndGraphics(), 0);
    EXPECT_EQ(g_graphics.initialised, 0);
    EXPECT_EQ(GetRenderLiveObjectCount(), 0) << "device objects left after the end";
}

}  // namespace zb
