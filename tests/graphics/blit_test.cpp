// BlitGraph and its relatives and DrawRectangle through the public functions,
// read back pixel for pixel from the presented frame of the headless window.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/render/render_device.h"
#include "tests/graphics/drawing_support.h"
#include "tests/image/image_fixtures.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Neither black nor white, so a pixel drawn black, a pixel left out and a mixed one can be told
// apart.
constexpr uint32_t GREY = 0x808080;

// The far corner is exclusive, so 640, 480 covers the whole screen. The fill is an ordinary
// rectangle and goes through the current draw state: callers that change the blend mode put it
// back to 0 before filling.
void FillScreen(uint32_t rgb) {
    DrawRectangle(0, 0, 640, 480, MakeDisplayColor(rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255), 1);
}

// Multiplies two channel values where 255 stands for one, adding 127 so the division rounds to
// nearest: Mul(60, 128) is 7807 / 255 = 30.
int Mul(int a, int b) { return (a * b + 127) / 255; }
int Channel(uint32_t c, int shift) { return static_cast<int>(c >> shift & 255); }
// Applies one channel formula to blue, green and red in turn and clamps each result to a byte. The
// top byte stays 0, as in the colours the frame is compared with. The formula is a plain function
// pointer, so the lambdas passed here cannot capture; whatever they need comes through p.
uint32_t PerChannel(uint32_t s, uint32_t d, int (*f)(int s, int d, int p), int p) {
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= static_cast<uint32_t>(std::clamp(f(Channel(s, shift), Channel(d, shift), p), 0, 255)) << shift;
    return out;
}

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
    // The pixels just left of, right of and below the graph must still be black, which catches a
    // graph that is one pixel too large or displaced.
    EXPECT_EQ(frame.At(99, 50), 0u);
    EXPECT_EQ(frame.At(120, 50), 0u);
    EXPECT_EQ(frame.At(100, 62), 0u);
}

// Every kind of graph over a grey screen: which pixels show the graph, which the screen, which a mix.
TEST_F(Blit, EveryGraphKindKeepsItsPixelsAndItsTransparency) {
    struct Case {
        const char* name;
        int alphaTestSetting;
        bool transparent;
        uint32_t at00, at10, at20;  // expected pixels (0, 0), (1, 0), (2, 0)
    };
    // The image: (0, 0) black (the transparent colour), (1, 0) 0x204060, (2, 0) 0xC08040 with alpha 128.
    auto argb = [](int x, int) -> uint32_t { return x == 0 ? 0xFF000000u : x == 1 ? 0xFF204060u : 0x80C08040u; };
    // The same colours without alpha, so in the key-colour cases the third pixel is drawn opaque
    // rather than mixed.
    auto rgb = [&](int x, int y) { return argb(x, y) & 0xFFFFFF; };
    // The expected mix at alpha 128 over grey is 0xA08060. For red that is (192 * 128 + 128 * 127
    // + 127) / 255 = 160.
    uint32_t mixed = PerChannel(
        0xC08040, GREY, [](int s, int d, int) { return (s * 128 + d * 127 + 127) / 255; }, 0);
    const Case cases[] = {
        {"key colour, transparency on", 1, true, GREY, 0x204060, 0xC08040},
        {"key colour, transparency off", 1, false, 0x000000, 0x204060, 0xC08040},
        {"no alpha test", 0, true, 0x000000, 0x204060, 0xC08040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the graph is made, because the first and third cases differ in nothing but
        // this setting.
        SetCreateAlphaTestGraph(c.alphaTestSetting);
        int graph = GraphOf(MakeXrgbImage(3, 1, rgb));
        ASSERT_NE(graph, -1);
        FillScreen(GREY);
        BlitGraph(10, 10, graph, c.transparent);
        Frame frame = Present();
        EXPECT_EQ(frame.At(10, 10), c.at00);
        EXPECT_EQ(frame.At(11, 10), c.at10);
        EXPECT_EQ(frame.At(12, 10), c.at20);
        ReleaseGraph(graph);
    }
    // The last case leaves the setting at 0, which would otherwise apply to the graphs made below.
    SetCreateAlphaTestGraph(1);

    // Alpha channel: alpha 255 draws the colour, 128 mixes, and black with alpha 255 stays black.
    int withAlpha = GraphOf(MakeArgbImage(3, 1, argb));
    FillScreen(GREY);
    BlitGraph(10, 10, withAlpha, 1);
    Frame frame = Present();
    EXPECT_EQ(frame.At(10, 10), 0x000000u);
    EXPECT_EQ(frame.At(11, 10), 0x204060u);
    EXPECT_EQ(frame.At(12, 10), mixed);

    // An alpha image: its red channel is the alpha (0 hides the pixel, 128 mixes).
    RasterImage alpha = MakeXrgbImage(3, 1, [](int x, int) -> uint32_t {
        return x == 0 ? 0 : x == 1 ? 0xFFFFFF : 0x808080;
    });
    // The picture is one solid colour, so the differences between the three pixels can come from
    // the alpha image alone.
    int withAlphaImage = GraphOf(MakeXrgbImage(3, 1, [](int, int) { return 0xC08040u; }), &alpha);
    ASSERT_NE(withAlphaImage, -1);
    FillScreen(GREY);
    BlitGraph(10, 10, withAlphaImage, 1);
    frame = Present();
    EXPECT_EQ(frame.At(10, 10), GREY);
    EXPECT_EQ(frame.At(11, 10), 0xC08040u);
    EXPECT_EQ(frame.At(12, 10), mixed);
}

TEST_F(Blit, DxtGraphCopiesItsBlocksAndDrawsThem) {
    // 8 x 8 DXT1: four blocks, each a left half of c0 and a right half of c1.
    DdsFixture dds;
    dds.width = dds.height = 8;
    dds.fourCC = FourCCCode("DXT1");
    // One entry per texel, four to a row: two of the first colour, then two of the second.
    std::array<int, 16> halves{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        Bytes block = DxtColourBlock(0xF800, 0x001F, halves);  // red, blue
        dds.data.insert(dds.data.end(), block.begin(), block.end());
    }
    // Goes through a file because the blocks must reach the loader as they are; a picture made
    // from pixels would hold no DXT data.
    ASSERT_TRUE(WriteBytesToFile("blocks.dds", MakeDds(dds)));
    int graph = LoadGraphFromFile("blocks.dds", 0, 0, 0);
    ASSERT_NE(graph, -1);
    ClearDrawTarget();
    BlitGraph(40, 40, graph, 0);
    Frame frame = Present();
    // Blocks are 4 columns wide, so the low two bits of x give the place inside one: x = 5 is
    // column 1 of the second block and red.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(frame.At(40 + x, 40 + y), (x & 3) < 2 ? 0xFF0000u : 0x0000FFu) << x << "," << y;
}

TEST_F(Blit, WideGraphIsTiledWithoutASeam) {
    // 3,000 x 70 needs a 2,048 and a 1,024 texture; every column must land in its place.
    auto wide = [](int x, int y) { return static_cast<uint32_t>((x & 255) << 16 | (x >> 8) << 8 | (y + 1)); };
    int graph = GraphOf(MakeXrgbImage(3000, 70, wide));
    ASSERT_NE(graph, -1);
    // The steps of 600 are shorter than the 640-pixel screen, so together the offsets show all
    // 3,000 columns. The offset -2048 + 320 puts the join of the two textures at screen column
    // 320.
    for (int offset : {0, -600, -1200, -1800, -2048 + 320, -2400}) {
        SCOPED_TRACE(offset);
        ClearDrawTarget();
        BlitGraph(offset, 100, graph, 0);
        Frame frame = Present();
        // Mismatches are counted and checked once, since one misplaced texture could otherwise
        // report tens of thousands of pixels.
        int wrong = 0;
        for (int y = 0; y < 70; ++y)
            for (int sx = std::max(0, offset); sx < std::min(640, offset + 3000); ++sx)
                if (frame.At(sx, 100 + y) != wide(sx - offset, y)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Blit, DerivedGraphDrawsOnlyItsRectangleAndOutlivesItsSource) {
    int source = GraphOf(MakeXrgbImage(32, 16, Pattern));
    int part = DeriveGraph(5, 3, 10, 6, source);
    ASSERT_NE(part, -1);
    int width = 0, height = 0;
    QueryGraphSize(part, &width, &height);
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 6);
    // The source goes before anything is drawn, so the part must keep the shared picture alive by
    // itself.
    ASSERT_EQ(ReleaseGraph(source), 0);
    ClearDrawTarget();
    BlitGraph(200, 100, part, 0);
    Frame frame = Present();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(frame.At(200 + x, 100 + y), Pattern(5 + x, 3 + y));
    // The 40 x 30 area has 1,200 pixels and the part covers 60, which leaves 1,140 black ones.
    // This relies on Pattern giving no black inside the part.
    EXPECT_EQ(frame.Count(190, 90, 230, 120, 0), 40 * 30 - 60) << "nothing outside the rectangle";
}

// A solid graph S over a solid screen D in each blend mode, against the device's arithmetic.
TEST_F(Blit, BlendModesOnKnownColours) {
    // The channels of the two colours differ widely, so a swapped source and screen or a swapped
    // channel gives another result.
    const uint32_t S = 0x3C78F0, D = 0xC86432;
    // The formula works on one channel. For mode 1 with 128, red is 60 over 200: (60 * 128 + 200 *
    // 127 + 127) / 255 = 130.
    struct Case {
        int mode, parameter;
        int (*expected)(int s, int d, int p);
    };
    // Modes 2 and 5 expect the same sum, 3 and 12 the same difference, and 0 and 6 a plain copy.
    // The formulas for 0, 4, 6, 8 and 9 leave the parameter out. Mode 7 has no row.
    const Case cases[] = {
        {0, 77, [](int s, int, int) { return s; }},
        {1, 128, [](int s, int d, int p) { return (s * p + d * (255 - p) + 127) / 255; }},
        {2, 100, [](int s, int d, int p) { return std::min(255, (s * p + d * 255 + 127) / 255); }},
        {3, 100, [](int s, int d, int p) { return std::max(0, (d * 255 - s * p + 127) / 255); }},
        {4, 200, [](int s, int d, int) { return Mul(d, s); }},
        {5, 60, [](int s, int d, int p) { return std::min(255, (s * p + d * 255 + 127) / 255); }},
        {6, 90, [](int s, int, int) { return s; }},
        {8, 255, [](int, int d, int) { return d; }},
        {9, 255, [](int s, int d, int) { return Mul(s, 255 - d); }},
        {10, 160, [](int s, int d, int p) { return ((255 - s) * p + d * (255 - p) + 127) / 255; }},
        {11, 128, [](int s, int d, int p) { return Mul(d, (s * p + 255 * (255 - p) + 127) / 255); }},
        {12, 100, [](int s, int d, int p) { return std::max(0, (d * 255 - s * p + 127) / 255); }},
    };
    int graph = GraphOf(MakeXrgbImage(8, 8, [&](int, int) { return S; }));
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // The background has to be filled in mode 0, or it would itself be blended with the
        // previous frame's content.
        SelectBlendMode(0, 0);
        FillScreen(D);
        SelectBlendMode(c.mode, c.parameter);
        BlitGraph(50, 50, graph, 0);
        SelectBlendMode(0, 0);
        Frame frame = Present();
        EXPECT_EQ(frame.At(53, 53), PerChannel(S, D, c.expected, c.parameter));
        EXPECT_EQ(frame.At(49, 53), D) << "outside the graph";
    }
}

TEST_F(Blit, BlendParameterIsClampedAndModeZeroIgnoresIt) {
    const uint32_t S = 0x3C78F0, D = 0xC86432;
    int graph = GraphOf(MakeXrgbImage(4, 4, [&](int, int) { return S; }));
    struct Case {
        int mode, parameter;
        uint32_t expected;
    };
    // Full source or full screen colour is the only outcome here, so a parameter used without
    // clamping shows clearly.
    const Case cases[] = {
        {1, 300, S},   // 255: opaque
        {1, -5, D},    // 0: invisible
        {0, 10, S},    // mode 0 draws opaque whatever the parameter
        {13, 128, S},  // no such mode: refused, the previous (0) stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.parameter));
        // Also sets the mode that the refused call must leave in force: with 13 the graph is still
        // drawn opaque.
        SelectBlendMode(0, 0);
        FillScreen(D);
        EXPECT_EQ(SelectBlendMode(c.mode, c.parameter), c.mode > 12 ? -1 : 0);
        BlitGraph(20, 20, graph, 0);
        Frame frame = Present();
        EXPECT_EQ(frame.At(21, 21), c.expected);
    }
}

TEST_F(Blit, TintMultipliesEveryChannel) {
    const uint32_t S = 0x3C78F0;
    int graph = GraphOf(MakeXrgbImage(4, 4, [&](int, int) { return S; }));
    ClearDrawTarget();
    // The tint stays in force for the graph and the rectangle that follow, until it is set back to
    // 255 in each channel.
    SetDrawTint(128, 300, 64);  // 300 counts as 255
    BlitGraph(20, 20, graph, 0);
    DrawRectangle(40, 20, 44, 24, MakeDisplayColor(200, 100, 255), 1);
    SetDrawTint(255, 255, 255);
    BlitGraph(60, 20, graph, 0);
    Frame frame = Present();
    // Red is Mul(60, 128) = 30, green keeps 0x78 because the clamped tint is 255, and blue is
    // Mul(240, 64) = 60, which makes 0x1E783C.
    EXPECT_EQ(frame.At(21, 21), static_cast<uint32_t>(Mul(0x3C, 128) << 16 | 0x78 << 8 | Mul(0xF0, 64)));
    // The rectangle's own colour is tinted the same way: 200, 100, 255 becomes 100, 100, 64.
    EXPECT_EQ(frame.At(41, 21), static_cast<uint32_t>((200 * 128 / 255) << 16 | 100 << 8 | (255 * 64 / 255)));
    EXPECT_EQ(frame.At(61, 21), S);
}

TEST_F(Blit, BilinearFilterMixesNeighboursWhereNearestPicksOne) {
    const uint32_t LEFT = 0x102030, RIGHT = 0xF0E0D0;
    int graph = GraphOf(MakeXrgbImage(2, 1, [&](int x, int) { return x == 0 ? LEFT : RIGHT; }));
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ClearDrawTarget();
        SetFilterMode(mode);
        // Each source pixel becomes four wide. Sampled at pixel centres, the four middle columns
        // fall between the two source centres and mix, while the two at either end keep a pure
        // colour. That is where the count of 4 below comes from.
        StretchBlitGraph(100, 100, 108, 101, graph, 0);
        Frame frame = Present();
        int mixedPixels = 0;
        for (int x = 100; x < 108; ++x) {
            uint32_t c = frame.At(x, 100);
            if (c != LEFT && c != RIGHT) {
                ++mixedPixels;
                // A mixed value must lie strictly between the two reds, so a blend with the black
                // background does not pass.
                EXPECT_GT(Channel(c, 16), 0x10);
                EXPECT_LT(Channel(c, 16), 0xF0);
            }
        }
        if (mode == 0)
            EXPECT_EQ(mixedPixels, 0);
        else
            EXPECT_GE(mixedPixels, 4);
        EXPECT_EQ(frame.At(100, 100), LEFT);
        EXPECT_EQ(frame.At(107, 100), RIGHT);
    }
    // The loop ends with mode 1, and the getter must report the mode last set.
    EXPECT_EQ(GetFilterMode(), 1);
}

TEST_F(Blit, StretchAndMirrorPlaceEverySourcePixel) {
    int graph = GraphOf(MakeXrgbImage(16, 8, Pattern));
    // Pairs a drawing call with the inverse of what it should do: for each screen pixel, source
    // names the graph pixel expected there. One loop can then check mirrored, flipped and enlarged
    // drawings alike.
    struct Case {
        const char* name;
        int (*draw)(int graph);
        int left, top;
        // The source pixel shown at (dx, dy) of the destination, or false outside it.
        bool (*source)(int dx, int dy, int* sx, int* sy);
    };
    // Corners given in reverse order turn the picture round. Drawn from x = 116 to 100, the
    // leftmost screen column still is 100 and shows source column 15.
    const Case cases[] = {
        {"mirrored left to right", [](int g) { return StretchBlitGraph(116, 10, 100, 18, g, 0); }, 100, 10,
         [](int dx, int dy, int* sx, int* sy) {
             *sx = 15 - dx, *sy = dy;
             return dx < 16 && dy < 8;
         }},
        {"MirrorBlitGraph", [](int g) { return MirrorBlitGraph(100, 10, g, 0); }, 100, 10,
         [](int dx, int dy, int* sx, int* sy) {
             *sx = 15 - dx, *sy = dy;
             return dx < 16 && dy < 8;
         }},
        {"upside down", [](int g) { return StretchBlitGraph(100, 18, 116, 10, g, 0); }, 100, 10,
         [](int dx, int dy, int* sx, int* sy) {
             *sx = dx, *sy = 7 - dy;
             return dx < 16 && dy < 8;
         }},
        {"twice the size", [](int g) { return StretchBlitGraph(100, 10, 132, 26, g, 0); }, 100, 10,
         [](int dx, int dy, int* sx, int* sy) {
             *sx = dx / 2, *sy = dy / 2;
             return dx < 32 && dy < 16;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        ASSERT_EQ(c.draw(graph), 0);
        Frame frame = Present();
        int wrong = 0;
        // Starts two pixels before the graph and ends beyond the largest one (32 x 16), so spill
        // on any side is counted.
        for (int dy = -2; dy < 20; ++dy)
            for (int dx = -2; dx < 36; ++dx) {
                int sx = 0, sy = 0;
                // The source functions test the upper bounds only, so negative offsets are ruled
                // out before the call. Pixels outside must be black.
                uint32_t want = dx >= 0 && dy >= 0 && c.source(dx, dy, &sx, &sy) ? Pattern(sx, sy) : 0;
                if (frame.At(c.left + dx, c.top + dy) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Equal x coordinates leave no width, which is an error and not an empty success.
    EXPECT_EQ(StretchBlitGraph(10, 10, 10, 20, graph, 0), -1) << "an empty rectangle";
}

TEST_F(Blit, DrawAreaCutsGraphsAndKeepsTheVisiblePixelsInPlace) {
    int graph = GraphOf(MakeXrgbImage(20, 12, Pattern));
    ClearDrawTarget();
    // Put in order, this is columns 105 to 111 and rows 52 to 57; the right and bottom edges are
    // exclusive.
    SetClipArea(112, 58, 105, 52);  // corners in any order
    BlitGraph(100, 50, graph, 0);
    // Opens the whole screen again, or the next graph would be cut away by the small area.
    SetClipArea(0, 0, 640, 480);
    BlitGraph(-7, -3, graph, 0);   // partly off the screen
    BlitGraph(700, 10, graph, 0);  // wholly off: nothing
    Frame frame = Present();
    int wrong = 0;
    for (int y = 45; y < 70; ++y)
        for (int x = 95; x < 125; ++x) {
            bool inside = x >= 105 && x < 112 && y >= 52 && y < 58;
            if (frame.At(x, y) != (inside ? Pattern(x - 100, y - 50) : 0u)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    // Drawn at (-7, -3), the 20 x 12 graph keeps 13 columns and 9 rows on the screen, and its
    // pixel (7, 3) lands at the origin.
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x) ASSERT_EQ(frame.At(x, y), Pattern(x + 7, y + 3));
    EXPECT_EQ(frame.At(13, 0), 0u);
}

TEST_F(Blit, GraphPartDrawsOnlyThePart) {
    int graph = GraphOf(MakeXrgbImage(20, 12, Pattern));
    for (int mirror : {0, 1}) {
        SCOPED_TRACE(mirror);
        ClearDrawTarget();
        ASSERT_EQ(BlitGraphPart(200, 100, 3, 2, 5, 4, graph, 0, mirror), 0);
        Frame frame = Present();
        int wrong = 0;
        for (int y = 95; y < 110; ++y)
            for (int x = 195; x < 215; ++x) {
                bool inside = x >= 200 && x < 205 && y >= 100 && y < 104;
                int dx = x - 200, dy = y - 100;
                // Mirroring stays inside the part: destination columns 0 to 4 show source columns
                // 7 down to 3, not columns counted from the far side of the whole graph.
                int sx = mirror ? 3 + 5 - 1 - dx : 3 + dx;  // the part itself, turned round
                if (frame.At(x, y) != (inside ? Pattern(sx, 2 + dy) : 0u)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // The draw area is what it was before.
    ClearDrawTarget();
    BlitGraph(300, 300, graph, 0);
    // This is the graph's last pixel, which a draw area still cut down to the part would hide.
    EXPECT_EQ(Present().At(319, 311), Pattern(19, 11));
}

TEST_F(Blit, RectangleOutlineAndFillCoverage) {
    uint32_t green = MakeDisplayColor(0, 255, 0);
    struct Case {
        const char* name;
        int x1, y1, x2, y2, fill;
        int count;                                             // green pixels
        int insideLeft, insideTop, insideRight, insideBottom;  // all green there
    };
    // The far edges are exclusive: 10 to 20 is 10 pixels, so a fill has 100 and an outline 4 * 10
    // - 4 = 36, with each corner counted once. The fill cut by the screen keeps 3 x 2 = 6.
    const Case cases[] = {
        {"fill", 10, 10, 20, 20, 1, 100, 10, 10, 20, 20},
        {"fill, corners swapped", 20, 20, 10, 10, 1, 100, 10, 10, 20, 20},
        {"fill of no width", 10, 10, 10, 20, 1, 0, 0, 0, 0, 0},
        {"outline", 10, 10, 20, 20, 0, 36, 10, 10, 20, 11},
        {"outline, corners swapped", 20, 20, 10, 10, 0, 36, 10, 19, 20, 20},
        {"fill cut by the screen", -5, -5, 3, 2, 1, 6, 0, 0, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearDrawTarget();
        EXPECT_EQ(DrawRectangle(c.x1, c.y1, c.x2, c.y2, green, c.fill), 0);
        Frame frame = Present();
        EXPECT_EQ(frame.Count(0, 0, 640, 480, 0x00FF00), c.count);
        // The second rectangle must be wholly green. For the outlines it is a single edge row, the
        // top one or the bottom one, and for the empty fill its area is 0.
        int area = (c.insideRight - c.insideLeft) * (c.insideBottom - c.insideTop);
        EXPECT_EQ(frame.Count(c.insideLeft, c.insideTop, c.insideRight, c.insideBottom, 0x00FF00), area);
    }
    // The outline's inside stays untouched.
    ClearDrawTarget();
    DrawRectangle(10, 10, 20, 20, green, 0);
    Frame frame = Present();
    // Inside the one-pixel border lie 8 x 8 pixels. The two checks after it cover the left and the
    // right edge, which the table does not.
    EXPECT_EQ(frame.Count(11, 11, 19, 19, 0x00FF00), 0);
    EXPECT_EQ(frame.Count(10, 10, 11, 20, 0x00FF00), 10);
    EXPECT_EQ(frame.Count(19, 10, 20, 20, 0x00FF00), 10);
    // The draw area cuts fills.
    ClearDrawTarget();
    SetClipArea(0, 0, 15, 15);
    DrawRectangle(10, 10, 20, 20, green, 1);
    // The area stops at 15, so 5 x 5 of the fill's pixels remain.
    EXPECT_EQ(Present().Count(0, 0, 640, 480, 0x00FF00), 25);
}

TEST_F(Blit, DisplayColoursPackAndSplitForTheScreen) {
    EXPECT_EQ(MakeDisplayColor(255, 255, 255), 0xFFFFFFFFu);
    // A channel of 256 wraps to 0 here, unlike the draw tint, where too large a value counts as
    // 255.
    EXPECT_EQ(MakeDisplayColor(256, 0, 0), MakeDisplayColor(0, 0, 0));
    EXPECT_EQ(MakeDisplayColor(0, 0, 0), 0xFF000000u);
    int r = 0, g = 0, b = 0;
    SplitDisplayColor(MakeDisplayColor(12, 34, 56), &r, &g, &b);
    EXPECT_EQ(r, 12);
    EXPECT_EQ(g, 34);
    EXPECT_EQ(b, 56);
}

TEST_F(Blit, ExtremeCoordinatesDrawNothingAndNeverOverflow) {
    int graph = GraphOf(MakeXrgbImage(20, 12, Pattern));
    // The smallest int is written as a difference because 2147483648 does not fit an int literal.
    const int big = 2147483647, small = -2147483647 - 1;
    ClearDrawTarget();
    EXPECT_EQ(BlitGraph(big, big, graph, 0), 0);
    EXPECT_EQ(BlitGraph(small, small, graph, 0), 0);
    EXPECT_EQ(MirrorBlitGraph(big, 0, graph, 0), 0);
    // The distance between these corners is larger than an int can hold, so a width computed in
    // int would overflow.
    EXPECT_EQ(StretchBlitGraph(small, small, big, big, graph, 0), 0);
    EXPECT_EQ(BlitGraphPart(big, big, big, big, big, big, graph, 0, 1), 0);
    // Accepts both 0 and an error; only a positive result fails.
    EXPECT_LE(StretchBlitGraphPart(0, 0, big, big, big, big, 1, 1, graph, 0), 0);  // the part lies beyond the graph
    EXPECT_EQ(DrawRectangle(small, small, big, big, MakeDisplayColor(1, 2, 3), 0), 0);
    // The quotient is NaN, and the other corners are far beyond the int range, so converting them
    // unchecked would be undefined.
    EXPECT_EQ(DrawGraphOnQuad(1e30f, 0, -1e30f, 0, 0.0f / 0.0f, 5, 3, 1e38f, graph, 0), 0);
    // An area this large must be cut to the screen, and the graph drawn next shows that drawing
    // still works.
    SetClipArea(small, small, big, big);
    EXPECT_EQ(BlitGraph(3, 4, graph, 0), 0);
    EXPECT_EQ(Present().At(3, 4), Pattern(0, 0)) << "the draw area is the whole screen";
}

TEST_F(Blit, MipLevelsAreCopiedOrMadeAndShownWhenTheGraphShrinks) {
    // DXT1 with its own second level (a green block); 32-bit with three levels made by halving.
    DdsFixture dxt;
    dxt.width = dxt.height = 8;
    dxt.fourCC = FourCCCode("DXT1");
    // The mip count counts only with its flag, 0x20000. The caps bits added below mark the file as
    // a complex surface with mip levels.
    dxt.flags |= 0x20000;
    dxt.mipCount = 2;
    dxt.caps |= 0x400008;
    std::array<int, 16> halves{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        Bytes block = DxtColourBlock(0xF800, 0x001F, halves);
        dxt.data.insert(dxt.data.end(), block.begin(), block.end());
    }
    // With no indices given, each texel takes the first colour, so the 4 x 4 second level is plain
    // green, a colour the first level does not have.
    Bytes green = DxtColourBlock(0x07E0, 0x0000, {});
    dxt.data.insert(dxt.data.end(), green.begin(), green.end());
    ASSERT_TRUE(WriteBytesToFile("mips.dds", MakeDds(dxt)));

    DdsFixture plain;
    plain.width = plain.height = 8;
    plain.flags |= 0x20000;
    plain.mipCount = 3;
    plain.caps |= 0x400008;
    plain.pixelFlags = 0x40;  // RGB
    plain.bitCount = 32;
    plain.masks[0] = 0xFF0000, plain.masks[1] = 0xFF00, plain.masks[2] = 0xFF;
    // Levels of 8 x 8, 4 x 4 and 2 x 2 hold 64, 16 and 4 pixels. Only the first is coloured, so
    // the levels stored in the file would show as black if they were used.
    for (int i = 0; i < 64 + 16 + 4; ++i) Put32(&plain.data, i < 64 ? 0x00C06020u : 0x00000000u);
    ASSERT_TRUE(WriteBytesToFile("plain.dds", MakeDds(plain)));

    int blocks = LoadGraphFromFile("mips.dds", 0, 0, 0);
    int made = LoadGraphFromFile("plain.dds", 0, 0, 0);
    ASSERT_NE(blocks, -1);
    ASSERT_NE(made, -1);
    ClearDrawTarget();
    BlitGraph(10, 10, blocks, 0);
    BlitGraph(30, 10, made, 0);
    SetFilterMode(2);  // linear between mip levels
    // Shrinking 8 x 8 to 4 x 4 halves each side, which selects the second level exactly, so the
    // expected colours need no mixing.
    StretchBlitGraph(10, 30, 14, 34, blocks, 0);
    StretchBlitGraph(30, 30, 34, 34, made, 0);
    SetFilterMode(0);
    Frame frame = Present();
    EXPECT_EQ(frame.At(10, 10), 0xFF0000u);
    // Pixel (17, 17) is the last of the 8 x 8 graph, in the right half of its block and therefore
    // blue.
    EXPECT_EQ(frame.At(17, 17), 0x0000FFu);
    EXPECT_EQ(frame.Count(30, 10, 38, 18, 0xC06020), 64);
    EXPECT_EQ(frame.Count(10, 30, 14, 34, 0x00FF00), 16) << "the file's own second level";
    EXPECT_EQ(frame.Count(30, 30, 34, 34, 0xC06020), 16) << "levels made from the first, not the file's black ones";
}

}  // namespace zb
