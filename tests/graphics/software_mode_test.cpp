// The software mode: the screen is a 16-bit software image copied to the window at each flip; clears and
// plain rectangles draw into it (and into a graph selected as the target), graph drawing draws nothing.
#include <gtest/gtest.h>

#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "tests/graphics/drawing_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
class SoftwareMode : public DrawingTest {
protected:
    SoftwareMode() { startInSetUp_ = false; }
    void SetUp() override {
        DrawingTest::SetUp();
        SetUseHardwareDrawing(0);
        ASSERT_EQ(StartLibrary(), 0);
        ASSERT_EQ(g_graphics.deviceMode, DrawingMode::Software);
    }
    void TearDown() override {
        DrawingTest::TearDown();
        SetUseHardwareDrawing(1);
    }
};
}  // namespace

TEST_F(SoftwareMode, RectanglesAndClearsReachTheWindow) {
    ClearDrawTarget();
    DrawRectangle(10, 10, 20, 20, MakeDisplayColor(0, 255, 0), 1);
    DrawRectangle(30, 10, 40, 20, MakeDisplayColor(255, 0, 0), 0);
    SetClipArea(0, 0, 15, 15);
    DrawRectangle(100, 100, 110, 110, MakeDisplayColor(0, 255, 0), 1);  // outside the draw area
    Frame frame = Present();
    ASSERT_EQ(frame.width, 640);
    // R5G6B5 widened by shifting, as every conversion of the library widens.
    EXPECT_EQ(frame.Count(0, 0, 640, 480, 0x00FC00), 100);
    EXPECT_EQ(frame.Count(0, 0, 640, 480, 0xF80000), 36);
    EXPECT_EQ(MakeDisplayColor(0, 255, 0), 0x07E0u) << "the screen is R5G6B5";
}

TEST_F(SoftwareMode, GraphsAreSoftwareImagesThatDrawNothing) {
    RasterImage image = MakeXrgbImage(16, 8, Pattern);
    int graph = GraphOf(image);
    ASSERT_NE(graph, -1);
    const GraphImageSet* set = LookUpGraph(graph)->set;
    EXPECT_EQ(set->descriptor.texture, 0);
    EXPECT_EQ(set->format, GRAPH_SOFTWARE_FORMAT_16);
    ClearDrawTarget();
    EXPECT_EQ(BlitGraph(10, 10, graph, 0), 0);
    EXPECT_EQ(DrawGraphOnQuad(0, 0, 16, 0, 16, 8, 0, 8, graph, 0), 0);
    EXPECT_EQ(ClearGraphToColour(graph, 255, 255, 255, 255), 0);
    EXPECT_EQ(Present().Count(0, 0, 640, 480, 0), 640 * 480);
}

TEST_F(SoftwareMode, AGraphTargetAndAScreenCopy) {
    int canvas = CreateBlankGraph(16, 16);
    ASSERT_EQ(SelectDrawTarget(canvas), 0);
    DrawRectangle(0, 0, 100, 100, MakeDisplayColor(0, 0, 255), 1);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ClearDrawTarget();
    DrawRectangle(50, 50, 58, 54, MakeDisplayColor(255, 255, 0), 1);
    int copy = CreateBlankGraph(8, 4);
    ASSERT_EQ(GetDrawScreenGraph(50, 50, 58, 54, copy), 0);
    const MEMIMG& view = LookUpGraph(copy)->view;
    uint16_t pixel;
    memcpy(&pixel, view.pixels, 2);
    EXPECT_EQ(pixel, 0xFFE0) << "yellow in R5G6B5";
    memcpy(&pixel, LookUpGraph(canvas)->view.pixels, 2);
    EXPECT_EQ(pixel, 0x001F) << "the fill went into the graph";
    EXPECT_EQ(Present().Count(0, 0, 640, 480, 0x0000FF), 0) << "and not onto the screen";
}

// A palette graph's key is the entry of the image's own palette that holds the transparent colour (black by
// default): here entry 5, with entry 0 a colour.
TEST_F(SoftwareMode, PaletteGraphTakesItsKeyFromTheImagesPalette) {
    PixelLayout layout{};
    MakePalettePixelLayout(&layout);
    for (int i = 0; i < 256; ++i) layout.palette[i] = PaletteEntry{static_cast<uint8_t>(i), 40, 80, 0};
    layout.palette[5] = PaletteEntry{0, 0, 0, 0};
    RasterImage image{};
    ASSERT_EQ(CreateImageLike(8, 4, &layout, &image), 0);
    for (int i = 0; i < 8 * 4; ++i) image.pixels[i] = static_cast<uint8_t>(i % 8);
    int graph = GraphOf(image);
    ASSERT_NE(graph, -1);
    const MemImgBase* base = LookUpGraph(graph)->set->image.base;
    ASSERT_TRUE(base->usesPalette);
    EXPECT_EQ(base->colorKey, 5u);
}
}  // namespace zb
