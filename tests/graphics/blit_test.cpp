// BlitGraph and its relatives through the public functions, read back from the presented frame.
#include <gtest/gtest.h>

#include "tests/graphics/drawing_support.h"
#include "zblib.h"

namespace {
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>((x * 8) << 16 | (y * 8) << 8 | 0x40); }

using Blit = DrawingTest;
}  // namespace

TEST_F(Blit, PlainGraphLandsPixelForPixel) {
    int graph = GraphOf(MakeXrgbImage(20, 12, Pattern));
    ASSERT_NE(graph, -1);
    ClearDrawTarget();
    ASSERT_EQ(BlitGraph(100, 50, graph, 0), 0);
    Frame frame = Present();
    ASSERT_EQ(frame.width, 640);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(frame.At(100 + x, 50 + y), Pattern(x, y)) << x << "," << y;
    EXPECT_EQ(frame.At(99, 50), 0u);
    EXPECT_EQ(frame.At(120, 50), 0u);
    EXPECT_EQ(frame.At(100, 62), 0u);
}

TEST_F(Blit, RectangleFillCoversItsPixels) {
    ClearDrawTarget();
    DrawRectangle(10, 10, 20, 20, MakeDisplayColor(0, 255, 0), 1);
    Frame frame = Present();
    EXPECT_EQ(frame.Count(10, 10, 20, 20, 0x00FF00), 100);
    EXPECT_EQ(frame.Count(0, 0, 640, 480, 0x00FF00), 100);
}
