// Graphs turned and scaled about a point: the covered pixels against the
// corners worked out by hand, pixel-exact quarter turns and mirrors, the
// shared vertex batch, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/render/render_device.h"
#include "tests/graphics/drawing_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {
constexpr uint32_t SOLID = 0x30A0F0;

struct P {
    double x, y;
};

// Pixels whose centre lies clearly inside the convex quad (in pixel units: pixel (x, y) has its centre
// at (x + 0.5, y + 0.5)) must show the graph, those clearly outside must not.
int CoverageMismatches(const Frame& frame, const P (&quad)[4], double margin) {
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const P& p : quad) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    // Twice the signed area. A single mirror or one negative scale reverses the order of the
    // corners and makes it negative; `sign` then turns the distances round, so that inside stays
    // positive. Mirroring both ways keeps the order.
    double area = 0;
    for (int i = 0; i < 4; ++i) area += quad[i].x * quad[(i + 1) % 4].y - quad[(i + 1) % 4].x * quad[i].y;
    double sign = area > 0 ? 1 : -1;
    int wrong = 0;
    // The border of two pixels around the box catches colour spilled just outside the quad.
    for (int y = static_cast<int>(minY) - 2; y <= static_cast<int>(maxY) + 2; ++y)
        for (int x = static_cast<int>(minX) - 2; x <= static_cast<int>(maxX) + 2; ++x) {
            double cx = x + 0.5, cy = y + 0.5, nearest = 1e9;
            for (int i = 0; i < 4; ++i) {
                P a = quad[i], b = quad[(i + 1) % 4];
                // Signed distance of the pixel's centre from the edge's line. The smallest over
                // the four edges is positive only inside, which holds for convex quads alone.
                double distance =
                    sign * ((b.x - a.x) * (cy - a.y) - (b.y - a.y) * (cx - a.x)) / std::hypot(b.x - a.x, b.y - a.y);
                nearest = std::min(nearest, distance);
            }
            if (std::fabs(nearest) < margin) continue;
            if ((frame.At(x, y) == SOLID) != (nearest > 0)) ++wrong;
        }
    return wrong;
}

// The counter keeps running, so only the difference between two readings says something about a
// test's own drawing.
uint64_t DrawCalls() {
    RenderStatistics statistics{};
    GetRenderStatistics(&statistics);
    return statistics.drawCalls;
}

using Rotated = DrawingTest;
}  // namespace

TEST_F(Rotated, CoversTheQuadOfItsClosedFormCorners) {
    int square = GraphOf(MakeXrgbImage(32, 32, [](int, int) { return SOLID; }));
    int wide = GraphOf(MakeXrgbImage(700, 20, [](int, int) { return SOLID; }));  // three textures
    struct Case {
        const char* name;
        int graph, width, height;
        double x, y, centerX, centerY, scaleX, scaleY, angle;
        int mirrorX, mirrorY;
        bool ex;
    };
    // Rows without `ex` go to DrawGraphRotated, which takes whole coordinates, one scale and no
    // centre. They must therefore give a whole x and y, equal scales and half the graph's size as
    // the centre, or the corners computed below would not describe what was drawn.
    const Case cases[] = {
        {"30 degrees, 1.5 times, about the centre", square, 32, 32, 320, 240, 16, 16, 1.5, 1.5, M_PI / 6, 0, 0, false},
        {"minus 100 degrees, half size", square, 32, 32, 100, 300, 16, 16, 0.5, 0.5, -100 * M_PI / 180, 0, 0, false},
        {"several textures, a quarter turn less 10 degrees", wide, 700, 20, 320, 240, 350, 10, 0.6, 0.6,
         80 * M_PI / 180, 0, 0, false},
        {"about a corner, 2 by 0.75", square, 32, 32, 200.25, 150.5, 0, 0, 2.0, 0.75, 0.4, 0, 0, true},
        {"about an outside point, mirrored both ways", square, 32, 32, 400, 200, -10, 40, 1.25, 1.0, 2.5, 1, 1, true},
        {"negative scale as a mirror", square, 32, 32, 300, 300, 8, 24, -1.5, 1.5, 1.0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        int result =
            c.ex ? DrawGraphRotatedEx(c.x, c.y, c.centerX, c.centerY, c.scaleX, c.scaleY, c.angle, c.graph, 0,
                                      c.mirrorX, c.mirrorY)
                 : DrawGraphRotated(static_cast<int>(c.x), static_cast<int>(c.y), c.scaleX, c.angle, c.graph, 0);
        ASSERT_EQ(result, 0);
        // The closed form: a graph point relative to the centre, scaled, mirrored, turned clockwise
        // (y grows downwards), placed at (x, y).
        double sx = c.mirrorX ? -c.scaleX : c.scaleX, sy = c.mirrorY ? -c.scaleY : c.scaleY;
        double cs = std::cos(c.angle), sn = std::sin(c.angle);
        auto at = [&](double px, double py) {
            // In the first case the top-left corner is (-16, -16) from the centre, or (-24, -24)
            // scaled. Turned by 30 degrees it lands at 320 - 20.78 + 12 = 311.22 and 240 - 12 -
            // 20.78 = 207.22.
            double dx = (px - c.centerX) * sx, dy = (py - c.centerY) * sy;
            return P{c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs};
        };
        P quad[4] = {at(0, 0), at(c.width, 0), at(c.width, c.height), at(0, c.height)};
        Frame frame = Present();
        EXPECT_EQ(CoverageMismatches(frame, quad, 0.02), 0);
        double expectedArea = std::fabs(c.scaleX * c.scaleY) * c.width * c.height;
        // Counts over the whole screen, so it also finds pixels drawn far from the quad, which the
        // coverage check does not scan. Edge pixels need the tolerance: the first case expects
        // 2.25 * 1024 = 2304, give or take about 155.
        EXPECT_NEAR(frame.Count(0, 0, 640, 480, SOLID), expectedArea, expectedArea * 0.05 + 40);
    }
}

TEST_F(Rotated, UnturnedQuarterTurnedAndMirroredArePixelExact) {
    constexpr int W = 32, H = 16;
    int graph = GraphOf(MakeXrgbImage(W, H, Pattern));
    ClearDrawTarget();
    // BlitGraph takes the top-left corner and DrawGraphRotated the centre, so half the size is
    // taken off: (84, 72) for a centre at (100, 80).
    BlitGraph(100 - W / 2, 80 - H / 2, graph, 0);
    Frame blit = Present();
    ClearDrawTarget();
    ASSERT_EQ(DrawGraphRotated(100, 80, 1.0, 0.0, graph, 0), 0);
    EXPECT_EQ(Present().pixels, blit.pixels) << "unturned it is BlitGraph about the centre";

    struct Case {
        const char* name;
        double angle;
        int mirrorX;
        // Where the graph's pixel (i, j) lands, for a centre at (200, 200).
        int (*x)(int i, int j);
        int (*y)(int i, int j);
    };
    // Where an axis is reversed, 1 is taken off because pixel 0 becomes the last one of the span.
    // In the quarter turn pixel (0, 0) lands at x = 200 + 8 - 1 = 207 and y = 200 - 16 = 184, the
    // upper right corner.
    const Case cases[] = {
        {"a quarter turn clockwise", M_PI / 2, 0, [](int, int j) { return 200 + H / 2 - 1 - j; },
         [](int i, int) { return 200 - W / 2 + i; }},
        {"half a turn", M_PI, 0, [](int i, int) { return 200 + W / 2 - 1 - i; },
         [](int, int j) { return 200 + H / 2 - 1 - j; }},
        {"mirrored left to right", 0.0, 1, [](int i, int) { return 200 + W / 2 - 1 - i; },
         [](int, int j) { return 200 - H / 2 + j; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        ASSERT_EQ(DrawGraphRotatedEx(200, 200, W / 2.0, H / 2.0, 1.0, 1.0, c.angle, graph, 0, c.mirrorX, 0), 0);
        Frame frame = Present();
        int wrong = 0;
        for (int j = 0; j < H; ++j)
            for (int i = 0; i < W; ++i) wrong += frame.At(c.x(i, j), c.y(i, j)) != Pattern(i, j);
        EXPECT_EQ(wrong, 0);
        // The loop looks only at the places where graph pixels belong. This count covers the rest:
        // exactly 32 * 16 = 512 pixels may differ from black.
        EXPECT_EQ(frame.Count(0, 0, 640, 480, 0), 640 * 480 - W * H) << "nothing else drawn";
    }
}

TEST_F(Rotated, TurnedGraphsShareTheVertexBatch) {
    int graph = GraphOf(MakeXrgbImage(32, 32, [](int, int) { return SOLID; }));
    ClearDrawTarget();
    // Empties the batch, so that the single call counted at the end belongs to the fifty graphs
    // below.
    PresentScreen();
    uint64_t before = DrawCalls();
    // Every graph gets its own angle and scale, yet all use one texture and the same settings, so
    // they can go out in one call.
    for (int i = 0; i < 50; ++i) DrawGraphRotated(50 + i * 10, 200, 1.0 + i * 0.01, i * 0.37, graph, 0);
    EXPECT_EQ(DrawCalls() - before, 0u) << "nothing drawn on its own, as a bent quad would be";
    PresentScreen();
    EXPECT_EQ(DrawCalls() - before, 1u);
}

TEST_F(Rotated, RefusesWhatIsNoGraphOrNoNumber) {
    int graph = GraphOf(MakeXrgbImage(8, 8, Pattern));
    double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, 0.0, -1, 0), -1);
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, 0.0, -2, 0), -1) << "the back screen is not a graph to draw";
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, 0.0, graph + 1, 0), -1);
    // From here the graph is valid and one number is not: the angle, then a scale, then the
    // position.
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, nan, graph, 0), -1);
    EXPECT_EQ(DrawGraphRotatedEx(10, 10, 4, 4, inf, 1.0, 0.0, graph, 0, 0, 0), -1);
    EXPECT_EQ(DrawGraphRotatedEx(nan, 10, 4, 4, 1.0, 1.0, 0.0, graph, 0, 0, 0), -1);
    // Released only now, because the checks of the numbers above need a graph that exists.
    ReleaseGraph(graph);
    EXPECT_EQ(DrawGraphRotated(10, 10, 1.0, 0.0, graph, 0), -1) << "a released graph";
    ClearDrawTarget();
    EXPECT_EQ(Present().Count(0, 0, 640, 480, 0), 640 * 480);
}

}  // namespace zb
