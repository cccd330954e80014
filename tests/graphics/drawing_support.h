// Drawing through the public functions on the headless window: the library
// started in window mode (a 640 x 480 X8R8G8B8 back buffer) without the
// vertical-sync wait, images made by code, and the presented frame read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/raster_image.h"

namespace zb {

// A presented frame: X8R8G8B8 pixels of the window's client area.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    // 0x00RRGGBB of a pixel (0xFF000000 outside the frame, which no pixel equals).
    uint32_t At(int x, int y) const;
    // Pixels of the rectangle equal to colour.
    int Count(int left, int top, int right, int bottom, uint32_t colour) const;
};

// A distinct colour per pixel, never black (so never the transparent colour).
uint32_t Pattern(int x, int y);
// A PNG file (8-bit RGB, written by libpng) of Pattern.
std::vector<uint8_t> PatternPng(int width, int height);

// An A8R8G8B8 image whose pixel (x, y) is argb(x, y); release it with ReleaseImage.
RasterImage MakeArgbImage(int width, int height, const std::function<uint32_t(int, int)>& argb);
// The same as X8R8G8B8 (no alpha bits).
RasterImage MakeXrgbImage(int width, int height, const std::function<uint32_t(int, int)>& rgb);

class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Starts the library (SetUp does it unless a test asks for settings first). 0 or -1.
    int StartLibrary();
    // PresentScreen, then the window's picture.
    Frame Present();
    // The window's last picture without presenting.
    Frame LastFrame();
    // A graph of the image; the image is released.
    int GraphOf(RasterImage image, RasterImage* alpha = nullptr);

    bool startInSetUp_ = true;
};

}  // namespace zb
