// The zbtext tool, run as a program: a PNG the size of the text with the text
// in it, and refusals of bad arguments and unwritable outputs.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zb {

namespace {
// The shell splits the arguments and strips their quotes, so callers quote non-plain text
// themselves. Returns the exit code, or -1 if the command ended without exiting, which matches no
// expected code.
int RunTool(const std::string& arguments) {
    std::string command = std::string(ZBTEXT_PATH) + " " + arguments + " 2>/dev/null";
    int status = system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns tightly packed rows of three bytes a pixel, or an empty vector on failure; width and
// height are set only on success.
std::vector<uint8_t> ReadRgbPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // The format must be chosen between the two read calls: PNG_IMAGE_SIZE depends on it, here
    // giving width * height * 3.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}
}  // namespace

TEST(ZbText, RendersTheTextWithItsEdgeIntoAPngOfItsSize) {
    ASSERT_EQ(RunTool("render --size 24 --edge 2 --edge-colour FF0000 --colour 00FF00 \"テキスト\" out.png"), 0);
    int width = 0, height = 0;
    std::vector<uint8_t> pixels = ReadRgbPng("out.png", &width, &height);
    ASSERT_FALSE(pixels.empty());
    // Four advances of 24 would give 96, inside the accepted 81 to 135, which leaves room for the
    // edge and spacing.
    EXPECT_GT(width, 4 * 20) << "four full-width characters";
    EXPECT_LT(width, 4 * 30 + 16);
    EXPECT_GE(height, 24);
    int green = 0, red = 0, other = 0;
    // Black counts as background. A blend such as 7F8000 would land in other, so the test demands
    // unblended text and edge colours.
    for (size_t i = 0; i < pixels.size(); i += 3) {
        uint32_t rgb = pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2];
        if (rgb == 0x00FF00)
            ++green;
        else if (rgb == 0xFF0000)
            ++red;
        else if (rgb)
            ++other;
    }
    EXPECT_GT(green, 50);
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);

    ASSERT_EQ(RunTool("render --vertical \"テキスト\" tall.png"), 0);
    int tallWidth = 0, tallHeight = 0;
    ASSERT_FALSE(ReadRgbPng("tall.png", &tallWidth, &tallHeight).empty());
    EXPECT_GT(tallHeight, tallWidth);
}

TEST(ZbText, RefusesBadArgumentsAndOutputs) {
    // Command lines the tool rejects exit with 2; the last case is well formed and fails only on
    // its output path, hence 1.
    EXPECT_EQ(RunTool(""), 2);
    EXPECT_EQ(RunTool("render onlytext"), 2);
    EXPECT_EQ(RunTool("render --type 7 A out.png"), 2);
    EXPECT_EQ(RunTool("render --colour nothex A out.png"), 2);
    EXPECT_EQ(RunTool("render A no-such-folder/out.png"), 1);
}

}  // namespace zb
