// The fixed-function pixel pipeline of the software device, as the drawing
// files share it: the state of one draw call gathered from the device
// (DrawSetup), the vertices in the rasteriser's form, and the per-fragment
// steps (sampling, texture stages, alpha test, blending) that the general
// rasteriser and the fast paths both go through, so that both give the same
// pixels.
#pragma once

#include "platform/render/software/sw_device.h"
#include "platform/render/software/sw_spans.h"

namespace zb::swr {
using namespace d3d9;

struct TextureLevel {
    const uint32_t* pixels;  // 0xAARRGGBB view of the level
    int32_t pitch;           // in pixels
    int32_t width, height;
    uint32_t orMask;  // 0xFF000000 for X8R8G8B8 stores, whose spare byte is not alpha
};

struct SamplerSetup {
    TextureLevel levels[Texture::MAX_LEVELS];
    int levelCount;
    uint32_t addressU, addressV;
    uint32_t magFilter, minFilter, mipFilter;
    float lodBias;
    int maxMipLevel;
    uint32_t borderColor;
};

struct StageSetup {
    uint32_t colorOp, colorArg0, colorArg1, colorArg2;
    uint32_t alphaOp, alphaArg0, alphaArg1, alphaArg2;
    uint32_t resultArg;
    uint32_t constant;
    int texCoordSet;
    bool samples;     // an argument of this stage reads TEXTURE and a texture is set
    bool hasTexture;  // a texture is set (otherwise TEXTURE reads opaque black)
    SamplerSetup sampler;
};

struct DrawSetup {
    Surface* target;
    const FormatInfo* targetFormat;
    uint8_t* targetBits;
    int32_t targetPitch;
    int32_t clipLeft, clipTop, clipRight, clipBottom;  // viewport, scissor and target, right and bottom exclusive

    Surface* depth;  // null when there is no depth test and no depth write
    const FormatInfo* depthFormat;
    bool depthTest, depthWrite;
    uint32_t depthFunc;

    StageSetup stages[D3D_MAX_TEXTURE_STAGES];
    int stageCount;  // stages before the first disabled colour operation
    int samplingStages;
    bool flat;
    uint32_t cullMode;
    bool alphaTest;
    uint32_t alphaFunc, alphaRef;
    bool blend;
    uint32_t srcBlend, destBlend, blendOp;
    uint32_t srcBlendAlpha, destBlendAlpha, blendOpAlpha;
    uint32_t blendFactor;
    uint32_t colorWriteMask;
    uint32_t textureFactor;
    bool specularAdd;
    bool fog;
    uint32_t fogColor;
    bool lastPixel;
    bool fastPaths;
    bool colourWrites;  // false when nothing but depth can change
    // Shortcuts the per-fragment steps take for the commonest set-ups (same results as the general code).
    bool textureOnly;  // one stage, colour and alpha both the texel, no specular or fog
    enum BlendKind { BLEND_OFF, BLEND_ALPHA, BLEND_GENERAL } blendKind;
};

// A vertex as the rasteriser reads it: position snapped to 1/256 pixel, colours, texture coordinates.
struct RasterVertex {
    int64_t fx, fy;  // position in 1/256 pixel
    float z, rhw;
    uint32_t diffuse, specular;
    float uv[D3D_MAX_TEXTURE_STAGES][2];
};
constexpr int64_t SUBPIXEL = 256;

// Gathers the device's states for a draw. False when the draw cannot change any pixel.
bool BuildDrawSetup(Device& device, DrawSetup* setup);

// ---------------------------------------------------------------- per fragment (sw_shade.cpp)
// The mip levels a sampler reads at a level of detail and the filter it reads them with: level `first`,
// mixed with `second` by weight / 256 when the weight is not 0 and the levels differ.
struct MipChoice {
    int first, second, weight;
    uint32_t filter;
};
MipChoice ChooseMip(const SamplerSetup& sampler, float lod);
// The texel of a stage at (u, v); lod is log2 of level-0 texels per pixel.
uint32_t SampleStage(const StageSetup& stage, double u, double v, float lod);
// Texture stages, specular, fog and alpha test. texels[s] is stage s's texel (read only when it samples).
// False when the alpha test rejects the fragment.
bool ShadeFragment(const DrawSetup& setup, uint32_t diffuse, uint32_t specular, const uint32_t* texels, uint32_t* out);
// Blending with the pixel already there, the colour-write mask and the store in the target's format.
void WriteFragment(const DrawSetup& setup, uint8_t* pixel, uint32_t colour);
// The depth comparison of a stored value (new passes when `incoming func stored`).
bool DepthPasses(uint32_t func, uint32_t incoming, uint32_t stored);

// ---------------------------------------------------------------- primitives (sw_raster.cpp)
void RasterTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                    const RasterVertex* provoking);
void RasterLine(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, bool drawLastPixel);
void RasterPoint(const DrawSetup& setup, const RasterVertex* a);

// ---------------------------------------------------------------- fast paths (sw_fastpaths.cpp)
// Two triangles that together are an axis-aligned rectangle drawn with results no different from
// RasterTriangle's: one texel to one pixel, or a constant colour. False when the pair is not such a case
// (then nothing was drawn).
bool TryDrawRectanglePair(const DrawSetup& setup, const RasterVertex* const first[3],
                          const RasterVertex* firstProvoking, const RasterVertex* const second[3],
                          const RasterVertex* secondProvoking);

// Where a vertex format keeps what a run of quads reads: position and rhw at 0 and 12, the colours at
// byte offsets (-1 when absent) and each texture coordinate set's (u, v) (-1 when it has not both).
struct QuadRunLayout {
    uint32_t stride;
    int diffuse, specular;
    int uv[D3D_MAX_TEXTURE_STAGES];
};
// The quads at the start of a triangle list written as the library's batches write them (top-left,
// top-right, bottom-left; bottom-right, bottom-left, top-right; flat shaded), one texel to one pixel, drawn
// with TryDrawRectanglePair's pixels while the set-up is checked once for the run rather than per quad.
// Returns how many quads it drew; the first quad it cannot take is left to the caller.
uint32_t DrawTexelQuadRun(const DrawSetup& setup, const QuadRunLayout& layout, const uint8_t* vertices,
                          uint32_t quadCount);

// The set-ups the row kernels of sw_spans.h compute exactly: one stage whose colour is the texel's and whose
// alpha is the texel's, a constant, or their product, into a 32-bit target. False for any other.
bool ClassifySimpleStage(const DrawSetup& setup, uint32_t diffuse, uint32_t specular, SimpleShading* out);
// The same for one given stage, whatever stages follow it.
bool ClassifyTexelStage(const DrawSetup& setup, const StageSetup& stage, uint32_t diffuse, uint32_t specular,
                        SimpleShading* out);

// ---------------------------------------------------------------- affine span walker (sw_affine.cpp)
// A triangle whose texture coordinates are an affine map of the screen position (equal rhw), with one
// sampling stage, one colour and no depth buffer, drawn with RasterTriangle's pixels by walking its rows
// and stepping the texture coordinates. False when it is not such a triangle (then nothing was drawn).
bool TryDrawAffineTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                           const RasterVertex* provoking);
// Two such triangles that share an edge and lie on either side of it (the halves of a quad), drawn
// together. False when they are not (then nothing was drawn).
bool TryDrawAffinePair(const DrawSetup& setup, const RasterVertex* const first[3], const RasterVertex* firstProvoking,
                       const RasterVertex* const second[3], const RasterVertex* secondProvoking);

}  // namespace zb::swr
