// Fast paths for what 2D games draw most, taken only when they give exactly
// the general rasteriser's pixels: two triangles forming an axis-aligned
// rectangle that either map one texel to one pixel (sprites, text, full-screen
// pictures) or have one constant colour (filled rectangles).
//
// Why the results match: the rectangle's two halves cover exactly the pixel
// centres in [left, right) x [top, bottom) under the top-left rule; with one
// texel per pixel and texel centres on pixel centres (within 1/10,000 texel),
// point sampling and linear filtering (positions taken to 1/256) both read the
// one texel under the pixel; and every fragment still goes through the same
// texture-stage and blend arithmetic, with SSE2 versions of the three commonest
// cases (copy, alpha test, SRCALPHA / INVSRCALPHA blend) that compute the same
// roundings.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/software/sw_spans.h"
#include "platform/render/software/sw_triangle.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// ---------------------------------------------------------------- drawing a rectangle
struct PixelRect {
    int32_t left, top, right, bottom;
};

void FillConstant(const DrawSetup& s, const PixelRect& r, uint32_t colour) {
    const FormatInfo* f = s.targetFormat;
    int bytes = f->bytesPerPixel;
    if (!s.blend && s.colorWriteMask == 0xF) {
        uint32_t raw = PackArgb(f, colour);
        for (int32_t y = r.top; y < r.bottom; ++y) {
            uint8_t* row = s.targetBits + static_cast<size_t>(y) * s.targetPitch;
            if (bytes == 4)
                FillRow32(reinterpret_cast<uint32_t*>(row) + r.left, r.right - r.left, raw);
            else
                FillRow16(reinterpret_cast<uint16_t*>(row) + r.left, r.right - r.left, static_cast<uint16_t>(raw));
        }
        return;
    }
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s.targetBits + static_cast<size_t>(y) * s.targetPitch;
        for (int32_t x = r.left; x < r.right; ++x) WriteFragment(s, row + static_cast<size_t>(x) * bytes, colour);
    }
}

// How the rows of a one-texel-per-pixel rectangle are written for one colour: by a row kernel of
// sw_spans.h when the set-up is one of theirs, else through the general fragment steps.
struct TexelDrawing {
    // ROWS_MASKED_BLEND: a second stage multiplies the alpha by its own texel (a blend graph's thresholds)
    // before the SRCALPHA / INVSRCALPHA blend.
    enum Kind { ROWS_COPY, ROWS_TEST, ROWS_BLEND, ROWS_MASKED_BLEND, ROWS_GENERAL } kind;
    SimpleShading shading;
};

// A stage that keeps the colour and multiplies the alpha by its texel.
bool IsAlphaMaskStage(const StageSetup& stage) {
    bool colourKept = (stage.colorOp == D3DTOP_SELECTARG1 && stage.colorArg1 == D3DTA_CURRENT) ||
                      (stage.colorOp == D3DTOP_SELECTARG2 && stage.colorArg2 == D3DTA_CURRENT);
    bool alphaMasked =
        stage.alphaOp == D3DTOP_MODULATE && ((stage.alphaArg1 == D3DTA_TEXTURE && stage.alphaArg2 == D3DTA_CURRENT) ||
                                             (stage.alphaArg1 == D3DTA_CURRENT && stage.alphaArg2 == D3DTA_TEXTURE));
    return stage.samples && colourKept && alphaMasked && (stage.resultArg & D3DTA_SELECTMASK) != D3DTA_TEMP;
}

bool IsAlphaBlend(const DrawSetup& s) {
    return !s.alphaTest && s.blend && s.srcBlend == D3DBLEND_SRCALPHA && s.destBlend == D3DBLEND_INVSRCALPHA &&
           s.blendOp == D3DBLENDOP_ADD && s.srcBlendAlpha == D3DBLEND_SRCALPHA &&
           s.destBlendAlpha == D3DBLEND_INVSRCALPHA && s.blendOpAlpha == D3DBLENDOP_ADD;
}

TexelDrawing ChooseTexelDrawing(const DrawSetup& s, uint32_t diffuse, uint32_t specular) {
    TexelDrawing drawing = {TexelDrawing::ROWS_GENERAL, {ALPHA_TEXEL, 255}};
    if (s.samplingStages == 2) {
        if (s.stageCount == 2 && s.stages[0].samples && IsAlphaMaskStage(s.stages[1]) && IsAlphaBlend(s) &&
            ClassifyTexelStage(s, s.stages[0], diffuse, specular, &drawing.shading))
            drawing.kind = TexelDrawing::ROWS_MASKED_BLEND;
        return drawing;
    }
    if (!ClassifySimpleStage(s, diffuse, specular, &drawing.shading)) return drawing;
    bool copy = !s.alphaTest && !s.blend;
    bool test = s.alphaTest && !s.blend;
    bool blend = IsAlphaBlend(s);
    if (copy)
        drawing.kind = TexelDrawing::ROWS_COPY;
    else if (test)
        drawing.kind = TexelDrawing::ROWS_TEST;
    else if (blend)
        drawing.kind = TexelDrawing::ROWS_BLEND;
    return drawing;
}

// The texels of a second sampling stage that also lands one texel on one pixel; level null when there is none.
struct MaskTexels {
    int stageIndex;
    const TextureLevel* level;
    int32_t offsetX, offsetY;
};

// Rows whose alpha the mask's texels scale, blended SRCALPHA / INVSRCALPHA: each chunk of a row is shaded as
// the two stages do (MaskAlphaRow) and then blended by the blend kernel, which rounds as the general blend does.
void DrawMaskedBlendRows(const DrawSetup& s, const TextureLevel& level, const PixelRect& r, int32_t offsetX,
                         int32_t offsetY, const MaskTexels& mask, const SimpleShading& shading) {
    constexpr int kChunk = 256;
    uint32_t shaded[kChunk];
    uint32_t force = s.targetFormat->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        auto* dst = reinterpret_cast<uint32_t*>(s.targetBits + static_cast<size_t>(y) * s.targetPitch);
        const uint32_t* src = level.pixels + static_cast<int64_t>(y + offsetY) * level.pitch + offsetX;
        const uint32_t* maskRow =
            mask.level->pixels + static_cast<int64_t>(y + mask.offsetY) * mask.level->pitch + mask.offsetX;
        for (int32_t x = r.left; x < r.right; x += kChunk) {
            int n = std::min<int32_t>(kChunk, r.right - x);
            MaskAlphaRow(src + x, level.orMask, maskRow + x, mask.level->orMask, shading, n, shaded);
            SpanRect row = {dst + x, 0, shaded, 0, n, 1};
            BlendRows(row, 0, {ALPHA_TEXEL, 255}, force);
        }
    }
}

void DrawTexelRows(const DrawSetup& s, int stageIndex, const TextureLevel& level, const PixelRect& r, int32_t offsetX,
                   int32_t offsetY, uint32_t diffuse, uint32_t specular, const TexelDrawing& drawing,
                   const MaskTexels& mask) {
    int n = r.right - r.left;
    if (drawing.kind == TexelDrawing::ROWS_MASKED_BLEND) {
        DrawMaskedBlendRows(s, level, r, offsetX, offsetY, mask, drawing.shading);
        return;
    }
    if (drawing.kind != TexelDrawing::ROWS_GENERAL) {
        uint32_t force = s.targetFormat->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
        SpanRect rows = {
            reinterpret_cast<uint32_t*>(s.targetBits + static_cast<size_t>(r.top) * s.targetPitch) + r.left,
            s.targetPitch / 4,
            level.pixels + static_cast<int64_t>(r.top + offsetY) * level.pitch + r.left + offsetX,
            level.pitch,
            n,
            r.bottom - r.top};
        if (drawing.kind == TexelDrawing::ROWS_COPY)
            CopyRows(rows, level.orMask, drawing.shading, force);
        else if (drawing.kind == TexelDrawing::ROWS_TEST)
            AlphaTestRows(rows, level.orMask, drawing.shading, force, s.alphaFunc, s.alphaRef);
        else
            BlendRows(rows, level.orMask, drawing.shading, force);
        return;
    }
    // Any other stage set-up: the general fragment steps, with the texel read directly.
    uint32_t texels[D3D_MAX_TEXTURE_STAGES] = {};
    int bytes = s.targetFormat->bytesPerPixel;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        uint8_t* row = s.targetBits + static_cast<size_t>(y) * s.targetPitch;
        const uint32_t* src = level.pixels + static_cast<int64_t>(y + offsetY) * level.pitch + offsetX;
        const uint32_t* maskRow =
            mask.level ? mask.level->pixels + static_cast<int64_t>(y + mask.offsetY) * mask.level->pitch + mask.offsetX
                       : nullptr;
        for (int32_t x = r.left; x < r.right; ++x) {
            texels[stageIndex] = src[x] | level.orMask;
            if (maskRow) texels[mask.stageIndex] = maskRow[x] | mask.level->orMask;
            uint32_t colour;
            if (ShadeFragment(s, diffuse, specular, texels, &colour))
                WriteFragment(s, row + static_cast<size_t>(x) * bytes, colour);
        }
    }
}

// An axis-aligned rectangle as the corner checks leave it: its bounds in 1/256 pixel, the texture
// coordinates of its edges and its one colour.
struct TexturedRectangle {
    int64_t left, top, right, bottom;
    float uLeft, uRight, vTop, vBottom;
    uint32_t diffuse, specular;
    float maskULeft, maskURight, maskVTop, maskVBottom;  // the second sampling stage's, when there is one
};

// The pixel centres inside: left and top edges included, right and bottom excluded.
PixelRect CoveredPixels(const DrawSetup& s, int64_t left, int64_t top, int64_t right, int64_t bottom) {
    return {static_cast<int32_t>(std::max<int64_t>(CeilDiv(left, SUBPIXEL), s.clipLeft)),
            static_cast<int32_t>(std::max<int64_t>(CeilDiv(top, SUBPIXEL), s.clipTop)),
            static_cast<int32_t>(std::min<int64_t>(CeilDiv(right, SUBPIXEL), s.clipRight)),
            static_cast<int32_t>(std::min<int64_t>(CeilDiv(bottom, SUBPIXEL), s.clipBottom))};
}

// The sampler states under which level 0 is read at one texel per pixel whatever the mip levels.
bool ReadsLevelZero(const SamplerSetup& sampler) {
    return sampler.lodBias == 0.0f && !(sampler.levelCount > 1 && sampler.maxMipLevel != 0);
}

// Round to nearest, ties to even, as nearbyint does in the default rounding mode, for |value| < 2^51.
double RoundToEven(double value) {
    constexpr double kRoundingShift = 6755399441055744.0;  // 1.5 x 2^52
    return (value + kRoundingShift) - kRoundingShift;
}

// Where level 0 must be read for the covered pixels r when the rectangle maps one texel of it to one pixel
// with texel centres on pixel centres: pixel (x, y) reads texel (x + offsetX, y + offsetY). Kind 0: it does,
// and every texel read lies inside; 1: it does not (nothing may be drawn); 2: nothing is covered.
int TexelOffsets(const TextureLevel& level, const TexturedRectangle& q, float uLeft, float uRight, float vTop,
                 float vBottom, const PixelRect& r, int32_t* offsetX, int32_t* offsetY) {
    // As many texels across as pixels, to 1/10,000 texel over the whole width and height.
    double width = static_cast<double>(q.right - q.left) / SUBPIXEL,
           height = static_cast<double>(q.bottom - q.top) / SUBPIXEL;
    double texelsAcross = (static_cast<double>(uRight) - uLeft) * level.width;
    double texelsDown = (static_cast<double>(vBottom) - vTop) * level.height;
    constexpr double kTolerance = 1e-4;
    if (std::fabs(texelsAcross - width) > kTolerance || std::fabs(texelsDown - height) > kTolerance) return 1;
    double kx = static_cast<double>(uLeft) * level.width - static_cast<double>(q.left) / SUBPIXEL - 0.5;
    double ky = static_cast<double>(vTop) * level.height - static_cast<double>(q.top) / SUBPIXEL - 0.5;
    constexpr double kOffsetLimit = 1073741824.0;  // 2^30 texels: far outside any texture
    if (!(std::fabs(kx) < kOffsetLimit && std::fabs(ky) < kOffsetLimit)) return 1;
    double roundX = RoundToEven(kx), roundY = RoundToEven(ky);
    if (std::fabs(kx - roundX) > kTolerance || std::fabs(ky - roundY) > kTolerance) return 1;
    if (r.left >= r.right || r.top >= r.bottom) return 2;
    int64_t x = static_cast<int64_t>(roundX), y = static_cast<int64_t>(roundY);
    // Only texels inside the texture: address modes never come into it.
    if (r.left + x < 0 || r.right + x > level.width || r.top + y < 0 || r.bottom + y > level.height) return 1;
    *offsetX = static_cast<int32_t>(x);
    *offsetY = static_cast<int32_t>(y);
    return 0;
}

// Draws a rectangle of level 0 when it maps one texel to one pixel with texel centres on pixel centres (and
// so does the mask stage's level 0, when maskStage is not -1). False when it does not (then nothing was drawn).
bool DrawTexelRectangle(const DrawSetup& s, int stageIndex, const TexturedRectangle& q, const TexelDrawing& drawing,
                        int maskStage = -1) {
    const TextureLevel& level = s.stages[stageIndex].sampler.levels[0];
    PixelRect r = CoveredPixels(s, q.left, q.top, q.right, q.bottom);
    int32_t offsetX = 0, offsetY = 0;
    int kind = TexelOffsets(level, q, q.uLeft, q.uRight, q.vTop, q.vBottom, r, &offsetX, &offsetY);
    if (kind == 1) return false;
    MaskTexels mask = {maskStage, nullptr, 0, 0};
    if (maskStage >= 0) {
        mask.level = &s.stages[maskStage].sampler.levels[0];
        int maskKind = TexelOffsets(*mask.level, q, q.maskULeft, q.maskURight, q.maskVTop, q.maskVBottom, r,
                                    &mask.offsetX, &mask.offsetY);
        if (maskKind == 1) return false;
    }
    if (kind == 2) return true;
    DrawTexelRows(s, stageIndex, level, r, offsetX, offsetY, q.diffuse, q.specular, drawing, mask);
    return true;
}

bool SameVertexAttributes(const DrawSetup& s, const RasterVertex* a, const RasterVertex* b, int set, int maskSet) {
    if (a == b) return true;
    if (a->rhw != b->rhw) return false;
    if (set >= 0 && (a->uv[set][0] != b->uv[set][0] || a->uv[set][1] != b->uv[set][1])) return false;
    if (maskSet >= 0 && (a->uv[maskSet][0] != b->uv[maskSet][0] || a->uv[maskSet][1] != b->uv[maskSet][1]))
        return false;
    if (!s.flat && (a->diffuse != b->diffuse || a->specular != b->specular)) return false;
    return true;
}

int64_t SignedArea(const RasterVertex* const t[3]) {
    return (t[1]->fx - t[0]->fx) * (t[2]->fy - t[0]->fy) - (t[1]->fy - t[0]->fy) * (t[2]->fx - t[0]->fx);
}

}  // namespace

bool ClassifySimpleStage(const DrawSetup& s, uint32_t diffuse, uint32_t specular, SimpleShading* out) {
    if (s.stageCount != 1 || !s.stages[0].samples) return false;
    return ClassifyTexelStage(s, s.stages[0], diffuse, specular, out);
}

bool ClassifyTexelStage(const DrawSetup& s, const StageSetup& stage, uint32_t diffuse, uint32_t specular,
                        SimpleShading* out) {
    if (s.fog || s.colorWriteMask != 0xF) return false;
    if (s.specularAdd && (specular & 0x00FFFFFFu)) return false;
    if (s.targetFormat->format != D3DFMT_A8R8G8B8 && s.targetFormat->format != D3DFMT_X8R8G8B8) return false;
    if ((stage.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP) return false;
    auto constantOf = [&](uint32_t argument, uint32_t* value) {
        switch (argument) {  // no modifiers
            case D3DTA_DIFFUSE:
            case D3DTA_CURRENT: *value = diffuse; return true;
            case D3DTA_TFACTOR: *value = s.textureFactor; return true;
            case D3DTA_CONSTANT: *value = stage.constant; return true;
            default: return false;
        }
    };
    uint32_t c = 0;
    bool colourIsTexel = (stage.colorOp == D3DTOP_SELECTARG1 && stage.colorArg1 == D3DTA_TEXTURE) ||
                         (stage.colorOp == D3DTOP_SELECTARG2 && stage.colorArg2 == D3DTA_TEXTURE) ||
                         (stage.colorOp == D3DTOP_MODULATE &&
                          ((stage.colorArg1 == D3DTA_TEXTURE && constantOf(stage.colorArg2, &c)) ||
                           (stage.colorArg2 == D3DTA_TEXTURE && constantOf(stage.colorArg1, &c))) &&
                          (c & 0x00FFFFFFu) == 0x00FFFFFFu);  // (t * 255 + 127) / 255 is t
    if (!colourIsTexel) return false;
    uint32_t op = stage.alphaOp, a1 = stage.alphaArg1, a2 = stage.alphaArg2;
    if (op == D3DTOP_DISABLE) {
        *out = {ALPHA_CONSTANT, diffuse >> 24};
        return true;
    }
    if (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2) {
        uint32_t argument = op == D3DTOP_SELECTARG1 ? a1 : a2;
        if (argument == D3DTA_TEXTURE) {
            *out = {ALPHA_TEXEL, 255};
            return true;
        }
        if (!constantOf(argument, &c)) return false;
        *out = {ALPHA_CONSTANT, c >> 24};
        return true;
    }
    if (op == D3DTOP_MODULATE &&
        ((a1 == D3DTA_TEXTURE && constantOf(a2, &c)) || (a2 == D3DTA_TEXTURE && constantOf(a1, &c)))) {
        *out = {(c >> 24) == 255 ? ALPHA_TEXEL : ALPHA_TEXEL_TIMES_CONSTANT, c >> 24};
        return true;
    }
    return false;
}

bool TryDrawRectanglePair(const DrawSetup& s, const RasterVertex* const first[3], const RasterVertex* firstProvoking,
                          const RasterVertex* const second[3], const RasterVertex* secondProvoking) {
    if (s.depth || s.samplingStages > 2) return false;
    const RasterVertex* all[6] = {first[0], first[1], first[2], second[0], second[1], second[2]};
    int64_t xs[2] = {all[0]->fx, all[0]->fx}, ys[2] = {all[0]->fy, all[0]->fy};
    for (const RasterVertex* v : all) {
        xs[0] = std::min(xs[0], v->fx);
        xs[1] = std::max(xs[1], v->fx);
        ys[0] = std::min(ys[0], v->fy);
        ys[1] = std::max(ys[1], v->fy);
    }
    if (xs[0] == xs[1] || ys[0] == ys[1]) return false;
    // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    const RasterVertex* corner[4] = {};
    int masks[2] = {0, 0};
    // With two sampling stages the first is the picture and the second reads its own coordinates (a mask).
    int samplingStage = -1, maskStage = -1;
    for (int i = 0; i < s.stageCount; ++i) {
        if (!s.stages[i].samples) continue;
        if (samplingStage < 0)
            samplingStage = i;
        else
            maskStage = i;
    }
    int set = samplingStage >= 0 ? s.stages[samplingStage].texCoordSet : -1;
    int maskSet = maskStage >= 0 ? s.stages[maskStage].texCoordSet : -1;
    for (int i = 0; i < 6; ++i) {
        const RasterVertex* v = all[i];
        if ((v->fx != xs[0] && v->fx != xs[1]) || (v->fy != ys[0] && v->fy != ys[1])) return false;
        int c = (v->fx == xs[1] ? 1 : 0) | (v->fy == ys[1] ? 2 : 0);
        masks[i / 3] |= 1 << c;
        if (!corner[c])
            corner[c] = v;
        else if (!SameVertexAttributes(s, corner[c], v, set, maskSet))
            return false;
    }
    // Each triangle has three corners, and the two leave out opposite corners: they share the diagonal.
    int missing = (~masks[0] & 15) | (~masks[1] & 15);
    if (__builtin_popcount(masks[0]) != 3 || __builtin_popcount(masks[1]) != 3 || (missing != 9 && missing != 6))
        return false;
    if (s.cullMode != D3DCULL_NONE) {
        for (const RasterVertex* const* t : {first, second}) {
            int64_t area = SignedArea(t);
            if ((s.cullMode == D3DCULL_CW && area > 0) || (s.cullMode == D3DCULL_CCW && area < 0)) return false;
        }
    }
    if (corner[0]->rhw != corner[1]->rhw || corner[0]->rhw != corner[2]->rhw || corner[0]->rhw != corner[3]->rhw)
        return false;
    uint32_t diffuse, specular;
    if (s.flat) {
        if (firstProvoking->diffuse != secondProvoking->diffuse ||
            firstProvoking->specular != secondProvoking->specular)
            return false;
        diffuse = firstProvoking->diffuse;
        specular = firstProvoking->specular;
    } else {
        for (int c = 1; c < 4; ++c)
            if (corner[c]->diffuse != corner[0]->diffuse || corner[c]->specular != corner[0]->specular) return false;
        diffuse = corner[0]->diffuse;
        specular = corner[0]->specular;
    }

    if (samplingStage < 0) {
        PixelRect r = CoveredPixels(s, xs[0], ys[0], xs[1], ys[1]);
        if (r.left >= r.right || r.top >= r.bottom) return true;
        uint32_t texels[D3D_MAX_TEXTURE_STAGES] = {};
        uint32_t colour;
        if (ShadeFragment(s, diffuse, specular, texels, &colour)) FillConstant(s, r, colour);
        return true;
    }

    if (!ReadsLevelZero(s.stages[samplingStage].sampler)) return false;
    if (maskStage >= 0 && !ReadsLevelZero(s.stages[maskStage].sampler)) return false;
    TexturedRectangle q = {xs[0],
                           ys[0],
                           xs[1],
                           ys[1],
                           corner[0]->uv[set][0],
                           corner[1]->uv[set][0],
                           corner[0]->uv[set][1],
                           corner[2]->uv[set][1],
                           diffuse,
                           specular,
                           0.0f,
                           0.0f,
                           0.0f,
                           0.0f};
    if (corner[2]->uv[set][0] != q.uLeft || corner[3]->uv[set][0] != q.uRight || corner[1]->uv[set][1] != q.vTop ||
        corner[3]->uv[set][1] != q.vBottom)
        return false;
    if (maskStage >= 0) {
        q.maskULeft = corner[0]->uv[maskSet][0];
        q.maskURight = corner[1]->uv[maskSet][0];
        q.maskVTop = corner[0]->uv[maskSet][1];
        q.maskVBottom = corner[2]->uv[maskSet][1];
        if (corner[2]->uv[maskSet][0] != q.maskULeft || corner[3]->uv[maskSet][0] != q.maskURight ||
            corner[1]->uv[maskSet][1] != q.maskVTop || corner[3]->uv[maskSet][1] != q.maskVBottom)
            return false;
    }
    return DrawTexelRectangle(s, samplingStage, q, ChooseTexelDrawing(s, diffuse, specular), maskStage);
}

// ---------------------------------------------------------------- runs of quads
namespace {

struct RunVertex {
    uint32_t x, y;  // the position's bits
    float rhw, u, v;
    float maskU, maskV;  // the second sampling stage's coordinates (0 when there is none)
};

inline uint32_t BitsAt(const uint8_t* data, int offset) {
    uint32_t bits;
    std::memcpy(&bits, data + offset, 4);
    return bits;
}

inline RunVertex ReadRunVertex(const uint8_t* data, int uvOffset, int maskOffset) {
    RunVertex out;
    std::memcpy(&out.x, data, 4);
    std::memcpy(&out.y, data + 4, 4);
    std::memcpy(&out.rhw, data + 12, 4);
    std::memcpy(&out.u, data + uvOffset, 4);
    std::memcpy(&out.v, data + uvOffset + 4, 4);
    out.maskU = out.maskV = 0.0f;
    if (maskOffset >= 0) {
        std::memcpy(&out.maskU, data + maskOffset, 4);
        std::memcpy(&out.maskV, data + maskOffset + 4, 4);
    }
    return out;
}

// The vertex repeats another's position, rhw and texture coordinates bit for bit. (The other's values
// are compared as numbers with the corners', so none of them is a NaN.)
inline bool RepeatsVertex(const uint8_t* data, const uint8_t* other, int uvOffset, int maskOffset) {
    return BitsAt(data, 0) == BitsAt(other, 0) && BitsAt(data, 4) == BitsAt(other, 4) &&
           BitsAt(data, 12) == BitsAt(other, 12) && BitsAt(data, uvOffset) == BitsAt(other, uvOffset) &&
           BitsAt(data, uvOffset + 4) == BitsAt(other, uvOffset + 4) &&
           (maskOffset < 0 || (BitsAt(data, maskOffset) == BitsAt(other, maskOffset) &&
                               BitsAt(data, maskOffset + 4) == BitsAt(other, maskOffset + 4)));
}

inline uint32_t ColourAt(const uint8_t* data, int offset, uint32_t missing) {
    return offset >= 0 ? BitsAt(data, offset) : missing;
}

inline bool Finite(uint32_t bits) { return (bits & 0x7F800000u) != 0x7F800000u; }

// The position snapped as ReadVertex snaps it.
inline int64_t SnapBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    constexpr double kCoordinateLimit = 1048576.0;
    double clamped = std::clamp(static_cast<double>(value), -kCoordinateLimit, kCoordinateLimit);
    return static_cast<int64_t>(RoundToEven(clamped * SUBPIXEL));
}

}  // namespace

uint32_t DrawTexelQuadRun(const DrawSetup& s, const QuadRunLayout& layout, const uint8_t* vertices,
                          uint32_t quadCount) {
    // What holds for the whole call: one sampling stage read at level 0, flat shading (the colour of a
    // triangle is its first vertex's), no depth buffer, and no culling of the quads' clockwise halves.
    // A second sampling stage reads its own coordinates one texel per pixel as well (a mask).
    if (s.depth || s.samplingStages < 1 || s.samplingStages > 2 || !s.flat || s.cullMode == D3DCULL_CW) return 0;
    int stageIndex = 0;
    while (!s.stages[stageIndex].samples) ++stageIndex;
    const StageSetup& stage = s.stages[stageIndex];
    int uvOffset = layout.uv[stage.texCoordSet];
    if (uvOffset < 0 || !ReadsLevelZero(stage.sampler)) return 0;
    int maskStage = -1, maskOffset = -1;
    if (s.samplingStages == 2) {
        maskStage = stageIndex + 1;
        while (!s.stages[maskStage].samples) ++maskStage;
        maskOffset = layout.uv[s.stages[maskStage].texCoordSet];
        if (maskOffset < 0 || !ReadsLevelZero(s.stages[maskStage].sampler)) return 0;
    }

    bool haveDrawing = false;
    uint32_t drawingDiffuse = 0, drawingSpecular = 0;
    TexelDrawing drawing{};
    uint32_t drawn = 0;
    for (; drawn < quadCount; ++drawn) {
        const uint8_t* at = vertices + static_cast<size_t>(drawn) * 6 * layout.stride;
        const uint32_t stride = layout.stride;
        RunVertex v[4];
        for (int k = 0; k < 4; ++k) v[k] = ReadRunVertex(at + k * stride, uvOffset, maskOffset);
        // Corners top-left, top-right, bottom-left; bottom-right, bottom-left, top-right: the two
        // triangles share the diagonal and each repeated corner is the same vertex.
        if (v[1].y != v[0].y || v[2].x != v[0].x || v[3].x != v[1].x || v[3].y != v[2].y) break;
        if (v[1].rhw != v[0].rhw || v[2].rhw != v[0].rhw || v[3].rhw != v[0].rhw) break;
        if (v[2].u != v[0].u || v[3].u != v[1].u || v[1].v != v[0].v || v[3].v != v[2].v) break;
        if (v[2].maskU != v[0].maskU || v[3].maskU != v[1].maskU || v[1].maskV != v[0].maskV ||
            v[3].maskV != v[2].maskV)
            break;
        if (!RepeatsVertex(at + 4 * stride, at + 2 * stride, uvOffset, maskOffset) ||
            !RepeatsVertex(at + 5 * stride, at + stride, uvOffset, maskOffset))
            break;
        // The missing colours read as ReadVertex gives them: diffuse opaque white, specular 0.
        uint32_t diffuse = ColourAt(at, layout.diffuse, 0xFFFFFFFFu), specular = ColourAt(at, layout.specular, 0);
        if (ColourAt(at + 3 * stride, layout.diffuse, 0xFFFFFFFFu) != diffuse ||
            ColourAt(at + 3 * stride, layout.specular, 0) != specular)
            break;
        if (!Finite(v[0].x) || !Finite(v[0].y) || !Finite(v[1].x) || !Finite(v[2].y)) break;
        TexturedRectangle q = {SnapBits(v[0].x), SnapBits(v[0].y), SnapBits(v[1].x), SnapBits(v[2].y), v[0].u,
                               v[1].u,           v[0].v,           v[2].v,           diffuse,          specular,
                               v[0].maskU,       v[1].maskU,       v[0].maskV,       v[2].maskV};
        if (q.left >= q.right || q.top >= q.bottom) break;  // mirrored or empty: left to the general checks
        if (!haveDrawing || q.diffuse != drawingDiffuse || q.specular != drawingSpecular) {
            drawing = ChooseTexelDrawing(s, q.diffuse, q.specular);
            drawingDiffuse = q.diffuse;
            drawingSpecular = q.specular;
            haveDrawing = true;
        }
        if (!DrawTexelRectangle(s, stageIndex, q, drawing, maskStage)) break;
    }
    CountFastRectangles(drawn);
    return drawn;
}

}  // namespace zb::swr
