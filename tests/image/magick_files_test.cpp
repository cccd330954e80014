// Files that ImageMagick writes (made at build time) load with the pixels of
// their source: an RLE8 BMP of odd width whose rows are encoded up to their
// padded width, and ImageMagick's default BMP with its 124-byte header.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/image/image_test_support.h"
#include "tests/support/test_support.h"

namespace zb {
using namespace codec;

TEST(MagickFiles, PaletteBmpsOfOddWidthLoadWithTheSourcePixels) {
    constexpr int kWidth = 97, kHeight = 13;
    std::string source = ReadFileBytes(ZB_MAGICK_DIR "/source_97.rgb");
    ASSERT_EQ(source.size(), size_t{kWidth * kHeight * 3});
    for (const char* name : {"rle8_97.bmp", "default_97.bmp"}) {
        std::string file = ReadFileBytes(std::string(ZB_MAGICK_DIR "/") + name);
        ASSERT_GT(file.size(), 54u) << name;
        EXPECT_EQ(file[30], 1) << name << ": ImageMagick wrote RLE8";
        RasterImage image{};
        const char* reader = nullptr;
        ASSERT_EQ(ReadBytes(Bytes(file.begin(), file.end()), &image, &reader), 0) << name;
        EXPECT_STREQ(reader, "BMP");
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const auto* rgb = reinterpret_cast<const uint8_t*>(source.data()) + (y * kWidth + x) * 3;
                uint32_t expected = static_cast<uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
                if (RGB(&image, x, y) != expected && wrong++ < 5)
                    ADD_FAILURE() << name << " " << x << "," << y << ": " << std::hex << RGB(&image, x, y) << " not "
                                  << expected;
            }
        }
        EXPECT_EQ(wrong, 0) << name;
        ReleaseImage(&image);
    }
}

}  // namespace zb
