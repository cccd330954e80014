// The software screen images and the packing of display colours.
#include "graphics/software_screen.h"

#include "core/log.h"
#include "graphics/graphics_state.h"
#include "image/memimg.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

void CreateSoftwareScreen() {
    int width = g_graphics.screenWidth;
    int height = g_graphics.screenHeight;
    // Every depth other than 16, an unset 0 included, gives 32-bit images.
    int use32 = g_graphics.colorDepth != 16;
    if (CreateMemImgScreen(&g_graphics.screenImage, width, height, use32) != 0)
        FatalError("プライマリサーフェス用の MEMIMG の作成に失敗しました\n");
    for (MEMIMG& work : g_graphics.workImages) {
        // The work images may still hold buffers of an earlier screen size, so each is released
        // before it is made again.
        ReleaseMemImg(&work);
        CreateMemImgScreen(&work, width, height, use32);
    }
    uint32_t background = BackgroundColorXrgb();
    const PixelLayout* layout = g_graphics.screenImage.base->colorData;
    // The background arrives as 0xRRGGBB and is split into channels so that it can be packed in
    // whichever layout the screen was given.
    FillMemImg(&g_graphics.screenImage, nullptr,
               PackColor(layout, (background >> 16) & 255, (background >> 8) & 255, background & 255, 255));
    g_graphics.softwareTarget = &g_graphics.screenImage;
}

void ReleaseSoftwareScreens() {
    ReleaseMemImg(&g_graphics.screenImage);
    for (MEMIMG& work : g_graphics.workImages) ReleaseMemImg(&work);
    // The target may point at the screen image just released, so it must not outlive it.
    g_graphics.softwareTarget = nullptr;
}

const PixelLayout* ScreenColorLayout() {
    if (g_graphics.initialised && g_graphics.deviceMode == DrawingMode::Software &&
        IsMemImgValid(&g_graphics.screenImage))
        return g_graphics.screenImage.base->colorData;
    return PixelLayoutForFormat(ColorDepthOrDefault() == 16 ? D3DFMT_CODE_R5G6B5 : D3DFMT_CODE_X8R8G8B8);
}

}  // namespace zb

using namespace zb;

uint32_t MakeDisplayColor(int red, int green, int blue) {
    // Channels wrap rather than clamp: 256 becomes 0 and -1 becomes 255.
    return PackColor(ScreenColorLayout(), red & 255, green & 255, blue & 255, 255);
}
