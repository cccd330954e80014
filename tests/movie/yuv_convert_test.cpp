// The 4:2:0 conversion (vector form included) against the table formula for every
// combination of Y, Cb and Cr, and the floating-point path's chroma placement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "movie/yuv_convert.h"
#include "tests/movie/movie_test_support.h"

namespace zb {

namespace {
// Blocks of 2 x 2 pixels, one per (Cb, Cr) pair: 512 x 512 pixels. Pass p gives the four pixels of each block
// the Y values 4p .. 4p + 3, so 64 passes meet every Y with every chroma pair.
struct Exhaustive {
    static constexpr int SIDE = 512;
    std::vector<uint8_t> y = std::vector<uint8_t>(SIDE * SIDE), u = std::vector<uint8_t>(256 * 256),
                         v = std::vector<uint8_t>(256 * 256);
    Exhaustive() {
        for (int row = 0; row < 256; row++)
            for (int column = 0; column < 256; column++)
                u[row * 256 + column] = uint8_t(column), v[row * 256 + column] = uint8_t(row);
    }
    void FillPass(int pass) {
        for (int row = 0; row < SIDE; row++)
            for (int column = 0; column < SIDE; column++)
                y[row * SIDE + column] = uint8_t(4 * pass + (row & 1) * 2 + (column & 1));
    }
    YuvPlanes Planes() const { return {y.data(), u.data(), v.data(), SIDE, SIDE, SIDE, 256, 256, 256}; }
};

TEST(YuvConvert, EveryValueMatchesTheTableFormulaInBothForms) {
    BuildYuvTables();
    Exhaustive input;
    std::vector<uint32_t> vector(Exhaustive::SIDE * Exhaustive::SIDE), scalar(vector.size());
    for (int pass = 0; pass < 64; pass++) {
        input.FillPass(pass);
        ConvertYuv420ToXrgb(input.Planes(), reinterpret_cast<uint8_t*>(vector.data()), Exhaustive::SIDE * 4,
                            Exhaustive::SIDE, Exhaustive::SIDE);
        ConvertYuv420ToXrgbScalar(input.Planes(), reinterpret_cast<uint8_t*>(scalar.data()), Exhaustive::SIDE * 4,
                                  Exhaustive::SIDE, Exhaustive::SIDE);
        for (int row = 0; row < Exhaustive::SIDE; row++) {
            for (int column = 0; column < Exhaustive::SIDE; column++) {
                size_t i = size_t(row) * Exhaustive::SIDE + column;
                uint32_t want = TableFormulaPixel(input.y[i], column / 2, row / 2);
                ASSERT_EQ(vector[i], want) << "y " << int(input.y[i]) << " u " << column / 2 << " v " << row / 2;
                ASSERT_EQ(scalar[i], want) << "y " << int(input.y[i]) << " u " << column / 2 << " v " << row / 2;
            }
        }
    }
}

// Widths that leave a tail after the vector steps, a smaller output than the picture, and a pitch with padding.
TEST(YuvConvert, TailsAndOutputBoundsAreRespected) {
    BuildYuvTables();
    for (int width : {2, 14, 18, 34, 62}) {
        SCOPED_TRACE(width);
        int height = 6, outWidth = width - 2, pitch = width * 4 + 12;
        std::vector<uint8_t> y(width * height), u(width / 2 * height / 2), v(u.size());
        for (size_t i = 0; i < y.size(); i++) y[i] = uint8_t(i * 37);
        for (size_t i = 0; i < u.size(); i++) u[i] = uint8_t(i * 11 + 3), v[i] = uint8_t(255 - i * 13);
        std::vector<uint8_t> out(size_t(pitch) * height, 0xCD);
        YuvPlanes planes{y.data(), u.data(), v.data(), width, height, width, width / 2, height / 2, width / 2};
        ConvertYuv420ToXrgb(planes, out.data(), pitch, outWidth, height);
        for (int row = 0; row < height; row++) {
            for (int column = 0; column < width * 4 + 12; column += 4) {
                uint32_t pixel;
                memcpy(&pixel, &out[size_t(row) * pitch + column], 4);
                int x = column / 4;
                if (x < outWidth / 2 * 2) {
                    size_t chroma = size_t(row / 2) * (width / 2) + x / 2;
                    EXPECT_EQ(pixel, TableFormulaPixel(y[row * width + x], u[chroma], v[chroma])) << x << "," << row;
                } else {
                    EXPECT_EQ(pixel, 0xCDCDCDCDu) << "written outside at " << x << "," << row;
                }
            }
        }
    }
}

TEST(YuvConvert, FloatingPathTakesTheChromaSampleCoveringEachPixel) {
    // 4 x 2 luma; 4:4:4 and 4:2:2 chroma with a distinct value per sample.
    std::vector<uint8_t> y = {16, 60, 120, 235, 100, 140, 180, 220};
    for (int chromaWidth : {4, 2}) {
        SCOPED_TRACE(chromaWidth);
        std::vector<uint8_t> u(chromaWidth * 2), v(chromaWidth * 2);
        for (size_t i = 0; i < u.size(); i++) u[i] = uint8_t(40 + 30 * i), v[i] = uint8_t(220 - 25 * i);
        YuvPlanes planes{y.data(), u.data(), v.data(), 4, 2, 4, chromaWidth, 2, chromaWidth};
        uint32_t out[8];
        ConvertYuvToXrgbFloat(planes, reinterpret_cast<uint8_t*>(out), 16, 4, 2);
        for (int row = 0; row < 2; row++)
            for (int column = 0; column < 4; column++) {
                size_t chroma = size_t(row) * chromaWidth + column * chromaWidth / 4;
                EXPECT_EQ(out[row * 4 + column], FloatFormulaPixel(y[row * 4 + column], u[chroma], v[chroma]));
            }
    }
}
}  // namespace

}  // namespace zb
