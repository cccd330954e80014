// Running the graphics start and end on their own, without the rest of the
// library's start: a log in the test's folder, a headless main window, and
// the renderer's adapter settings put back to their defaults around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/render/render_device.h"

namespace zb {
using d3d9::RenderAdapterSettings;
using win32::HWND;

// The log's lines from the first one equal to `from` (or starting with it when prefix) onwards.
std::vector<std::string> LogLinesFrom(const std::string& from);
bool LogHasLine(const std::string& line);
bool LogHasLineStartingWith(const std::string& start);
// `expected` appears in the log as consecutive lines, in order.
::testing::AssertionResult LogHasSequence(const std::vector<std::string>& expected);

class GraphicsHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Window or full screen for the next StartGraphics.
    void UseWindowMode(int windowed);
    // The adapter the next Direct3D object answers for.
    RenderAdapterSettings& Adapter() { return adapter_; }
    void ApplyAdapter();
    // StartGraphics with the adapter applied; its result.
    int Start();
    // EndGraphics; then every object the renderer made must be gone.
    void End();

private:
    RenderAdapterSettings adapter_;
    HWND window_ = nullptr;
};

}  // namespace zb
