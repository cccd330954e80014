// Free-form drawing: a graph on four points against the quad's closed-form
// coverage, the parallelogram and grid paths, parts stretched, the blend
// graph and filling a drawable graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/render_device.h"
#include "tests/graphics/drawing_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Not black, so a drawn pixel differs from the cleared target.
constexpr uint32_t SOLID = 0x30A0F0;

struct P {
    double x, y;
};

// Pixels whose centre lies clearly inside the convex quad (tl, tr, br, bl) must show the graph,
// those clearly outside must not; centres within `margin` of an edge are not judged.
int CoverageMismatches(const Frame& frame, const P (&quad)[4], double margin) {
    // Bounding box of the corners; the start values lie far outside the screen, so the first
    // corner replaces them.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const P& p : quad) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Orientation of the quad, so that "inside" is the same side of every edge.
    double area = 0;
    // Twice the signed area. The square (0,0), (10,0), (10,10), (0,10) adds 0 + 100 + 100 + 0 =
    // 200, so its sign is 1. The mirrored square of side 64 used below runs the other way round
    // and gives -8192, so its sign is -1.
    for (int i = 0; i < 4; ++i) area += quad[i].x * quad[(i + 1) % 4].y - quad[(i + 1) % 4].x * quad[i].y;
    double sign = area > 0 ? 1 : -1;
    int wrong = 0;
    // Two pixels beyond the box are scanned as well, so that colour spilling over an edge is
    // counted. The quads used here keep that border inside the 640 x 480 screen.
    for (int y = static_cast<int>(minY) - 2; y <= static_cast<int>(maxY) + 2; ++y)
        for (int x = static_cast<int>(minX) - 2; x <= static_cast<int>(maxX) + 2; ++x) {
            double nearest = 1e9;
            for (int i = 0; i < 4; ++i) {
                P a = quad[i], b = quad[(i + 1) % 4];
                double length = std::hypot(b.x - a.x, b.y - a.y);
                // Signed distance of the pixel from the edge's line, positive inside. Pixel
                // centres are at whole coordinates here, so x and y are used as they are. For the
                // edge (0,0) to (10,0) and pixel (5,3) it is (10 * 3 - 0 * 5) / 10 = 3.
                double distance = sign * ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x)) / length;
                // The smallest of the four distances decides: a point is inside a convex quad only
                // if it is on the inner side of every edge.
                nearest = std::min(nearest, distance);
            }
            if (std::fabs(nearest) < margin) continue;
            bool inside = nearest > 0;
            // Counts both kinds of error, a hole inside and a coloured pixel outside.
            if ((frame.At(x, y) == SOLID) != inside) ++wrong;
        }
    return wrong;
}

// The counter keeps running from draw to draw, so tests compare two readings instead of expecting
// an absolute number.
uint64_t DrawCalls() {
    RenderStatistics statistics{};
    GetRenderStatistics(&statistics);
    return statistics.drawCalls;
}

uint64_t StateCalls() {
    RenderStatistics statistics{};
    GetRenderStatistics(&statistics);
    return statistics.stateCalls;
}

using Quad = DrawingTest;
}  // namespace

TEST_F(Quad, TurnedAndScaledGraphCoversExactlyItsQuad) {
    int graph = GraphOf(MakeXrgbImage(32, 32, [](int, int) { return SOLID; }));
    struct Case {
        const char* name;
        P quad[4];  // top-left, top-right, bottom-right, bottom-left
        double margin;
    };
    // Corners of a 32 x 32 square scaled and turned about `centre`. As y grows downwards, a
    // positive angle turns clockwise on the screen: at 90 degrees about (100, 100) the top-left
    // corner (-16, -16) lands at (116, 84), the upper right.
    auto turned = [](double degrees, double scale, P centre) {
        double a = degrees * M_PI / 180, c = std::cos(a) * scale, s = std::sin(a) * scale;
        auto at = [&](double x, double y) { return P{centre.x + x * c - y * s, centre.y + x * s + y * c}; };
        return std::array<P, 4>{at(-16, -16), at(16, -16), at(16, 16), at(-16, 16)};
    };
    std::array<P, 4> r30 = turned(30, 1.5, {320.3, 240.7});
    std::array<P, 4> r90 = turned(90, 1.0, {100.0, 100.0});
    // The quarter turn has its edges at 84 and 116, exactly on pixel centres. The margin leaves
    // those pixels unjudged, so the case does not depend on which side a rounding error falls.
    const Case cases[] = {
        {"30 degrees, 1.5 times", {r30[0], r30[1], r30[2], r30[3]}, 0.01},
        {"a quarter turn", {r90[0], r90[1], r90[2], r90[3]}, 0.01},
        {"given clockwise on the screen (mirrored)",
         {{164.5, 10.5}, {100.5, 10.5}, {100.5, 74.5}, {164.5, 74.5}},
         0.01},
        {"bent: a trapezoid drawn on the grid", {{100, 300}, {200, 300}, {230.5, 420}, {70.25, 420}}, 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        const P* q = c.quad;
        ASSERT_EQ(DrawGraphOnQuad(static_cast<float>(q[0].x), static_cast<float>(q[0].y), static_cast<float>(q[1].x),
                                  static_cast<float>(q[1].y), static_cast<float>(q[2].x), static_cast<float>(q[2].y),
                                  static_cast<float>(q[3].x), static_cast<float>(q[3].y), graph, 0),
                  0);
        Frame frame = Present();
        EXPECT_EQ(CoverageMismatches(frame, c.quad, c.margin), 0);
        // The smallest quad covers about 32 * 32 = 1024 pixels, so each case has to exceed this
        // floor.
        EXPECT_GT(frame.Count(0, 0, 640, 480, SOLID), 900);
    }
}

// Separates the two drawing paths by when the draw call happens. A parallelogram waits in the
// batch until the screen is presented; a bent quad is drawn at once. The limit lies between a
// corner 0.9 and one 1.0 pixel away from the parallelogram.
TEST_F(Quad, ParallelogramsShareTheBatchAndBentQuadsDrawTheirOwnGrid) {
    int graph = GraphOf(MakeXrgbImage(32, 32, [](int, int) { return SOLID; }));
    struct Case {
        const char* name;
        float shift;  // of the bottom-right corner
        bool grid;
    };
    const Case cases[] = {
        {"a rectangle", 0.0f, false}, {"one corner 0.9 off", 0.9f, false}, {"one corner 1.0 off", 1.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        // Empties the batch before the counter is read, or leftovers from earlier drawing would
        // count towards this case.
        PresentScreen();
        uint64_t before = DrawCalls();
        DrawGraphOnQuad(100, 100, 164, 100, 164 + c.shift, 164, 100, 164, graph, 0);
        EXPECT_EQ(DrawCalls() - before, c.grid ? 1u : 0u) << "drawn at once only as a grid";
        PresentScreen();
        // One call in total either way: the batch is drawn now, while the grid was drawn already
        // and adds nothing.
        EXPECT_EQ(DrawCalls() - before, 1u);
    }
}

TEST_F(Quad, GraphOfSeveralTexturesMapsEachPieceOntoTheQuad) {
    // 700 pixels wide: textures of 512, 128 and 64; on the unturned quad it must equal BlitGraph.
    int graph = GraphOf(MakeXrgbImage(700, 20, Pattern));
    ClearDrawTarget();
    BlitGraph(-30, 10, graph, 0);
    Frame blit = Present();
    ClearDrawTarget();
    // Half a pixel less than the blit's position on every side, because a pixel centred on -30
    // spans -30.5 to -29.5. The joints at graph columns 512 and 640 fall on screen columns 482 and
    // 610, so both are visible in the comparison.
    DrawGraphOnQuad(-30.5f, 9.5f, 669.5f, 9.5f, 669.5f, 29.5f, -30.5f, 29.5f, graph, 0);
    Frame quad = Present();
    EXPECT_EQ(quad.pixels, blit.pixels);
    // No black pixel in the whole band means no gap at the joints; this needs a Pattern without
    // black.
    EXPECT_EQ(quad.Count(0, 10, 640, 30, 0), 0);
}

TEST_F(Quad, StretchedPartStaysInsideItsRectangle) {
    int graph = GraphOf(MakeXrgbImage(16, 8, Pattern));
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        ClearDrawTarget();
        // Swapping the left and right coordinates of the target is what mirrors the part.
        ASSERT_EQ(mirrored ? StretchBlitGraphPart(340, 100, 300, 120, 4, 2, 10, 5, graph, 0)
                           : StretchBlitGraphPart(300, 100, 340, 120, 4, 2, 10, 5, graph, 0),
                  0);
        Frame frame = Present();
        int wrong = 0;
        // Goes ten pixels beyond the target on each side, where the screen must have stayed black.
        for (int y = 90; y < 130; ++y)
            for (int x = 290; x < 350; ++x) {
                bool inside = x >= 300 && x < 340 && y >= 100 && y < 120;
                int dx = mirrored ? 339 - x : x - 300;
                // The 10 x 5 part fills 40 x 20 pixels, so each graph pixel becomes a 4 x 4 block.
                // At x = 300 the plain case reads column 4; mirrored, dx is 39 and 39 / 4 = 9, so
                // it reads column 13, the part's last.
                uint32_t want = inside ? Pattern(4 + dx / 4, 2 + (y - 100) / 4) : 0u;
                if (frame.At(x, y) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_EQ(StretchBlitGraphPart(0, 0, 10, 10, 0, 0, 4, 4, -1, 0), -1);
}

TEST_F(Quad, BlendGraphChecksItsSizeAndItsParameters) {
    int graph = GraphOf(MakeXrgbImage(32, 32, [](int, int) { return SOLID; }));
    int small = GraphOf(MakeXrgbImage(16, 32, Pattern));
    int large = GraphOf(MakeXrgbImage(64, 64, Pattern));
    EXPECT_EQ(SelectBlendGraph(graph + 1, 0, 0), -1) << "not a graph";

    ASSERT_EQ(SelectBlendGraph(small, 0, 0), 0);
    // Selecting the 16-pixel-wide blend graph succeeded; the size is checked against the
    // 32-pixel-wide graph only when something is drawn.
    EXPECT_EQ(BlitGraph(10, 10, graph, 0), -1) << "a blend graph narrower than the graph";
    EXPECT_EQ(DrawGraphOnQuad(0, 0, 32, 0, 32, 32, 0, 32, graph, 0), -1);

    // The same blend graph and parameters again send nothing.
    ASSERT_EQ(SelectBlendGraph(large, 10, 20), 0);
    // Drawing and presenting once sends the new blend state and empties the batch, so the counters
    // read below move only if the repeated selection does something.
    BlitGraph(10, 10, graph, 0);
    PresentScreen();
    uint64_t states = StateCalls(), draws = DrawCalls();
    EXPECT_EQ(SelectBlendGraph(large, 10, 20), 0);
    EXPECT_EQ(StateCalls(), states);
    EXPECT_EQ(DrawCalls(), draws);

    // -1 switches the blend graph off, after which the graph is drawn whole again.
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    ClearDrawTarget();
    EXPECT_EQ(BlitGraph(10, 10, graph, 0), 0);
    EXPECT_EQ(Present().Count(10, 10, 42, 42, SOLID), 32 * 32);
}

namespace {
// A black-to-white ramp along x as the blend graph, and a white graph drawn over black through it: every
// drawn pixel's grey level is the alpha the blend graph let through.
constexpr int RAMP = 256;
// Copies the level into all three colour bytes, so 0x40 becomes 0x404040. The level must be 0 to
// 255, or it would carry into the next byte.
uint32_t Grey(int level) { return static_cast<uint32_t>(level) * 0x010101u; }
}  // namespace

// Both graphs are 256 x 8, so the blend graph is never too small for the graph drawn through it.
// In the ramp a pixel's level equals its column.
struct BlendGraphQuad : DrawingTest {
    int Ramp() {
        return GraphOf(MakeXrgbImage(RAMP, 8, [](int x, int) { return Grey(x); }));
    }
    int White() {
        return GraphOf(MakeXrgbImage(RAMP, 8, [](int, int) { return 0xFFFFFFu; }));
    }
};

TEST_F(BlendGraphQuad, ThresholdTableOfBorderAndRangeBecomesTheDrawnAlpha) {
    int ramp = Ramp(), white = White();
    ASSERT_EQ(SelectBlendGraph(ramp, 128, 32), 0);
    ClearDrawTarget();
    ASSERT_EQ(BlitGraph(10, 20, white, 0), 0);
    Frame frame = Present();
    // The table: r = range + 1, base = 256 - border * (65536 / r + 256) / 256, level * 256 / r + base in 0..255.
    const int r = 33, base = 256 - 128 * (65536 / r + 256) / 256;
    for (int level = 0; level < RAMP; ++level)
        ASSERT_EQ(frame.At(10 + level, 24), Grey(std::clamp(level * 256 / r + base, 0, 255))) << level;
    // Worked by hand, apart from the formula in the loop: level 112 gives 28672 / 33 = 868, and
    // 868 - 864 = 4. Level 128 gives 992 - 864 = 128, level 144 gives 1117 - 864 = 253, level 160
    // is clamped to 255 and level 100 to 0.
    EXPECT_EQ(frame.At(10 + 112, 20), 0x040404u);
    EXPECT_EQ(frame.At(10 + 128, 20), 0x808080u);
    EXPECT_EQ(frame.At(10 + 144, 27), 0xFDFDFDu);
    EXPECT_EQ(frame.At(10 + 160, 27), 0xFFFFFFu);
    EXPECT_EQ(frame.At(10 + 100, 20), 0u);
}

TEST_F(BlendGraphQuad, EveryQuadShapeCutsAtTheBorderWhereTheGraphsPixelsAre) {
    int ramp = Ramp(), white = White();
    struct Shape {
        const char* name;
        int (*draw)(int graph);
    };
    const Shape shapes[] = {
        {"BlitGraph", [](int g) { return BlitGraph(100, 100, g, 0); }},
        {"stretched twice as high", [](int g) { return StretchBlitGraph(100, 100, 356, 116, g, 0); }},
        {"a quad that is a rectangle",
         [](int g) { return DrawGraphOnQuad(100, 100, 356, 100, 356, 108, 100, 108, g, 0); }},
        {"a sheared parallelogram",
         [](int g) { return DrawGraphOnQuad(100, 100, 356, 100, 364, 108, 108, 108, g, 0); }},
        {"a bent quad (the grid)", [](int g) { return DrawGraphOnQuad(100, 100, 356, 100, 380, 140, 80, 140, g, 0); }},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // Counts the pixels that are not black, so any alpha that leaves a trace on the screen
        // counts as drawn.
        auto drawn = [&](int border) {
            EXPECT_EQ(SelectBlendGraph(ramp, border, 0), 0);
            ClearDrawTarget();
            EXPECT_EQ(shape.draw(white), 0);
            Frame frame = Present();
            return 640 * 480 - frame.Count(0, 0, 640, 480, 0);
        };
        // Border 0 lets every level through, so this is the shape's full area, at least 256 * 8 =
        // 2048 pixels. The counts below are measured against it, since the shapes differ in size.
        int all = drawn(0);
        ASSERT_GT(all, 2000);
        // Border 192 with range 0 passes the ramp's levels from 192 up: the right quarter of the graph.
        int quarter = drawn(192);
        // Levels 192 to 255 are 64 of 256, or 25 percent. The bounds leave room for slanted edges
        // and for pixels that fall on the cut.
        EXPECT_GT(quarter, all * 22 / 100);
        EXPECT_LT(quarter, all * 28 / 100);
        EXPECT_EQ(drawn(255), 0) << "border 255 lets nothing through";
    }
    // Where the blit's pixels are cut: exactly at the graph's column 192, wherever the graph is drawn.
    ASSERT_EQ(SelectBlendGraph(ramp, 192, 0), 0);
    ClearDrawTarget();
    BlitGraph(300, 300, white, 0);
    Frame frame = Present();
    // With range 0, r is 1 and base is 256 - 192 * 257 = -49088. Level 191 gives 48896 - 49088,
    // below 0; level 192 gives 49152 - 49088 = 64; level 193 gives 320, clamped to 255.
    EXPECT_EQ(frame.At(300 + 191, 303), 0u);
    EXPECT_EQ(frame.At(300 + 192, 303), Grey(64));
    EXPECT_EQ(frame.At(300 + 193, 303), 0xFFFFFFu);
}

TEST_F(BlendGraphQuad, ABlendGraphDrawnIntoIsReadAgainBeforeTheNextDraw) {
    int white = White();
    // Set only around the creation of the blend graph, which has to be drawable to be filled and
    // drawn into later.
    SetCreateDrawableGraph(1);
    int blend = CreateBlankGraph(RAMP, 8);
    SetCreateDrawableGraph(0);
    // Counts pure white only, so a pixel let through in part would be missed and show as a wrong
    // total.
    auto drawn = [&]() {
        ClearDrawTarget();
        EXPECT_EQ(BlitGraph(10, 10, white, 0), 0);
        return Present().Count(10, 10, 10 + RAMP, 18, 0xFFFFFF);
    };
    ASSERT_EQ(ClearGraphToColour(blend, 0, 0, 0, 255), 0);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    EXPECT_EQ(drawn(), 0) << "level 0 is below the border";
    // Changes the graph while it is selected. Nothing selects it again before the next draw, so
    // that draw has to notice the new content itself.
    ASSERT_EQ(ClearGraphToColour(blend, 200, 200, 200, 255), 0);
    EXPECT_EQ(drawn(), RAMP * 8) << "filled: level 200 passes";
    ASSERT_EQ(SelectDrawTarget(blend), 0);
    DrawRectangle(0, 0, 64, 8, MakeDisplayColor(10, 10, 10), 1);
    // The target must be the screen again before `drawn` clears and draws, or it would work on the
    // blend graph.
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    EXPECT_EQ(drawn(), (RAMP - 64) * 8) << "drawn into: its left part is below the border now";
    // Switched off and on again (as text drawing does): the same pixels, without reading them again.
    ASSERT_EQ(SelectBlendGraph(-1, 0, 0), 0);
    EXPECT_EQ(drawn(), RAMP * 8);
    ASSERT_EQ(SelectBlendGraph(blend, 128, 0), 0);
    EXPECT_EQ(drawn(), (RAMP - 64) * 8);
    // Released while still selected; the next draw must neither fail nor use it, and all 256 * 8 =
    // 2048 pixels appear.
    ASSERT_EQ(ReleaseGraph(blend), 0);
    EXPECT_EQ(drawn(), RAMP * 8) << "a deleted blend graph blends no more";
}

TEST_F(Quad, FillingADrawableGraph) {
    SetCreateDrawableGraph(1);
    int canvas = CreateBlankGraph(16, 16);
    // The derived graph is the canvas's lower right quarter and shares its pixels, so what is
    // filled through it shows when the canvas is drawn.
    int part = DeriveGraph(8, 8, 8, 8, canvas);
    SetCreateDrawableGraph(0);
    int plain = GraphOf(MakeXrgbImage(16, 16, Pattern));
    ASSERT_EQ(ClearGraphToColour(canvas, 10, 20, 30, 255), 0);
    // Comes after the canvas is filled, which would otherwise cover it. 300 becomes 255 and -4
    // becomes 0, giving 0xFF0040 below.
    ASSERT_EQ(ClearGraphToColour(part, 300, -4, 64, 0), 0) << "values clamped";
    EXPECT_EQ(ClearGraphToColour(plain, 255, 255, 255, 255), 0) << "not drawable: nothing happens";
    EXPECT_EQ(ClearGraphToColour(-1, 0, 0, 0, 0), -1);
    ClearDrawTarget();
    BlitGraph(100, 100, canvas, 0);
    BlitGraph(200, 100, plain, 0);
    Frame frame = Present();
    EXPECT_EQ(frame.Count(100, 100, 116, 116, 0x0A141E), 16 * 16 - 64);
    EXPECT_EQ(frame.Count(108, 108, 116, 116, 0xFF0040), 64) << "only the derived graph's rectangle";
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(frame.At(200 + x, 100 + y), Pattern(x, y));
}

}  // namespace zb
