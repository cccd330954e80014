// The draw settings: their reset at every graphics start, the device
// defaults set once after the device is made, and the public setters
// (blend mode, tint, filter mode, draw area) with the colour helpers.
#include <algorithm>
#include <cstring>

#include "graphics/draw_batch.h"
#include "graphics/draw_target.h"
#include "graphics/graph.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "graphics/software_screen.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

// Holds the draw settings shared by the drawing calls and the code that resets, changes and reads
// them. Setters store clamped values here, rebuild the packed vertex colour when blend or tint
// changes, and pass filter and draw area on to the device only in Direct3D mode. The draw area is
// kept both as integers and as floats, with a flag for an empty area, and these must change
// together. InitDeviceState sends the device its defaults and takes the material from these
// settings.
DrawSettings g_draw;

namespace {
int Clamp255(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }

// Must follow every change of blend mode, parameter or tint, since drawing reads only the packed
// value. Mode 0 ignores the parameter and is opaque: tint 255, 128, 0 gives 0xFFFF8000, while mode
// 1 with parameter 128 gives 0x80FF8000.
void RefreshVertexColor() {
    uint32_t alpha = g_draw.blendMode == 0 ? 255u : static_cast<uint32_t>(g_draw.blendParameter);
    g_draw.vertexColor = alpha << 24 | static_cast<uint32_t>(g_draw.brightRed) << 16 |
                         static_cast<uint32_t>(g_draw.brightGreen) << 8 | static_cast<uint32_t>(g_draw.brightBlue);
}
}  // namespace

// Writes the fields directly because SelectBlendMode and SetFilterMode return early on an
// unchanged value; the derived colour and the filter are then refreshed by hand.
int ResetDrawSettings() {
    DrawSettings& d = g_draw;
    d.blendMode = 0;
    d.blendParameter = 0;
    d.brightRed = d.brightGreen = d.brightBlue = 255;
    d.drawMode = 0;
    d.maxAnisotropy = 1;
    d.depth2D = 0.2f;
    d.blendGraph = -1;
    d.blendBorder = d.blendRange = 0;
    d.blendTexture = nullptr;
    for (uint32_t stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        d.addressU[stage] = D3DTADDRESS_CLAMP;
        d.addressV[stage] = D3DTADDRESS_CLAMP;
    }
    d.zEnable = 0;
    d.zWrite = 0;
    d.zFunction = D3DCMP_LESSEQUAL;
    d.fogStart = 0.0f;
    d.fogEnd = 1500.0f;
    d.projectionNear = 10.0f;
    d.projectionFar = 10000.0f;
    d.projectionFov = 1.0472f;
    d.projectionAspect = 1.0f;
    // Cleared first, so that members not set below, such as the emissive colour, keep nothing from
    // an earlier run.
    d.material = {};
    d.material.Diffuse = {0.8f, 0.8f, 0.8f, 1.0f};
    d.material.Ambient = {0.8f, 0.8f, 0.8f, 0.0f};
    d.material.Power = 20.0f;
    d.defaultLight = {};
    d.defaultLight.Type = D3DLIGHT_DIRECTIONAL;
    d.defaultLight.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    d.defaultLight.Direction = {1.0f, -1.0f, 1.0f};
    RefreshVertexColor();
    // The device was set up before this reset, with the filter of the previous run's draw mode.
    ApplyFilterMode();
    ResetGraphCreationSettings();
    SetDrawTargetDirectly(-4);
    return 0;
}

// Needs the device to exist, and returns -1 without one.
int InitDeviceState() {
    IDirect3DDevice9* device = g_graphics.device;
    if (!device) return -1;
    // The cache must forget what an earlier device was sent, or states could be taken as already
    // set.
    ResetDeviceStateCache();
    // Mirrored graphs have the opposite winding and would vanish if culling were on.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_LIGHTING, 1);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetRenderState(D3DRS_DITHERENABLE, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, 1);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    int width = ScreenWidthOrDefault(), height = ScreenHeightOrDefault();
    SetDeviceViewport(0, 0, width, height);
    RECT scissor{0, 0, width, height};
    device->SetScissorRect(&scissor);
    // Stages 1 and 2 read the second set of texture coordinates, which blend vertices use for the
    // place in the blend graph; stages 0 and 3 read the first.
    static constexpr uint32_t COORDINATE_INDEX[4] = {0, 1, 1, 0};
    for (uint32_t stage = 0; stage < 4; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, COORDINATE_INDEX[stage]);
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    device->SetMaterial(&g_draw.material);
    // Forcing is on only for this one call, so that the full state reaches the device whatever the
    // cache holds.
    SetForceStateSend(1);
    ApplyDrawState(nullptr, nullptr, 0);
    SetForceStateSend(0);
    BeginSceneIfNeeded();
    return 0;
}

// ---------------------------------------------------------------- draw area
void DrawTargetSize(int* width, int* height) {
    *width = g_drawTarget.width > 0 ? g_drawTarget.width : ScreenWidthOrDefault();
    *height = g_drawTarget.height > 0 ? g_drawTarget.height : ScreenHeightOrDefault();
}

}  // namespace zb

using namespace zb;

// Corners may come in either order; right and bottom are exclusive. On a 640 x 480 target, (700,
// -10) to (100, 200) becomes 100..640 by 0..200.
int SetClipArea(int x1, int y1, int x2, int y2) {
    int width, height;
    DrawTargetSize(&width, &height);
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    ImageRect& a = g_draw.drawArea;
    a.left = std::clamp(x1, 0, width);
    a.right = std::clamp(x2, 0, width);
    a.top = std::clamp(y1, 0, height);
    a.bottom = std::clamp(y2, 0, height);
    g_draw.areaLeft = static_cast<float>(a.left);
    g_draw.areaTop = static_cast<float>(a.top);
    g_draw.areaRight = static_cast<float>(a.right);
    g_draw.areaBottom = static_cast<float>(a.bottom);
    g_draw.drawAreaEmpty = a.left == a.right || a.top == a.bottom;
    // An empty area is not sent to the device; drawing calls test the flag instead.
    if (g_draw.drawAreaEmpty) return 0;
    if (g_graphics.initialised && g_graphics.deviceMode == DrawingMode::Direct3D) ApplyDrawAreaToDevice();
    return 0;
}

namespace zb {

SavedDrawArea SaveDrawArea() {
    return {g_draw.drawArea,  g_draw.areaLeft,   g_draw.areaTop,
            g_draw.areaRight, g_draw.areaBottom, g_draw.drawAreaEmpty};
}

// Puts back the settings only and sends nothing to the device, as NarrowDrawArea does, so the two
// pair up around a drawing call.
void RestoreDrawArea(const SavedDrawArea& saved) {
    g_draw.drawArea = saved.area;
    g_draw.areaLeft = saved.left;
    g_draw.areaTop = saved.top;
    g_draw.areaRight = saved.right;
    g_draw.areaBottom = saved.bottom;
    g_draw.drawAreaEmpty = saved.empty;
}

void NarrowDrawArea(int left, int top, int right, int bottom) {
    ImageRect& a = g_draw.drawArea;
    a.left = std::max(a.left, left);
    a.top = std::max(a.top, top);
    a.right = std::max(a.left, std::min(a.right, right));
    a.bottom = std::max(a.top, std::min(a.bottom, bottom));
    g_draw.areaLeft = static_cast<float>(a.left);
    g_draw.areaTop = static_cast<float>(a.top);
    g_draw.areaRight = static_cast<float>(a.right);
    g_draw.areaBottom = static_cast<float>(a.bottom);
    g_draw.drawAreaEmpty = a.left >= a.right || a.top >= a.bottom;
}

}  // namespace zb

// ---------------------------------------------------------------- public setters
int SelectBlendMode(int mode, int parameter) {
    // A mode outside 0 to 12 leaves the settings as they were, while a parameter out of range is
    // clamped.
    if (mode < 0 || mode > 12) return -1;
    parameter = Clamp255(parameter);
    if (mode == g_draw.blendMode && parameter == g_draw.blendParameter) return 0;
    g_draw.blendMode = mode;
    g_draw.blendParameter = parameter;
    RefreshVertexColor();
    return 0;
}

// Either pointer may be null when that value is not wanted.
int GetBlendMode(int* mode, int* parameter) {
    if (mode) *mode = g_draw.blendMode;
    if (parameter) *parameter = g_draw.blendParameter;
    return 0;
}

int SetDrawTint(int red, int green, int blue) {
    g_draw.brightRed = std::min(red, 255);
    g_draw.brightGreen = std::min(green, 255);
    g_draw.brightBlue = std::min(blue, 255);
    g_draw.brightRed = std::max(g_draw.brightRed, 0);
    g_draw.brightGreen = std::max(g_draw.brightGreen, 0);
    g_draw.brightBlue = std::max(g_draw.brightBlue, 0);
    RefreshVertexColor();
    return 0;
}

// The mode is stored even without a Direct3D device; only sending it depends on one.
int SetFilterMode(int mode) {
    if (mode == g_draw.drawMode) return 0;
    g_draw.drawMode = mode;
    if (g_graphics.initialised && g_graphics.deviceMode == DrawingMode::Direct3D) ApplyFilterMode();
    return 0;
}

int GetFilterMode() { return g_draw.drawMode; }

// Scales each channel of a screen pixel to 0..255, whatever its width in bits. A 5-bit channel of
// 31 gives 255, and 16 gives 16 * 255 / 31 = 131, rounded down. Null pointers are skipped.
void SplitDisplayColor(uint32_t color, int* red, int* green, int* blue) {
    const PixelLayout* layout = ScreenColorLayout();
    auto channel = [color](uint32_t mask, int shift, int width) {
        // A channel without bits has a maximum of 0, which would divide by zero below.
        if (width == 0) return 0;
        uint32_t maximum = (1u << width) - 1;
        return static_cast<int>(((color & mask) >> shift) * 255 / maximum);
    };
    if (red) *red = channel(layout->redMask, layout->redShift, layout->redWidth);
    if (green) *green = channel(layout->greenMask, layout->greenShift, layout->greenWidth);
    if (blue) *blue = channel(layout->blueMask, layout->blueShift, layout->blueWidth);
}
