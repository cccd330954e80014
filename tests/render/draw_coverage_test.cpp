// Drawing on the software device against hand-computed expectations: how
// primitives cover pixels. Rectangle outlines and fills, rotated and bent quads,
// the top-left fill rule on shared edges, viewport and scissor clipping, the six
// primitive types, and hostile vertices and states that must stay inside the viewport.
#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <utility>

#include "tests/render/draw_test_fixture.h"

namespace zb {
namespace {

// ---------------------------------------------------------------- rectangles
TEST_F(DrawTest, RectangleOutlineAndFillCoverExactlyTheirPixels) {
    // Everything the lambda depends on is set inside it, the clear included, so each run starts
    // from a black target and leftovers of an earlier run cannot pass for coverage.
    WithAndWithoutFastPaths([&] {
        // Additive blending shows a pixel drawn twice as 0x20.
        for (int fill = 0; fill < 2; ++fill) {
            SCOPED_TRACE(fill ? "filled" : "outline");
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            SetColourStates();
            SetAdditive();
            if (fill) {
                DrawRectangle(10, 10, 20, 20, 0xFF101010);
            } else {
                // The outline of (10, 10)-(20, 20) as four one-pixel bars.
                DrawRectangle(10, 10, 20, 11, 0xFF101010);
                // The bars are cut so that no corner belongs to two of them: the top bar has row
                // 10 for x 10 to 19, the side bars start at row 11 and own (10, 19) and (19, 19),
                // and the bottom bar keeps only x 11 to 18. Lengthening any bar by a pixel into
                // its neighbour would add the colour twice and fail the comparison.
                DrawRectangle(19, 11, 20, 20, 0xFF101010);
                DrawRectangle(10, 11, 11, 20, 0xFF101010);
                DrawRectangle(11, 19, 19, 20, 0xFF101010);
            }
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(backHeight); ++y)
                for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                    // Right and bottom edges are exclusive: a rectangle from 10 to 20 owns pixels
                    // 10 to 19.
                    bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
                    bool border = inside && (x == 10 || x == 19 || y == 10 || y == 19);
                    bool covered = fill ? inside : border;
                    ASSERT_EQ(PixelAt(pixels, backWidth, x, y), covered ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
                }
        }
    });
}

TEST_F(DrawTest, EmptyRectanglesDrawNothing) {
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    SetColourStates();
    // One rectangle has no width and the other no height. Both are white on black, so even a
    // single stray row or column would show.
    DrawRectangle(10, 10, 10, 20, 0xFFFFFFFF);
    DrawRectangle(10, 10, 20, 10, 0xFFFFFFFF);
    std::vector<uint32_t> pixels = ReadBackBuffer();
    for (uint32_t pixel : pixels) ASSERT_EQ(pixel, 0xFF000000u);
}

// ---------------------------------------------------------------- rotated and bent quads

TEST_F(DrawTest, QuarterTurnedParallelogramShowsTheTextureTurned) {
    // Each texel of an 8 x 8 texture has to be told apart by its position here, otherwise a wrong
    // turn or a mirrored copy could still compare equal.
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    for (uint32_t filter : {D3DTEXF_POINT, D3DTEXF_LINEAR}) {
        WithAndWithoutFastPaths([&] {
            IDirect3DSurface9* target = ArgbTarget();
            SetTextureCopyStates(texture, filter);
            // Turned a quarter clockwise: the texture's left column becomes the top row.
            float l = 9.5f, t = 4.5f, r = l + 8, b = t + 8;
            // Pixel centres lie on whole coordinates, so an edge at 9.5 makes 10 the first column
            // and 17 the last. Along the top edge u stays 0 while v falls from 1 to 0. The corners
            // tr and bl carry a diffuse colour of 0, so any influence of the vertex colour on the
            // copied texels would show.
            TexturedVertex tl = {l, t, 0.2f, 1, 0xFFFFFFFF, 0, 1}, tr = {r, t, 0.2f, 1, 0, 0, 0};
            TexturedVertex bl = {l, b, 0.2f, 1, 0, 1, 1}, br = {r, b, 0.2f, 1, 0xFFFFFFFF, 1, 0};
            // Both triangles use the diagonal from tr to bl and have the same winding, so together
            // they cover the square whatever single winding is culled or kept.
            TexturedVertex quad[6] = {tl, tr, bl, br, bl, tr};
            Draw(D3DPT_TRIANGLELIST, 2, quad, sizeof(TexturedVertex));
            std::vector<uint32_t> pixels = ReadPixels(target);
            for (int b2 = 0; b2 < 8; ++b2)
                for (int a = 0; a < 8; ++a) {
                    // Column a samples v = 1 - (a + 0.5) / 8 and row b2 samples u = (b2 + 0.5) /
                    // 8. Pixel (10, 5) therefore reads u = 1/16, v = 15/16, which is texel column
                    // 0 of row 7, index 56. Each sample falls on a texel centre, which is why
                    // linear filtering must give the same exact values as point filtering.
                    uint32_t want = CoordinateTexels()[(7 - a) * 8 + b2];
                    ASSERT_EQ(PixelAt(pixels, 32, 10 + a, 5 + b2), want) << a << ", " << b2;
                }
            // Columns 9 and 18 are the direct neighbours of the covered columns 10 to 17, so a
            // half-pixel error in the edges shows up here.
            EXPECT_EQ(PixelAt(pixels, 32, 9, 5), kBackground);
            EXPECT_EQ(PixelAt(pixels, 32, 18, 5), kBackground);
        });
    }
}

// The 8 x 8 vertex grid and index list that the library draws for a quad that is not a parallelogram.
void DrawGrid(IDirect3DDevice9* device, const float corner[4][2], const float uv[4][2]) {
    // Corners come in the order top left, top right, bottom left, bottom right. Each grid row runs
    // from a point on the left side to a point on the right side, and the vertices are spaced
    // evenly between them.
    TexturedVertex grid[64];
    for (int r = 0; r < 8; ++r) {
        // Dividing by 7, not 8, puts row 0 and row 7 exactly on the corners: eight vertices a side
        // make seven cells. The s values are the row's start on the left side, the e values its
        // end on the right side.
        float sx = corner[0][0] + (corner[2][0] - corner[0][0]) * r / 7,
              sy = corner[0][1] + (corner[2][1] - corner[0][1]) * r / 7;
        float ex = corner[1][0] + (corner[3][0] - corner[1][0]) * r / 7,
              ey = corner[1][1] + (corner[3][1] - corner[1][1]) * r / 7;
        for (int c = 0; c < 8; ++c) {
            // Vertices are stored row by row, so vertex (r, c) has index r * 8 + c; the strip
            // indices must follow the same layout. In the initialiser below u changes only with
            // the column and v only with the row, which suits an upright texture rectangle.
            TexturedVertex& v = grid[r * 8 + c];
            v = {sx + (ex - sx) * c / 7,
                 sy + (ey - sy) * c / 7,
                 0.2f,
                 1.0f,
                 0xFFFFFFFF,
                 uv[0][0] + (uv[1][0] - uv[0][0]) * c / 7,
                 uv[0][1] + (uv[2][1] - uv[0][1]) * r / 7};
        }
    }
    std::vector<uint16_t> indices = GridStripIndices();
    device->SetFVF(TEXTURED_FVF);
    // An ASSERT that fails here returns from this helper only; the calling test carries on with
    // its own checks.
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    // A strip of n indices makes n - 2 triangles, hence the count. The 0 and 64 declare the range
    // of vertices the indices may use, which is the whole grid.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, 64, static_cast<uint32_t>(indices.size() - 2),
                                             indices.data(), D3DFMT_INDEX16, grid, sizeof(TexturedVertex)),
              D3D_OK);
    device->EndScene();
}

TEST_F(DrawTest, BentQuadGridCoversTheQuadOnceAndAGridOfARectangleIsTheBlit) {
    // A trapezoid: its right side runs from (70, 0) to (35, 70) (from the corner at pixel edges),
    // so row y holds the pixels x < 69.25 - y / 2.
    MakeDevice(80, 80);
    // The right side loses 35 pixels over 70 rows, half a pixel a row. At the centre of row y it
    // lies at 69.5 - (y + 0.5) / 2 = 69.25 - y / 2, so row 0 ends with pixel 69, row 1 with 68 and
    // row 69 with 34. The limit always ends in .25 or .75, so no pixel centre sits on the slanted
    // side and the expectation needs no tie rule.
    const float trapezoid[4][2] = {{-0.5f, -0.5f}, {69.5f, -0.5f}, {-0.5f, 69.5f}, {34.5f, 69.5f}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // All texels are equal, so texture coordinates cannot affect this half of the test. Only
    // coverage counts: with additive blending a gap between cells stays black and an overlap reads
    // 0x20.
    IDirect3DTexture9* white = MakeArgbTexture(8, 8, std::vector<uint32_t>(64, 0xFF101010));
    // The same outline is drawn both ways against one expectation, so the many inner edges of the
    // grid may neither add nor lose a pixel compared with two plain triangles.
    for (int asTriangles = 0; asTriangles < 2; ++asTriangles) {
        SCOPED_TRACE(asTriangles ? "as two triangles" : "as the grid");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        SetTextureCopyStates(white);
        SetAdditive();
        if (asTriangles) {
            TexturedVertex v[4];
            for (int i = 0; i < 4; ++i)
                v[i] = {trapezoid[i][0], trapezoid[i][1], 0.2f, 1, 0xFFFFFFFF, uv[i][0], uv[i][1]};
            TexturedVertex list[6] = {v[0], v[1], v[2], v[3], v[2], v[1]};
            Draw(D3DPT_TRIANGLELIST, 2, list, sizeof(TexturedVertex));
        } else {
            DrawGrid(device, trapezoid, uv);
        }
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 80; ++x) {
                // Both sides of the inequality are shifted by half a pixel against the formula
                // above, which leaves the result the same.
                bool inside = y < 70 && x + 0.5 < 69.75 - y / 2.0;
                ASSERT_EQ(PixelAt(pixels, 80, x, y), inside ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
            }
    }
    // An undistorted quad through the grid gives the one-to-one blit.
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    IDirect3DSurface9* target = ArgbTarget();
    SetTextureCopyStates(texture);
    // Edges at 2.5 and 10.5 give pixels 3 to 10, and 3.5 and 11.5 give rows 4 to 11. The cells are
    // 8/7 of a pixel wide, so their borders fall at uneven places inside the pixels, yet the
    // interpolated coordinates must still pick exactly one texel for each pixel.
    const float square[4][2] = {{2.5f, 3.5f}, {10.5f, 3.5f}, {2.5f, 11.5f}, {10.5f, 11.5f}};
    DrawGrid(device, square, uv);
    std::vector<uint32_t> pixels = ReadPixels(target);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(pixels, 32, 3 + x, 4 + y), CoordinateTexels()[y * 8 + x]);
    EXPECT_EQ(PixelAt(pixels, 32, 2, 4), kBackground);
    EXPECT_EQ(PixelAt(pixels, 32, 11, 4), kBackground);
}

// ---------------------------------------------------------------- the top-left rule
TEST_F(DrawTest, SharedEdgesDrawEveryPixelOnce) {
    SetColourStates();
    SetAdditive();
    // The whole back buffer is compared, so the check finds gaps, double hits and spill outside
    // the shape alike. Right and bottom are exclusive.
    auto check = [&](int left, int top, int right, int bottom) {
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < static_cast<int>(backHeight); ++y)
            for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                bool inside = x >= left && x < right && y >= top && y < bottom;
                ASSERT_EQ(PixelAt(pixels, backWidth, x, y), inside ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
            }
    };
    {
        SCOPED_TRACE("fan around a centre, edges through pixel centres");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The first point is the centre, followed by the ring in order around it. With whole
        // coordinates the spokes run straight through pixel centres: (9, 9) lies on the spoke to
        // (12, 12) and belongs to two triangles' edges, but only one of them may draw it.
        const float points[9][2] = {{8, 8}, {4, 4}, {8, 4}, {12, 4}, {12, 8}, {12, 12}, {8, 12}, {4, 12}, {4, 8}};
        ColourVertex fan[10];
        for (int i = 0; i < 10; ++i) {
            // The tenth vertex repeats ring point 1 to close the fan; ten vertices make eight
            // triangles.
            const float* p = points[i < 9 ? i : 1];
            fan[i] = {p[0], p[1], 0.2f, 1, 0xFF101010};
        }
        Draw(D3DPT_TRIANGLEFAN, 8, fan, sizeof(ColourVertex));
        // The outer edges pass through pixel centres as well. Left and top edges own theirs and
        // right and bottom edges do not, so pixel 4 is drawn and pixel 12 is not.
        check(4, 4, 12, 12);
    }
    {
        SCOPED_TRACE("jittered mesh, both windings");
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        // The seed is fixed and the generator's output is defined by the C++ standard, so every
        // run builds the same mesh and a failure can be repeated.
        std::mt19937 random(7);
        float grid[7][7][2];
        for (int j = 0; j < 7; ++j)
            for (int i = 0; i < 7; ++i) {
                float x = 2.0f + i * 6, y = 3.0f + j * 6;
                // Inner points move by whole 1/256 steps (at most a pixel, so every cell stays convex),
                // some landing on pixel centres.
                if (i > 0 && i < 6) x += static_cast<float>(static_cast<int>(random() % 512) - 256) / 256.0f;
                // The offset runs from -1 to 255/256. The x and y tests are separate: points on
                // the rim may slide along their side but never leave it, so the outline stays the
                // exact rectangle (2, 3)-(38, 39) that the final check needs. Steps of 1/256 are
                // exact in a float at this size, so neighbouring cells share identical corners.
                if (j > 0 && j < 6) y += static_cast<float>(static_cast<int>(random() % 512) - 256) / 256.0f;
                grid[j][i][0] = x;
                grid[j][i][1] = y;
            }
        std::vector<ColourVertex> list;
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 6; ++i) {
                const float* a = grid[j][i];
                const float* b = grid[j][i + 1];
                const float* c = grid[j + 1][i];
                const float* d = grid[j + 1][i + 1];
                const float* triangles[2][3] = {{a, b, d}, {a, d, c}};
                // Even cells are split along a-d. Odd cells become (a, b, c) and (b, d, c), split
                // along b-c, so diagonals of both directions are tested.
                if ((i + j) % 2) {
                    triangles[0][2] = c;
                    triangles[1][0] = b;
                }
                for (auto& t : triangles) {
                    // Swapping two corners reverses the winding without changing the area.
                    // Neighbours thus meet with the shared edge running in either direction, and
                    // ownership of its pixels must not depend on that.
                    if (random() % 2) std::swap(t[1], t[2]);
                    for (const float* p : t) list.push_back({p[0], p[1], 0.2f, 1, 0xFF101010});
                }
            }
        Draw(D3DPT_TRIANGLELIST, static_cast<uint32_t>(list.size() / 3), list.data(), sizeof(ColourVertex));
        check(2, 3, 38, 39);
    }
}

// ---------------------------------------------------------------- clipping
TEST_F(DrawTest, ViewportAndScissorClipDrawingAndClears) {
    struct ClipCase {
        const char* name;
        D3DVIEWPORT9 viewport;
        bool scissorOn;
        RECT scissor;
        int left, top, right, bottom;  // what stays drawn
    };
    // A viewport is given as position and size, a scissor as edges. In the second case the
    // viewport spans 5 to 15 both ways and the scissor 8 to 20 by 2 to 12, so what remains is 8 to
    // 15 by 5 to 12. The first case has the same scissor switched off, which must then have no
    // effect.
    const ClipCase cases[] = {
        {"viewport", {5, 5, 10, 10, 0, 1}, false, {8, 2, 20, 12}, 5, 5, 15, 15},
        {"viewport and scissor", {5, 5, 10, 10, 0, 1}, true, {8, 2, 20, 12}, 8, 5, 15, 12},
        {"scissor alone", {0, 0, 64, 48, 0, 1}, true, {8, 2, 20, 12}, 8, 2, 20, 12},
    };
    IDirect3DTexture9* texture = MakeArgbTexture(64, 64, std::vector<uint32_t>(64 * 64, 0xFFFFFFFF));
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int what = 0; what < 3; ++what) {
            SCOPED_TRACE(what == 0 ? "rectangle" : what == 1 ? "sprite" : "clear");
            WithAndWithoutFastPaths([&] {
                // Clears obey the viewport and the scissor, so both are opened up before the black
                // clear. Otherwise white pixels of the previous case would survive outside the
                // current clip area.
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
                D3DVIEWPORT9 whole = {0, 0, backWidth, backHeight, 0, 1};
                device->SetViewport(&whole);
                device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
                ASSERT_EQ(device->SetViewport(&c.viewport), D3D_OK);
                device->SetScissorRect(&c.scissor);
                device->SetRenderState(D3DRS_SCISSORTESTENABLE, c.scissorOn);
                if (what == 0) {
                    SetColourStates();
                    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                    // The rectangle reaches past the back buffer on all sides, so only the clip
                    // area can limit the result.
                    DrawRectangle(-10, -10, 100, 100, 0xFFFFFFFF);
                } else if (what == 1) {
                    SetTextureCopyStates(texture);
                    // The sprite covers -3 to 61 by -2 to 62, which contains the clip area of
                    // every case, and its negative start makes clipping work on the left and top
                    // too.
                    DrawSprite(-3, -2, 64, 64);
                } else {
                    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
                }
                std::vector<uint32_t> pixels = ReadBackBuffer();
                for (int y = 0; y < static_cast<int>(backHeight); ++y)
                    for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                        bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                        ASSERT_EQ(PixelAt(pixels, backWidth, x, y), inside ? 0xFFFFFFFFu : 0xFF000000u)
                            << x << ", " << y;
                    }
            });
        }
    }
    device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
}

TEST_F(DrawTest, SpritesPartlyOutsideKeepTheirVisibleTexelsInPlace) {
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    WithAndWithoutFastPaths([&] {
        IDirect3DSurface9* target = ArgbTarget();
        SetTextureCopyStates(texture);
        // Clipping must not shift the picture. This sprite loses three columns and five rows, so
        // pixel (0, 0) shows texel (3, 5), index 43. The next one runs off the right and bottom
        // and keeps its columns 0 to 3 and rows 0 to 4.
        DrawSprite(-3, -5, 8, 8);
        DrawSprite(28, 27, 8, 8);
        std::vector<uint32_t> pixels = ReadPixels(target);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) ASSERT_EQ(PixelAt(pixels, 32, x, y), CoordinateTexels()[(y + 5) * 8 + x + 3]);
        for (int y = 27; y < 32; ++y)
            for (int x = 28; x < 32; ++x)
                ASSERT_EQ(PixelAt(pixels, 32, x, y), CoordinateTexels()[(y - 27) * 8 + x - 28]);
    });
}

// ---------------------------------------------------------------- primitive types
TEST_F(DrawTest, EveryPrimitiveTypeCoversItsPixels) {
    struct Case {
        const char* name;
        D3DPRIMITIVETYPE type;
        uint32_t count;
        std::vector<std::pair<float, float>> points;
        bool lastPixel;
        std::vector<std::pair<int, int>> pixels;  // listed pixels, or a rectangle when empty
        RECT area;
    };
    // Worked through for the points: (4.5, 4.5) spans 4 up to but not including 5, so it takes
    // pixel 4 and not 5. (6.4, 7.6) spans 5.9 to 6.9 by 7.1 to 8.1 and lands on (6, 8).
    const Case cases[] = {
        // A point covers the pixel whose centre lies in [x - 0.5, x + 0.5) x [y - 0.5, y + 0.5).
        {"points", D3DPT_POINTLIST, 3, {{2, 3}, {4.5f, 4.5f}, {6.4f, 7.6f}}, true, {{2, 3}, {4, 4}, {6, 8}}, {}},
        {"lines without last pixels",
         D3DPT_LINELIST,
         2,
         {{2, 10}, {6, 10}, {0, 20}, {3, 23}},
         false,
         {{2, 10}, {3, 10}, {4, 10}, {5, 10}, {0, 20}, {1, 21}, {2, 22}},
         {}},
        {"lines with last pixels",
         D3DPT_LINELIST,
         1,
         {{2, 10}, {2, 13}},
         true,
         {{2, 10}, {2, 11}, {2, 12}, {2, 13}},
         {}},
        {"line strip",
         D3DPT_LINESTRIP,
         2,
         {{2, 30}, {5, 30}, {5, 32}},
         true,
         {{2, 30}, {3, 30}, {4, 30}, {5, 30}, {5, 31}, {5, 32}},
         {}},
        {"triangle strip",
         D3DPT_TRIANGLESTRIP,
         2,
         {{20, 20}, {28, 20}, {20, 24}, {28, 24}},
         true,
         {},
         {20, 20, 28, 24}},
        {"triangle fan", D3DPT_TRIANGLEFAN, 2, {{30, 2}, {40, 2}, {40, 8}, {30, 8}}, true, {}, {30, 2, 40, 8}},
        {"triangle list",
         D3DPT_TRIANGLELIST,
         2,
         {{1, 40}, {9, 40}, {1, 44}, {9, 40}, {9, 44}, {1, 44}},
         true,
         {},
         {1, 40, 9, 44}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WithAndWithoutFastPaths([&] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            SetColourStates();
            SetAdditive();
            // Without last pixels the line from (2, 10) to (6, 10) stops at 5; with them the line
            // down to (2, 13) includes 13. In the strip the joint (5, 30) ends one segment and
            // starts the next, and must still be drawn once.
            device->SetRenderState(D3DRS_LASTPIXEL, c.lastPixel);
            std::vector<ColourVertex> vertices;
            for (auto [x, y] : c.points) vertices.push_back({x, y, 0.2f, 1, 0xFF101010});
            Draw(c.type, c.count, vertices.data(), sizeof(ColourVertex));
            std::vector<uint32_t> pixels = ReadBackBuffer();
            for (int y = 0; y < static_cast<int>(backHeight); ++y)
                for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                    // Lines and points name their pixels one by one, while the triangle cases
                    // leave the list empty and use the area. A new case with an empty list is
                    // therefore always judged by its rectangle.
                    bool covered =
                        c.pixels.empty()
                            ? x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom
                            : std::find(c.pixels.begin(), c.pixels.end(), std::make_pair(x, y)) != c.pixels.end();
                    ASSERT_EQ(PixelAt(pixels, backWidth, x, y), covered ? 0xFF101010u : 0xFF000000u) << x << ", " << y;
                }
        });
    }
    // This puts back the Direct3D 9 default, whatever value the last case used.
    device->SetRenderState(D3DRS_LASTPIXEL, 1);
}

TEST_F(DrawTest, IndexedDrawsRefuseIndicesOutsideTheirVertices) {
    SetColourStates();
    ColourVertex vertices[4] = {
        {0, 0, 0, 1, 0xFFFFFFFF}, {8, 0, 0, 1, 0xFFFFFFFF}, {0, 8, 0, 1, 0xFFFFFFFF}, {8, 8, 0, 1, 0xFFFFFFFF}};
    // Four vertices allow indices 0 to 3. The bad list differs from the good one only in its last
    // entry, 4, one past the end, so a check of just the first triangle would miss it.
    const uint16_t good[6] = {0, 1, 2, 3, 2, 1}, bad[6] = {0, 1, 2, 3, 2, 4};
    const uint32_t wide[6] = {0, 1, 2, 3, 2, 1};
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, good, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, wide, D3DFMT_INDEX32, vertices,
                                             sizeof(ColourVertex)),
              D3D_OK);
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, bad, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    // The good indices are refused here because the declared range is now 1 to 3 and the list
    // contains 0.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 1, 3, 2, good, D3DFMT_INDEX16, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    // A colour format is no index format, so the size of an index would be undefined.
    EXPECT_EQ(device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, good, D3DFMT_A8R8G8B8, vertices,
                                             sizeof(ColourVertex)),
              D3DERR_INVALIDCALL);
    // A stride smaller than the vertex format and untransformed vertices are refused too.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, 16), D3DERR_INVALIDCALL);
    // Position and diffuse colour take 16 bytes in this format, so the stride of 20 is large
    // enough and the refusal comes from the untransformed position alone.
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(ColourVertex)), D3DERR_INVALIDCALL);
    device->EndScene();
    // Outside a scene nothing is drawn.
    device->SetFVF(COLOUR_FVF);
    // The vertex format is valid again before this call, which leaves the missing scene as the
    // only reason for the refusal.
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, vertices, sizeof(ColourVertex)), D3DERR_INVALIDCALL);
}

TEST_F(DrawTest, HostileVerticesAndStatesStayInsideTheViewport) {
    // Numbers of every kind (NaN, infinities, huge, negative rhw) and states out of range: nothing may be
    // written outside the viewport, and nothing may be read outside a texture.
    std::mt19937 random(99);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              0.0f,
                              -0.0f,
                              1e-30f,
                              3e9f,
                              -3e9f};
    // A quarter of the results are special values. The rest lie between -0.5 and just under 1.5
    // times the scale: for 80 that is -40 to 120, a mix of positions inside and around the
    // viewport.
    auto number = [&](float scale) {
        if (random() % 4 == 0) return specials[random() % 10];
        return (static_cast<float>(random() % 20000) / 10000.0f - 0.5f) * scale;
    };
    IDirect3DTexture9* texture = MakeArgbTexture(8, 8, CoordinateTexels());
    // The temporary vector lives until the end of this statement, so its pointer is valid only
    // during the call.
    IDirect3DTexture9* small = MakeTexture(D3DFMT_A4R4G4B4, 4, 4, std::vector<uint16_t>(16, 0x8F0F).data());
    for (int round = 0; round < 300; ++round) {
        // The previous round left a random scissor and the small viewport behind. Both must be
        // reset before the clear, or pixels from that round could be taken for this one's.
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, 0);
        D3DVIEWPORT9 whole = {0, 0, backWidth, backHeight, 0, 1};
        device->SetViewport(&whole);
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        D3DVIEWPORT9 viewport = {10, 8, 30, 20, 0, 1};
        device->SetViewport(&viewport);
        device->SetTexture(0, random() % 3 ? texture : nullptr);
        device->SetTexture(1, random() % 2 ? small : nullptr);
        // Results of the state calls are ignored on purpose: a value may be accepted or refused,
        // but the draw that follows has to cope with either.
        device->SetTextureStageState(0, D3DTSS_COLOROP, 1 + random() % 17);
        device->SetTextureStageState(0, D3DTSS_COLORARG1, random() % 0x40);
        device->SetTextureStageState(0, D3DTSS_ALPHAOP, 1 + random() % 17);
        device->SetTextureStageState(1, D3DTSS_COLOROP, 1 + random() % 17);
        // The vertices carry a single pair of texture coordinates, so most of these indices name a
        // set that does not exist.
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, random() % 12);
        for (uint32_t stage = 0; stage < 2; ++stage) {
            // Valid address modes are 1 to 5, so 0 and 6 are out of range. Several draws below
            // overshoot their enumerations in the same way.
            device->SetSamplerState(stage, D3DSAMP_ADDRESSU, random() % 7);
            device->SetSamplerState(stage, D3DSAMP_ADDRESSV, random() % 7);
            device->SetSamplerState(stage, D3DSAMP_MINFILTER, random() % 8);
            device->SetSamplerState(stage, D3DSAMP_MAGFILTER, random() % 8);
            device->SetSamplerState(stage, D3DSAMP_MIPFILTER, random() % 4);
            float bias = number(40);
            uint32_t bits;
            // This sampler state takes the bit pattern of a float, not a converted number. Copying
            // the bytes also carries NaN and the infinities through unchanged.
            std::memcpy(&bits, &bias, 4);
            device->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bits);
            // An 8 x 8 texture has at most four levels, so most of these values lie beyond the
            // last one.
            device->SetSamplerState(stage, D3DSAMP_MAXMIPLEVEL, random() % 20);
        }
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, random() % 2);
        device->SetRenderState(D3DRS_SRCBLEND, random() % 17);
        device->SetRenderState(D3DRS_DESTBLEND, random() % 17);
        device->SetRenderState(D3DRS_BLENDOP, random() % 7);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, random() % 2);
        device->SetRenderState(D3DRS_ALPHAFUNC, random() % 10);
        device->SetRenderState(D3DRS_SHADEMODE, 1 + random() % 2);
        device->SetRenderState(D3DRS_CULLMODE, 1 + random() % 3);
        device->SetRenderState(D3DRS_FOGENABLE, random() % 2);
        device->SetRenderState(D3DRS_SPECULARENABLE, random() % 2);
        device->SetRenderState(D3DRS_SCISSORTESTENABLE, random() % 2);
        // The bottom edge can be 0, which makes the scissor empty, but the edges are never
        // reversed.
        RECT scissor = {static_cast<int32_t>(random() % 64), 0, 64, static_cast<int32_t>(random() % 48)};
        device->SetScissorRect(&scissor);
        device->SetFVF(TEXTURED_FVF);
        std::vector<TexturedVertex> vertices(24);
        for (TexturedVertex& v : vertices) {
            // The scale is chosen anew for each vertex, so one triangle can join a nearby corner
            // to one millions of pixels away. Braced initialisers are evaluated left to right,
            // which keeps the order of random numbers the same everywhere.
            float scale = random() % 2 ? 80.0f : 1e7f;
            v = {number(scale) + 20,
                 number(scale) + 15,
                 number(2),
                 random() % 3 ? 1.0f : number(4),
                 static_cast<uint32_t>(random()),
                 number(16),
                 number(16)};
        }
        D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(1 + random() % 6);
        // The counts must fit the 24 vertices: 8 triangles or 12 lines or 24 points use them all,
        // and 20 primitives need 22 in a strip or fan of triangles and 21 in a line strip.
        uint32_t count = type == D3DPT_TRIANGLELIST ? 8
                         : type == D3DPT_LINELIST   ? 12
                         : type == D3DPT_POINTLIST  ? 24
                                                    : 20;
        Draw(type, count, vertices.data(), sizeof(TexturedVertex));
        std::vector<uint32_t> pixels = ReadBackBuffer();
        for (int y = 0; y < static_cast<int>(backHeight); ++y)
            for (int x = 0; x < static_cast<int>(backWidth); ++x) {
                // The skipped area is the viewport set above, 10 to 40 by 8 to 28; what is drawn
                // there is not predicted. If that viewport changes, these limits must change with
                // it.
                if (x >= 10 && x < 40 && y >= 8 && y < 28) continue;
                // All rounds share one generator, so a reported round can only be reproduced by
                // running those before it too, and an added random call alters every later round.
                ASSERT_EQ(PixelAt(pixels, backWidth, x, y), 0xFF000000u) << "round " << round;
            }
    }
}

}  // namespace

}  // namespace zb
