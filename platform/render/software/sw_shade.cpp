// Texture sampling and blending: what happens to one fragment once the
// rasteriser (or a fast path) has found it. Sampling with point and linear
// filters (anisotropic counts as linear), mip selection, the four address
// modes; the texture-stage cascade with its arguments and modifiers; specular,
// vertex fog and the alpha test; alpha blending with its factors and
// operations, the colour-write mask and the store in the target's format.
#include <algorithm>
#include <cmath>

#include "platform/render/software/sw_sample.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// The shift comes before the mask, so 24 picks alpha, 16 red, 8 green and 0 blue of a packed ARGB
// colour.
inline int Channel(uint32_t colour, int shift) { return static_cast<int>(colour >> shift & 255); }
// The components are not masked here: each must already be 0 to 255, or its extra bits run into
// the channel above.
inline uint32_t Pack(int a, int r, int g, int b) {
    return static_cast<uint32_t>(a) << 24 | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 |
           static_cast<uint32_t>(b);
}
inline int Clamp255(int value) { return value < 0 ? 0 : (value > 255 ? 255 : value); }
// Rounds to the nearest step, so 255 is an exact identity: 128 by 128 gives (16384 + 127) / 255 =
// 64.
inline int Mul255(int a, int b) { return (a * b + 127) / 255; }
// Weight 255 returns a and weight 0 returns b exactly. Both products are summed before the one
// division, so rounding happens once.
inline int Lerp255(int a, int b, int weight) { return (a * weight + b * (255 - weight) + 127) / 255; }

// Weights here run to 256, not 255: 0 keeps a, 256 gives b exactly. Channels 0 and 255 at weight
// 64 give (255 * 64 + 128) >> 8 = 64.
uint32_t MixTexels(uint32_t a, uint32_t b, int weightB) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int value = (Channel(a, shift) * (256 - weightB) + Channel(b, shift) * weightB + 128) >> 8;
        out |= static_cast<uint32_t>(value) << shift;
    }
    return out;
}

}  // namespace

// Turns a level of detail into two level indices, the weight of the second in 256ths and the
// filter to use inside a level. A level of zero or less means magnification and stays on the base
// level.
MipChoice ChooseMip(const SamplerSetup& s, float lod) {
    float level = lod + s.lodBias;
    // The most detailed level allowed, held to the last one that exists. With no levels this would
    // be -1, which is why SampleStage checks the count first.
    int base = std::min(s.maxMipLevel, s.levelCount - 1);
    // Written as a negated comparison so that a NaN counts as magnified and never reaches the
    // conversions to int below.
    bool magnified = !(level > 0.0f);
    uint32_t filter = magnified ? s.magFilter : s.minFilter;
    if (magnified || s.mipFilter == D3DTEXF_NONE || s.levelCount == 1) return {base, base, 0, filter};
    if (s.mipFilter == D3DTEXF_POINT) {
        // Nearest level: with base 0, 1.4 picks level 1 and 1.5 picks level 2, never past the
        // last.
        int chosen = std::min(base + static_cast<int>(std::floor(level + 0.5f)), s.levelCount - 1);
        return {chosen, chosen, 0, filter};
    }
    // Blend between neighbouring levels: with base 0, 1.25 gives levels 1 and 2 with weight 64. A
    // fraction just under one can round up to 256, which MixTexels takes as all of the second
    // level.
    float whole = std::floor(level);
    int first = std::min(base + static_cast<int>(whole), s.levelCount - 1);
    // On the last level both indices are equal while the weight may still be nonzero; SampleStage
    // compares the indices to avoid sampling the same level twice.
    int second = std::min(first + 1, s.levelCount - 1);
    int weight = static_cast<int>((level - whole) * 256.0f + 0.5f);
    return {first, second, weight, filter};
}

// Samples one or two mip levels through FilterLevel and mixes them. A stage without a texture, or
// with no levels, yields opaque black.
uint32_t SampleStage(const StageSetup& stage, double u, double v, float lod) {
    const SamplerSetup& s = stage.sampler;
    if (!stage.hasTexture || s.levelCount == 0) return 0xFF000000u;
    MipChoice mip = ChooseMip(s, lod);
    uint32_t a = FilterLevel(s, s.levels[mip.first], u, v, mip.filter);
    if (mip.weight == 0 || mip.first == mip.second) return a;
    return MixTexels(a, FilterLevel(s, s.levels[mip.second], u, v, mip.filter), mip.weight);
}

// ---------------------------------------------------------------- texture stages
namespace {

// The values one fragment carries through the cascade. ShadeFragment replaces texel and constant
// at each stage, while current and temp bring results from one stage to the next.
struct Registers {
    uint32_t diffuse, specular, current, temp, texel, factor, constant;
};

inline uint32_t ReadArgument(const Registers& r, uint32_t argument) {
    uint32_t value;
    switch (argument & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE: value = r.diffuse; break;
        case D3DTA_CURRENT: value = r.current; break;
        case D3DTA_TEXTURE: value = r.texel; break;
        case D3DTA_TFACTOR: value = r.factor; break;
        case D3DTA_SPECULAR: value = r.specular; break;
        case D3DTA_TEMP: value = r.temp; break;
        case D3DTA_CONSTANT: value = r.constant; break;
        default: value = r.current; break;
    }
    // Replication comes before the complement, so with both modifiers every channel becomes the
    // inverted alpha: an alpha of 0x40 gives 0xBFBFBFBF.
    if (argument & D3DTA_ALPHAREPLICATE) {
        uint32_t a = value >> 24;
        value = a << 24 | a << 16 | a << 8 | a;
    }
    if (argument & D3DTA_COMPLEMENT) value = ~value;
    return value;
}

// One channel of a texture operation. blendAlpha[...] are the alphas the blend operations use.
inline int Operate(uint32_t op, int a0, int a1, int a2, const Registers& r) {
    // Works on single channels of 0 to 255 and returns the same range, as Pack requires. The blend
    // operations weight a1 by the chosen alpha and a2 by the remainder.
    switch (op) {
        case D3DTOP_SELECTARG1: return a1;
        case D3DTOP_SELECTARG2: return a2;
        case D3DTOP_MODULATE: return Mul255(a1, a2);
        // Doubled before the division, so small products are not lost: 11 by 11 gives (242 + 127)
        // / 255 = 1, where doubling a rounded product would give 0.
        case D3DTOP_MODULATE2X: return Clamp255((2 * a1 * a2 + 127) / 255);
        case D3DTOP_MODULATE4X: return Clamp255((4 * a1 * a2 + 127) / 255);
        case D3DTOP_ADD: return Clamp255(a1 + a2);
        // 128 acts as zero here: 100 with 128 stays 100, and 100 with 100 becomes 72.
        case D3DTOP_ADDSIGNED: return Clamp255(a1 + a2 - 128);
        case D3DTOP_ADDSIGNED2X: return Clamp255(2 * (a1 + a2 - 128));
        case D3DTOP_SUBTRACT: return Clamp255(a1 - a2);
        // Sum less product, which nears white without a hard cut-off: 128 with 128 gives 256 - 64
        // = 192.
        case D3DTOP_ADDSMOOTH: return Clamp255(a1 + a2 - Mul255(a1, a2));
        case D3DTOP_BLENDDIFFUSEALPHA: return Lerp255(a1, a2, Channel(r.diffuse, 24));
        case D3DTOP_BLENDTEXTUREALPHA: return Lerp255(a1, a2, Channel(r.texel, 24));
        case D3DTOP_BLENDFACTORALPHA: return Lerp255(a1, a2, Channel(r.factor, 24));
        case D3DTOP_BLENDCURRENTALPHA: return Lerp255(a1, a2, Channel(r.current, 24));
        // The first argument counts as already multiplied by its alpha, so it is added whole and
        // only a2 is scaled.
        case D3DTOP_BLENDTEXTUREALPHAPM: return Clamp255(a1 + Mul255(a2, 255 - Channel(r.texel, 24)));
        default: (void)a0; return a1;
    }
}

// Unsigned comparison shared by the depth test and the alpha test; a function without a case
// passes, like ALWAYS.
inline bool Compare(uint32_t func, uint32_t incoming, uint32_t reference) {
    switch (func) {
        case D3DCMP_NEVER: return false;
        case D3DCMP_LESS: return incoming < reference;
        case D3DCMP_EQUAL: return incoming == reference;
        case D3DCMP_LESSEQUAL: return incoming <= reference;
        case D3DCMP_GREATER: return incoming > reference;
        case D3DCMP_NOTEQUAL: return incoming != reference;
        case D3DCMP_GREATEREQUAL: return incoming >= reference;
        default: return true;
    }
}

}  // namespace

bool DepthPasses(uint32_t func, uint32_t incoming, uint32_t stored) { return Compare(func, incoming, stored); }

// Runs one fragment through the stages, specular, fog and alpha test. Returns false when the alpha
// test rejects it, and then leaves *out unwritten, so the caller must check the result before
// using the colour.
bool ShadeFragment(const DrawSetup& setup, uint32_t diffuse, uint32_t specular, const uint32_t* texels, uint32_t* out) {
    // The texel is the final colour here: stages, specular and fog are skipped, but the alpha test
    // still applies.
    if (setup.textureOnly) {
        uint32_t colour = texels[0];
        if (setup.alphaTest && !Compare(setup.alphaFunc, colour >> 24, setup.alphaRef)) return false;
        *out = colour;
        return true;
    }
    // Before the first stage, current holds the diffuse colour and temp is zero, so a first stage
    // that reads CURRENT gets diffuse.
    Registers r = {diffuse, specular, diffuse, 0, 0xFF000000u, setup.textureFactor, 0};
    for (int s = 0; s < setup.stageCount; ++s) {
        const StageSetup& stage = setup.stages[s];
        // The texels array is indexed by stage and read only where the stage samples; other stages
        // see opaque black.
        r.texel = stage.samples ? texels[s] : 0xFF000000u;
        r.constant = stage.constant;
        uint32_t c0 = ReadArgument(r, stage.colorArg0), c1 = ReadArgument(r, stage.colorArg1),
                 c2 = ReadArgument(r, stage.colorArg2);
        int red = Operate(stage.colorOp, Channel(c0, 16), Channel(c1, 16), Channel(c2, 16), r);
        int green = Operate(stage.colorOp, Channel(c0, 8), Channel(c1, 8), Channel(c2, 8), r);
        int blue = Operate(stage.colorOp, Channel(c0, 0), Channel(c1, 0), Channel(c2, 0), r);
        int alpha;
        // A disabled alpha operation passes on the alpha of current, even when the stage's result
        // goes to temp.
        if (stage.alphaOp == D3DTOP_DISABLE) {
            alpha = Channel(r.current, 24);
        } else {
            uint32_t a0 = ReadArgument(r, stage.alphaArg0), a1 = ReadArgument(r, stage.alphaArg1),
                     a2 = ReadArgument(r, stage.alphaArg2);
            alpha = Operate(stage.alphaOp, Channel(a0, 24), Channel(a1, 24), Channel(a2, 24), r);
        }
        uint32_t result = Pack(alpha, red, green, blue);
        // Stored only after colour and alpha are both worked out, so the two operations read the
        // registers as the previous stage left them. A result sent to temp leaves current as it
        // was.
        if ((stage.resultArg & D3DTA_SELECTMASK) == D3DTA_TEMP)
            r.temp = result;
        else
            r.current = result;
    }
    uint32_t colour = r.current;
    // The highlight is added after the stages and saturates per channel; alpha is not touched.
    if (setup.specularAdd) {
        colour = Pack(Channel(colour, 24), Clamp255(Channel(colour, 16) + Channel(specular, 16)),
                      Clamp255(Channel(colour, 8) + Channel(specular, 8)),
                      Clamp255(Channel(colour, 0) + Channel(specular, 0)));
    }
    // The fog factor travels in the alpha of the specular colour: 255 leaves the fragment as it
    // is, 0 gives pure fog colour. Coming after the specular addition, it fogs highlights too.
    if (setup.fog) {
        int f = Channel(specular, 24);
        colour = Pack(Channel(colour, 24), Lerp255(Channel(colour, 16), Channel(setup.fogColor, 16), f),
                      Lerp255(Channel(colour, 8), Channel(setup.fogColor, 8), f),
                      Lerp255(Channel(colour, 0), Channel(setup.fogColor, 0), f));
    }
    if (setup.alphaTest && !Compare(setup.alphaFunc, colour >> 24, setup.alphaRef)) return false;
    *out = colour;
    return true;
}

// ---------------------------------------------------------------- blending
namespace {

// The factor of one channel (value 0..255); channel shift 24 is alpha.
inline int Factor(uint32_t blend, uint32_t source, uint32_t destination, uint32_t constant, int shift) {
    int sa = Channel(source, 24), da = Channel(destination, 24);
    switch (blend) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 255;
        case D3DBLEND_SRCCOLOR: return Channel(source, shift);
        case D3DBLEND_INVSRCCOLOR: return 255 - Channel(source, shift);
        case D3DBLEND_SRCALPHA: return sa;
        case D3DBLEND_INVSRCALPHA: return 255 - sa;
        case D3DBLEND_DESTALPHA: return da;
        case D3DBLEND_INVDESTALPHA: return 255 - da;
        case D3DBLEND_DESTCOLOR: return Channel(destination, shift);
        case D3DBLEND_INVDESTCOLOR: return 255 - Channel(destination, shift);
        // The colour factor is limited by the room left in the target's alpha: source 200 over
        // destination 100 gives min(200, 155) = 155. For alpha the factor is one.
        case D3DBLEND_SRCALPHASAT: return shift == 24 ? 255 : std::min(sa, 255 - da);
        case D3DBLEND_BLENDFACTOR: return Channel(constant, shift);
        case D3DBLEND_INVBLENDFACTOR: return 255 - Channel(constant, shift);
        default: return 255;
    }
}

inline int BlendChannel(uint32_t op, int s, int sf, int d, int df) {
    switch (op) {
        case D3DBLENDOP_SUBTRACT: {
            // A difference of zero or less stops at 0, since a negative channel would corrupt the
            // packed result. No upper limit is needed: one product is at most 255 * 255.
            int sum = s * sf - d * df;
            return sum <= 0 ? 0 : (sum + 127) / 255;
        }
        case D3DBLENDOP_REVSUBTRACT: {
            int sum = d * df - s * sf;
            return sum <= 0 ? 0 : (sum + 127) / 255;
        }
        // The minimum and maximum compare the raw channels; the factors play no part.
        case D3DBLENDOP_MIN: return std::min(s, d);
        case D3DBLENDOP_MAX: return std::max(s, d);
        // Both terms at full factor can reach 510 after the division, hence the limit.
        default: return std::min(255, (s * sf + d * df + 127) / 255);
    }
}

}  // namespace

// Puts a shaded colour into the target: blend against the stored pixel, restore the channels the
// write mask protects, then convert to the target's format.
void WriteFragment(const DrawSetup& setup, uint8_t* pixel, uint32_t colour) {
    const FormatInfo* format = setup.targetFormat;
    // Without blending and with all four channels writable the old pixel has no influence, so it
    // is not read.
    if (!setup.blend && setup.colorWriteMask == 0xF) {
        WritePixelArgb(format, pixel, colour);
        return;
    }
    uint32_t destination = ReadPixelArgb(format, pixel);
    uint32_t result = colour;
    // Source alpha over its inverse for all four channels, with the rounding of the general path.
    // The weights add up to 255, so no clamp is needed.
    if (setup.blendKind == DrawSetup::BLEND_ALPHA) {
        int a = Channel(colour, 24), ia = 255 - a;
        auto mix = [&](int shift) {
            return static_cast<uint32_t>((Channel(colour, shift) * a + Channel(destination, shift) * ia + 127) / 255)
                   << shift;
        };
        result = mix(0) | mix(8) | mix(16) | mix(24);
    } else if (setup.blend) {
        uint32_t src = setup.srcBlend, dst = setup.destBlend;
        uint32_t srcA = setup.srcBlendAlpha, dstA = setup.destBlendAlpha;
        // BOTHSRCALPHA / BOTHINVSRCALPHA set both factors from the source factor alone.
        auto both = [](uint32_t& s, uint32_t& d) {
            // Both arguments are references: the destination factor that was set separately is
            // overwritten. Runs for the colour pair and the alpha pair alike.
            if (s == D3DBLEND_BOTHSRCALPHA) {
                s = D3DBLEND_SRCALPHA;
                d = D3DBLEND_INVSRCALPHA;
            } else if (s == D3DBLEND_BOTHINVSRCALPHA) {
                s = D3DBLEND_INVSRCALPHA;
                d = D3DBLEND_SRCALPHA;
            }
        };
        both(src, dst);
        both(srcA, dstA);
        int out[4];
        for (int i = 0; i < 4; ++i) {
            int shift = i * 8;
            // Channels go from blue at index 0 to alpha at index 3; alpha takes its own factors
            // and operation.
            bool alpha = shift == 24;
            uint32_t sFactor = alpha ? srcA : src, dFactor = alpha ? dstA : dst,
                     op = alpha ? setup.blendOpAlpha : setup.blendOp;
            out[i] = BlendChannel(
                op, Channel(colour, shift), Factor(sFactor, colour, destination, setup.blendFactor, shift),
                Channel(destination, shift), Factor(dFactor, colour, destination, setup.blendFactor, shift));
        }
        result = Pack(out[3], out[2], out[1], out[0]);
    }
    if (setup.colorWriteMask != 0xF) {
        // Builds a mask of the bytes to preserve. With only red writable it becomes 0xFF00FFFF, so
        // red comes from the result and the rest from the old pixel.
        uint32_t keep = 0;
        if (!(setup.colorWriteMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000u;
        if (!(setup.colorWriteMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00u;
        if (!(setup.colorWriteMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FFu;
        if (!(setup.colorWriteMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000u;
        result = (result & ~keep) | (destination & keep);
    }
    WritePixelArgb(format, pixel, result);
}

}  // namespace zb::swr
