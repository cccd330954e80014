// The zbimage tool: what info reports, the RGBA PNG of topng (with the "_a"
// companion), and refusals with exit status 1.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"

namespace zb {

namespace {
// Drives the built zbimage program through its command line and judges it from outside by exit
// status and printed text. Each test first writes small image files under relative names, then
// passes the same names to the tool, so both must work in the same directory. For conversions, the
// PNG written by the tool is read back with libpng and compared byte by byte.
ToolRun RunTool(const std::string& arguments) { return RunToolCommand(ZBIMAGE_PATH, arguments); }

// The RGBA pixels of a PNG file.
std::vector<uint8_t> ReadRgbaPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // On failure the result is empty and width and height stay untouched, so a caller should set
    // them beforehand.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Must come before PNG_IMAGE_SIZE, which computes from this format: a 2 x 1 picture needs 8
    // bytes. libpng converts to it, filling in opaque alpha where the file has none.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

// The column number is added to the colour, so blue rises from left to right: 0x102030 gives
// 0x102030, then 0x102031.
Bytes Bmp24(int width, int height, uint32_t colour) {
    BmpFixture fixture;
    fixture.width = width;
    fixture.height = height;
    fixture.pixels =
        PackBmpRows(width, height, 24, false, [colour](int x, int) { return colour + static_cast<uint32_t>(x); });
    return MakeBmp(fixture);
}
}  // namespace

TEST(ZbImageTool, InfoNamesTheReaderAndTheFormat) {
    TgaFixture tga;
    tga.type = 10;
    tga.width = 3;
    tga.height = 2;
    tga.pixelBits = 32;
    // One run-length packet: the high bit of 0x85 marks a run and the low bits, 5, mean six
    // pixels, filling 3 x 2.
    tga.data = {0x85, 1, 2, 3, 4};
    ASSERT_TRUE(WriteBytesToFile("sprite.tga", MakeTga(tga)));
    ToolRun run = RunTool("info sprite.tga");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("reader:  TGA"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("size:    3 x 2"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("alpha FF000000"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("alpha:   yes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("sprite_a.tga (absent)"), std::string::npos) << run.output;

    DdsFixture dds;
    dds.width = 8;
    dds.height = 8;
    dds.fourCC = FourCCCode("DXT5");
    // DXT5 takes 16 bytes per 4 x 4 block, so 8 x 8 needs four blocks.
    dds.data.assign(64, 0);
    ASSERT_TRUE(WriteBytesToFile("blocks.dds", MakeDds(dds)));
    run = RunTool("info blocks.dds");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("blocks:  DXT5"), std::string::npos) << run.output;
}

TEST(ZbImageTool, ToPngWritesRgbaWithTheAlphaCompanion) {
    ASSERT_TRUE(WriteBytesToFile("title.bmp", Bmp24(2, 1, 0x102030)));
    // Red is 0x7F in both pixels while blue is 0, then 1; the expected alpha of 0x7F twice
    // therefore rules out blue as its source.
    ASSERT_TRUE(WriteBytesToFile("title_a.bmp", Bmp24(2, 1, 0x7F0000)));
    ASSERT_TRUE(WriteBytesToFile("plain.bmp", Bmp24(2, 1, 0x405060)));
    struct Case {
        const char* file;
        std::vector<uint8_t> rgba;
    };
    const Case cases[] = {
        {"title.bmp", {0x10, 0x20, 0x30, 0x7F, 0x10, 0x20, 0x31, 0x7F}},
        {"plain.bmp", {0x40, 0x50, 0x60, 0xFF, 0x40, 0x50, 0x61, 0xFF}},
    };
    // Both cases write out.png, but their pixels differ, so a stale first result cannot pass for
    // the second.
    for (const Case& c : cases) {
        ToolRun run = RunTool(std::string("topng ") + c.file + " out.png");
        EXPECT_EQ(run.status, 0) << run.output;
        int width = 0, height = 0;
        EXPECT_EQ(ReadRgbaPng("out.png", &width, &height), c.rgba) << c.file;
        EXPECT_EQ(width, 2);
        EXPECT_EQ(height, 1);
    }
}

TEST(ZbImageTool, RefusedFilesSayWhyAndExitWithOne) {
    Bytes cut = Bmp24(4, 4, 0);
    // Four rows of 12 bytes plus the 14-byte file header already exceed 60, so the pixels are
    // incomplete.
    cut.resize(60);
    ASSERT_TRUE(WriteBytesToFile("cut.bmp", cut));
    ASSERT_TRUE(WriteBytesToFile("notes.txt", Bytes{'h', 'e', 'l', 'l', 'o'}));
    struct Case {
        const char* arguments;
        const char* why;
    };
    const Case cases[] = {
        {"info cut.bmp", "starts like a BMP file"},
        {"topng cut.bmp out.png", "starts like a BMP file"},
        {"info notes.txt", "not a BMP, JPEG, PNG, BGRA, TGA or DDS file"},
        {"info missing.png", "cannot be opened"},
    };
    for (const Case& c : cases) {
        ToolRun run = RunTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.arguments;
        EXPECT_NE(run.output.find(c.why), std::string::npos) << run.output;
    }
    EXPECT_EQ(RunTool("").status, 2);  // usage
}

}  // namespace zb
