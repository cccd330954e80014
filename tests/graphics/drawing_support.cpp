/*
 * Makes test images in code, runs the library for the length of one test and copies the presented
 * window out for comparison. Pattern ties the two ends together: it fills an image and later
 * predicts the colour of each drawn pixel. A test passes an image through GraphOf, draws, calls
 * Present and compares the Frame with Pattern. TearDown ends the library before counting renderer
 * objects, and the adapter settings are reset at both ends of a test so that one test's device
 * limits don't reach the next.
 */
#include "tests/graphics/drawing_support.h"

#include "core/main_window.h"
#include "graphics/graphics_state.h"
#include "platform/render/render_device.h"
#include "platform/window/window.h"
#include "tests/image/image_fixtures.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

uint32_t Frame::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFF000000u;
    return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFFu;
}

int Frame::Count(int left, int top, int right, int bottom, uint32_t colour) const {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (At(x, y) == colour) ++count;
    return count;
}

uint32_t Pattern(int x, int y) {
    // Red and green repeat every 32 pixels, so blue, 0x40 to 0x7F, tells the repeats apart: (1, 0)
    // gives 0x080041 and (33, 0) gives 0x080061. From 64 columns on the colours repeat.
    return static_cast<uint32_t>(((x * 8) & 255) << 16 | ((y * 8) & 255) << 8 | (0x40 + ((x + y) & 63)));
}

std::vector<uint8_t> PatternPng(int width, int height) {
    PngFixture png;
    png.width = width;
    png.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t c = Pattern(x, y);
            png.rows.push_back(static_cast<uint8_t>(c >> 16));
            png.rows.push_back(static_cast<uint8_t>(c >> 8));
            png.rows.push_back(static_cast<uint8_t>(c));
        }
    return MakePng(png);
}

RasterImage MakeArgbImage(int width, int height, const std::function<uint32_t(int, int)>& argb) {
    RasterImage image{};
    EXPECT_EQ(CreateARGB8Image(width, height, &image), 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.pixels + static_cast<ptrdiff_t>(y) * image.pitch);
        for (int x = 0; x < width; ++x) row[x] = argb(x, y);
    }
    return image;
}

RasterImage MakeXrgbImage(int width, int height, const std::function<uint32_t(int, int)>& rgb) {
    RasterImage image{};
    EXPECT_EQ(CreateXRGB8Image(width, height, &image), 0);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.pixels + static_cast<ptrdiff_t>(y) * image.pitch);
        for (int x = 0; x < width; ++x) row[x] = 0xFF000000u | rgb(x, y);
    }
    return image;
}

void DrawingTest::SetUp() {
    ResetRenderAdapterSettings();
    ChangeWindowMode(1);
    SetWaitForVerticalSync(0);
    if (startInSetUp_) {
        ASSERT_EQ(StartLibrary(), 0);
    }
}

int DrawingTest::StartLibrary() {
    if (InitializeLibrary() != 0) return -1;
    return SelectDrawTarget(-2);
}

void DrawingTest::TearDown() {
    TerminateLibrary();
    EXPECT_EQ(GetRenderLiveObjectCount(), 0) << "renderer objects left after the library ended";
    ResetRenderAdapterSettings();
    g_graphics = GraphicsState{};
}

Frame DrawingTest::LastFrame() {
    Frame frame;
    const uint32_t* pixels = GetPresentedPixels(GetMainWindowHandle(), &frame.width, &frame.height);
    if (pixels) frame.pixels.assign(pixels, pixels + static_cast<size_t>(frame.width) * frame.height);
    return frame;
}

Frame DrawingTest::Present() {
    EXPECT_EQ(PresentScreen(), 0);
    return LastFrame();
}

int DrawingTest::GraphOf(RasterImage image, RasterImage* alpha) {
    int graph = CreateGraphFromImage(&image, alpha);
    // Released whether or not the graph was created, and the alpha image with it. The image came
    // in by value, so the caller's own copy still points at the released pixels and must not be
    // used again.
    ReleaseImage(&image);
    if (alpha) ReleaseImage(alpha);
    return graph;
}

}  // namespace zb
