// Drawing calls of the software device: DrawPrimitiveUP and
// DrawIndexedPrimitiveUP. They check their arguments, gather the device's
// states into a DrawSetup, read the vertices of the flexible vertex format
// into the rasteriser's form and hand out the primitives: pairs of triangles
// that form an axis-aligned rectangle to the fast paths first, everything else
// to the general rasteriser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/render/software/sw_pipeline.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// Where ReadVertex finds each element, in bytes from the start of a vertex. Only the first
// texCount entries of the two arrays are filled. The size is the smallest stride Draw accepts.
struct VertexLayout {
    uint32_t size;
    int diffuse, specular;  // byte offsets, -1 when absent
    int texCount;
    int texOffset[D3D_MAX_TEXTURE_STAGES];
    int texFloats[D3D_MAX_TEXTURE_STAGES];
};

// Pre-transformed vertices only: the library's 2D drawing sends nothing else.
bool ReadLayout(uint32_t fvf, VertexLayout* layout) {
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW) return false;
    // Elements follow one another in the fixed order of the flexible vertex format, so absent ones
    // take no room. With XYZRHW, DIFFUSE and one two-float set, diffuse lies at 16, the texture
    // coordinates at 20, and the size is 28.
    uint32_t offset = 16;
    if (fvf & D3DFVF_NORMAL) offset += 12;
    if (fvf & D3DFVF_PSIZE) offset += 4;
    layout->diffuse = layout->specular = -1;
    if (fvf & D3DFVF_DIFFUSE) {
        layout->diffuse = static_cast<int>(offset);
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout->specular = static_cast<int>(offset);
        offset += 4;
    }
    int count = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold more than the arrays do, so it is checked before the loop writes to
    // them.
    if (count > static_cast<int>(D3D_MAX_TEXTURE_STAGES)) return false;
    layout->texCount = count;
    for (int i = 0; i < count; ++i) {
        static const int kFloats[4] = {2, 3, 4, 1};
        // Each set has a two-bit code from bit 16 upwards, and the codes 0 to 3 mean two, three,
        // four and one floats. The shift binds tighter than the mask, so set 1 reads bits 18 and
        // 19.
        int floats = kFloats[fvf >> (16 + 2 * i) & 3];
        layout->texOffset[i] = static_cast<int>(offset);
        layout->texFloats[i] = floats;
        offset += 4 * static_cast<uint32_t>(floats);
    }
    layout->size = offset;
    return true;
}

// At 256 steps to the pixel, a snapped coordinate stays within 2^28, a difference of two within
// 2^29 and a product of two differences within 2^58.
constexpr double kCoordinateLimit = 1048576.0;  // pixels; keeps the edge functions inside 64 bits

// False for a vertex whose position is not a number. Texture coordinate sets below setCount are filled
// (0 where the vertex format has none); the others are never read.
bool ReadVertex(const uint8_t* data, const VertexLayout& layout, int setCount, RasterVertex* out) {
    float position[4];
    // Copied rather than cast, since the caller's vertices need not be aligned for floats.
    std::memcpy(position, data, 16);
    bool usable = std::isfinite(position[0]) && std::isfinite(position[1]);
    auto snap = [](float value) {
        double clamped = std::clamp(static_cast<double>(value), -kCoordinateLimit, kCoordinateLimit);
        // Round to nearest, ties to even, as nearbyint does in the default rounding mode, without a call:
        // adding and taking away 1.5 x 2^52 leaves no fraction bits for values this small.
        constexpr double kRoundingShift = 6755399441055744.0;
        // A scaled value of 2.5 becomes 2 and 3.5 becomes 4. SnapBits in the quad runs must round
        // the same way, or the fast paths would cover other pixels.
        double shifted = clamped * SUBPIXEL + kRoundingShift;
        return static_cast<int64_t>(shifted - kRoundingShift);
    };
    // Infinite and NaN positions are never snapped, because converting a NaN to an integer is
    // undefined. Only x and y decide whether the vertex is usable; z and rhw are passed on
    // unchecked.
    out->fx = usable ? snap(position[0]) : 0;
    out->fy = usable ? snap(position[1]) : 0;
    out->z = position[2];
    out->rhw = position[3];
    // Missing colours read as Direct3D 9 defaults them: diffuse opaque white, specular 0.
    out->diffuse = 0xFFFFFFFFu;
    out->specular = 0;
    if (layout.diffuse >= 0) std::memcpy(&out->diffuse, data + layout.diffuse, 4);
    if (layout.specular >= 0) std::memcpy(&out->specular, data + layout.specular, 4);
    for (int set = 0; set < setCount; ++set) {
        out->uv[set][0] = out->uv[set][1] = 0.0f;
        if (set >= layout.texCount) continue;
        std::memcpy(&out->uv[set][0], data + layout.texOffset[set], 4);
        // A one-float set keeps v at 0, and the third and fourth floats of longer sets are
        // ignored.
        if (layout.texFloats[set] >= 2) std::memcpy(&out->uv[set][1], data + layout.texOffset[set] + 4, 4);
    }
    return usable;
}

// Strips and fans share vertices: 10 triangles need 12, where a list needs 30. Callers limit
// primitives to 0xFFFFF, so even three for each cannot overflow 32 bits.
uint32_t VerticesFor(D3DPRIMITIVETYPE type, uint32_t primitives) {
    switch (type) {
        case D3DPT_POINTLIST: return primitives;
        case D3DPT_LINELIST: return primitives * 2;
        case D3DPT_LINESTRIP: return primitives + 1;
        case D3DPT_TRIANGLELIST: return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN: return primitives + 2;
        default: return 0;
    }
}

// The mask drops the modifier bits, so a complemented or alpha-replicated texture argument still
// counts as a read.
bool ArgumentReadsTexture(uint32_t argument) { return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE; }

// Which arguments an operation reads (1 = arg1, 2 = arg2), and whether it reads the texel's alpha itself.
bool OperationReadsTexture(uint32_t op, uint32_t arg1, uint32_t arg2) {
    if (op == D3DTOP_DISABLE) return false;
    // These two take their blend factor from the texel's alpha, so they need the texture even if
    // neither argument names it.
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    bool one = op != D3DTOP_SELECTARG2, two = op != D3DTOP_SELECTARG1;
    return (one && ArgumentReadsTexture(arg1)) || (two && ArgumentReadsTexture(arg2));
}

// Sampler states are stored as 32-bit integers, and the LOD bias among them is really the bits of
// a float.
float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace

// Returns false when the draw cannot change anything, which Draw reports as success. The setup
// borrows the device's surfaces through plain pointers and takes no references, so it should not
// outlive the call that built it.
bool BuildDrawSetup(Device& device, DrawSetup* s) {
    const uint32_t* rs = device.renderStates;
    Surface* target = device.renderTarget;
    s->target = target;
    s->targetFormat = target->format;
    s->targetBits = target->bits;
    s->targetPitch = target->pitch;
    const D3DVIEWPORT9& vp = device.viewport;
    s->clipLeft = static_cast<int32_t>(vp.X);
    s->clipTop = static_cast<int32_t>(vp.Y);
    // The sum is taken in 64 bits so that a huge viewport width cannot wrap round. The right and
    // bottom edges are exclusive: X 600 with Width 100 on a 640-pixel target clips at 640.
    s->clipRight = static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(vp.X) + vp.Width, target->desc.Width));
    s->clipBottom =
        static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(vp.Y) + vp.Height, target->desc.Height));
    // The scissor rectangle can only narrow the viewport, so an edge lying outside it has no
    // effect.
    if (rs[D3DRS_SCISSORTESTENABLE]) {
        s->clipLeft = std::max(s->clipLeft, device.scissor.left);
        s->clipTop = std::max(s->clipTop, device.scissor.top);
        s->clipRight = std::min(s->clipRight, device.scissor.right);
        s->clipBottom = std::min(s->clipBottom, device.scissor.bottom);
    }

    bool zEnabled = rs[D3DRS_ZENABLE] != D3DZB_FALSE && device.depthStencil;
    s->depthTest = zEnabled;
    s->depthWrite = zEnabled && rs[D3DRS_ZWRITEENABLE];
    s->depthFunc = rs[D3DRS_ZFUNC];
    // A null depth pointer also tells TryDrawRectanglePair and DrawTexelQuadRun that they may run,
    // as neither handles depth.
    s->depth = zEnabled ? device.depthStencil : nullptr;
    s->depthFormat = s->depth ? s->depth->format : nullptr;
    if (s->depth) {
        // The depth surface may be smaller than the target, and a pixel must lie inside both.
        s->clipRight = std::min(s->clipRight, static_cast<int32_t>(s->depth->desc.Width));
        s->clipBottom = std::min(s->clipBottom, static_cast<int32_t>(s->depth->desc.Height));
    }

    s->stageCount = 0;
    s->samplingStages = 0;
    for (uint32_t i = 0; i < D3D_MAX_TEXTURE_STAGES; ++i) {
        const uint32_t* ts = device.stageStates[i];
        // The first stage with colour disabled ends the cascade, even if later stages are set.
        // Entries from stageCount on are left unwritten and must not be read.
        if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
        StageSetup& stage = s->stages[i];
        stage.colorOp = ts[D3DTSS_COLOROP];
        stage.colorArg0 = ts[D3DTSS_COLORARG0];
        stage.colorArg1 = ts[D3DTSS_COLORARG1];
        stage.colorArg2 = ts[D3DTSS_COLORARG2];
        stage.alphaOp = ts[D3DTSS_ALPHAOP];
        stage.alphaArg0 = ts[D3DTSS_ALPHAARG0];
        stage.alphaArg1 = ts[D3DTSS_ALPHAARG1];
        stage.alphaArg2 = ts[D3DTSS_ALPHAARG2];
        stage.resultArg = ts[D3DTSS_RESULTARG];
        stage.constant = ts[D3DTSS_CONSTANT];
        // Only the low 16 bits hold the set number; the upper ones select coordinate generation.
        // The clamp keeps it a valid index into the vertex's uv sets.
        stage.texCoordSet =
            static_cast<int>(std::min<uint32_t>(ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF, D3D_MAX_TEXTURE_STAGES - 1));
        Texture* texture = device.textures[i];
        stage.hasTexture = false;
        stage.sampler.levelCount = 0;
        if (texture) {
            SamplerSetup& sampler = stage.sampler;
            stage.hasTexture = true;
            for (uint32_t level = 0; level < texture->levelCount; ++level) {
                Surface* surface = texture->levels[level];
                TextureLevel& view = sampler.levels[level];
                // The view's orMask has to be combined with each texel read from it, as the fast
                // paths do.
                view.pixels = surface->ArgbView(&view.pitch, &view.orMask);
                view.width = static_cast<int32_t>(surface->desc.Width);
                view.height = static_cast<int32_t>(surface->desc.Height);
                // One level without a readable view makes the whole stage count as untextured, so
                // no sampler meets a null level.
                if (!view.pixels) stage.hasTexture = false;
            }
            sampler.levelCount = static_cast<int>(texture->levelCount);
            const uint32_t* ss = device.samplerStates[i];
            sampler.addressU = ss[D3DSAMP_ADDRESSU];
            sampler.addressV = ss[D3DSAMP_ADDRESSV];
            sampler.magFilter = ss[D3DSAMP_MAGFILTER];
            sampler.minFilter = ss[D3DSAMP_MINFILTER];
            sampler.mipFilter = ss[D3DSAMP_MIPFILTER];
            sampler.lodBias = FloatFromBits(ss[D3DSAMP_MIPMAPLODBIAS]);
            // An infinite or NaN bias would spoil the choice of mip level, so it counts as no
            // bias.
            if (!std::isfinite(sampler.lodBias)) sampler.lodBias = 0.0f;
            sampler.maxMipLevel =
                static_cast<int>(std::min<uint32_t>(ss[D3DSAMP_MAXMIPLEVEL], Texture::MAX_LEVELS - 1));
            sampler.borderColor = ss[D3DSAMP_BORDERCOLOR];
        }
        // A bound texture counts as sampled only if an operation reads it. The resulting
        // samplingStages steers the fast paths: none allows a constant fill, one a texel
        // rectangle, two a picture with a mask, and more than two are refused.
        stage.samples = stage.hasTexture && (OperationReadsTexture(stage.colorOp, stage.colorArg1, stage.colorArg2) ||
                                             OperationReadsTexture(stage.alphaOp, stage.alphaArg1, stage.alphaArg2));
        if (stage.samples) ++s->samplingStages;
        s->stageCount = static_cast<int>(i) + 1;
    }

    s->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
    s->cullMode = rs[D3DRS_CULLMODE];
    s->alphaTest = rs[D3DRS_ALPHATESTENABLE] != 0;
    s->alphaFunc = rs[D3DRS_ALPHAFUNC];
    s->alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
    s->blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
    s->srcBlend = rs[D3DRS_SRCBLEND];
    s->destBlend = rs[D3DRS_DESTBLEND];
    s->blendOp = rs[D3DRS_BLENDOP];
    // Without separate alpha blending the alpha channel follows the colour settings. Copying them
    // here lets later code use the alpha fields without asking which case applies.
    bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    s->srcBlendAlpha = separate ? rs[D3DRS_SRCBLENDALPHA] : s->srcBlend;
    s->destBlendAlpha = separate ? rs[D3DRS_DESTBLENDALPHA] : s->destBlend;
    s->blendOpAlpha = separate ? rs[D3DRS_BLENDOPALPHA] : s->blendOp;
    s->blendFactor = rs[D3DRS_BLENDFACTOR];
    s->colorWriteMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
    s->colourWrites = s->colorWriteMask != 0;
    s->textureFactor = rs[D3DRS_TEXTUREFACTOR];
    s->specularAdd = rs[D3DRS_SPECULARENABLE] != 0;
    s->fog = rs[D3DRS_FOGENABLE] != 0;
    s->fogColor = rs[D3DRS_FOGCOLOR];
    s->lastPixel = rs[D3DRS_LASTPIXEL] != 0;
    s->fastPaths = !AdapterSettings().disableFastPaths;
    // With no active stage this entry is unwritten, so the stageCount test below must stay in
    // front of every read of it.
    const StageSetup& first = s->stages[0];
    // True when the shaded colour is exactly the texel: a single stage whose two operations both
    // select the texture, with nothing added afterwards. The arguments are compared whole, so any
    // modifier rules it out.
    s->textureOnly = s->stageCount == 1 && first.samples && !s->specularAdd && !s->fog &&
                     (first.resultArg & D3DTA_SELECTMASK) != D3DTA_TEMP &&
                     ((first.colorOp == D3DTOP_SELECTARG1 && first.colorArg1 == D3DTA_TEXTURE) ||
                      (first.colorOp == D3DTOP_SELECTARG2 && first.colorArg2 == D3DTA_TEXTURE)) &&
                     ((first.alphaOp == D3DTOP_SELECTARG1 && first.alphaArg1 == D3DTA_TEXTURE) ||
                      (first.alphaOp == D3DTOP_SELECTARG2 && first.alphaArg2 == D3DTA_TEXTURE));
    bool alphaBlend = s->srcBlend == D3DBLEND_SRCALPHA && s->destBlend == D3DBLEND_INVSRCALPHA &&
                      s->blendOp == D3DBLENDOP_ADD && s->srcBlendAlpha == D3DBLEND_SRCALPHA &&
                      s->destBlendAlpha == D3DBLEND_INVSRCALPHA && s->blendOpAlpha == D3DBLENDOP_ADD;
    s->blendKind = !s->blend ? DrawSetup::BLEND_OFF : alphaBlend ? DrawSetup::BLEND_ALPHA : DrawSetup::BLEND_GENERAL;
    // An empty clip rectangle leaves no pixel to draw, and neither does a draw that writes no
    // colour and no depth.
    if (s->clipLeft >= s->clipRight || s->clipTop >= s->clipBottom) return false;
    return s->colourWrites || s->depthWrite;
}

namespace {

// One triangle by the affine span walker when it can take it, else by the general rasteriser.
void DrawTriangle(const DrawSetup& setup, const RasterVertex* a, const RasterVertex* b, const RasterVertex* c,
                  const RasterVertex* provoking) {
    if (setup.fastPaths && TryDrawAffineTriangle(setup, a, b, c, provoking)) return;
    RasterTriangle(setup, a, b, c, provoking);
    CountGeneralTriangle();
}

// Kept between draws so that their storage is reused instead of allocated each time. Draw
// overwrites every entry it will read, and the two vectors run in parallel: t_usable tells whether
// the vertex of the same index has a finite position.
thread_local std::vector<RasterVertex> t_vertices;
thread_local std::vector<uint8_t> t_usable;

// Shared by both entry points, which have already checked the arguments. Every index must lie in
// [firstVertex, firstVertex + vertexCount), as vertexAt does not check it. Plain triangle lists
// are decoded while they are drawn; everything else is decoded into t_vertices first.
HRESULT Draw(Device& device, D3DPRIMITIVETYPE type, uint32_t primitiveCount, const uint8_t* vertices, uint32_t stride,
             uint32_t firstVertex, uint32_t vertexCount, const void* indices, bool wideIndices) {
    VertexLayout layout;
    // A stride shorter than the layout would make each vertex read into the next one, and the last
    // past the end of the data.
    if (!ReadLayout(device.fvf, &layout) || stride < layout.size) return D3DERR_INVALIDCALL;
    DrawSetup setup;
    // Nothing to draw is a success, and the target is not marked as changed.
    if (!BuildDrawSetup(device, &setup)) return D3D_OK;

    int setCount = 0;
    // One more than the highest set in use, so ReadVertex skips the rest. Stages using sets 0 and
    // 2 give 3, and set 1 is then filled too.
    for (int s = 0; s < setup.stageCount; ++s) setCount = std::max(setCount, setup.stages[s].texCoordSet + 1);

    // A plain triangle list, the library's batches: two triangles at a time, read as they are drawn.
    if (type == D3DPT_TRIANGLELIST && !indices) {
        RasterVertex quad[6];
        bool usable[6];
        // Missing elements stay at -1. A set with fewer than two floats is also given as -1, which
        // makes DrawTexelQuadRun decline it.
        QuadRunLayout runLayout = {stride, layout.diffuse, layout.specular, {}};
        for (int set = 0; set < static_cast<int>(D3D_MAX_TEXTURE_STAGES); ++set)
            runLayout.uv[set] = set < layout.texCount && layout.texFloats[set] >= 2 ? layout.texOffset[set] : -1;
        // The index counts triangles and has no fixed step: it moves by two for each quad or pair
        // and by one for a single triangle.
        for (uint32_t i = 0; i < primitiveCount;) {
            // Runs of sprite and glyph quads first, checked once for the run; the pair the run stops at
            // takes the per-pair paths below.
            if (setup.fastPaths && i + 1 < primitiveCount) {
                // The run counts quads of two triangles. With 11 triangles left it is offered 5
                // quads; if it draws 3, the index moves on by 6.
                i += 2 * DrawTexelQuadRun(setup, runLayout, vertices + static_cast<size_t>(i) * 3 * stride,
                                          (primitiveCount - i) / 2);
                if (i >= primitiveCount) break;
            }
            // A second triangle is decoded only when a pair path could use it, so the last of an
            // odd count is read alone.
            uint32_t take = setup.fastPaths && i + 1 < primitiveCount ? 2 : 1;
            for (uint32_t k = 0; k < 3 * take; ++k)
                usable[k] =
                    ReadVertex(vertices + (static_cast<size_t>(i) * 3 + k) * stride, layout, setCount, &quad[k]);
            const RasterVertex* first[3] = {&quad[0], &quad[1], &quad[2]};
            const RasterVertex* second[3] = {&quad[3], &quad[4], &quad[5]};
            bool firstUsable = usable[0] && usable[1] && usable[2];
            // The entries from 3 on are set only when two triangles were read, so the test of take
            // has to come first.
            if (take == 2 && firstUsable && usable[3] && usable[4] && usable[5]) {
                // In a list each triangle's first vertex is the provoking one. Rectangles are
                // tried before affine pairs, and a true result from either means that both
                // triangles are dealt with.
                if (TryDrawRectanglePair(setup, first, first[0], second, second[0])) {
                    CountFastRectangle();
                    i += 2;
                    continue;
                }
                if (TryDrawAffinePair(setup, first, first[0], second, second[0])) {
                    i += 2;
                    continue;
                }
            }
            // A triangle with an unusable vertex is dropped without an error, and the rest of the
            // batch still draws.
            if (firstUsable) DrawTriangle(setup, first[0], first[1], first[2], first[0]);
            ++i;  // the second triangle, if read, is read again as the first of the next pair
        }
        setup.target->MarkChanged();
        return D3D_OK;
    }

    t_vertices.resize(vertexCount);
    t_usable.resize(vertexCount);
    // Each vertex is decoded once here, however many indices refer to it.
    for (uint32_t i = 0; i < vertexCount; ++i)
        t_usable[i] =
            ReadVertex(vertices + static_cast<size_t>(firstVertex + i) * stride, layout, setCount, &t_vertices[i]);
    uint32_t indexCount = VerticesFor(type, primitiveCount);
    // Gives the n-th vertex of the primitive stream, or null if its position is unusable. Slot 0
    // holds vertex firstVertex, so with firstVertex 100 the index 103 reads slot 3. Without
    // indices firstVertex is 0 and n is the slot itself.
    auto vertexAt = [&](uint32_t n) -> const RasterVertex* {
        uint32_t index = n;
        if (indices)
            index = wideIndices ? static_cast<const uint32_t*>(indices)[n] : static_cast<const uint16_t*>(indices)[n];
        index -= firstVertex;
        return t_usable[index] ? &t_vertices[index] : nullptr;
    };

    switch (type) {
        case D3DPT_POINTLIST:
            for (uint32_t i = 0; i < indexCount; ++i)
                if (const RasterVertex* v = vertexAt(i)) RasterPoint(setup, v);
            break;
        case D3DPT_LINELIST:
            for (uint32_t i = 0; i + 1 < indexCount; i += 2) {
                const RasterVertex *a = vertexAt(i), *b = vertexAt(i + 1);
                // A line with one unusable end is left out altogether.
                if (a && b) RasterLine(setup, a, b, setup.lastPixel);
            }
            break;
        case D3DPT_LINESTRIP:
            // Inner joints belong to the segment that starts there; only the strip's end obeys LASTPIXEL.
            for (uint32_t i = 0; i + 1 < indexCount; ++i) {
                const RasterVertex *a = vertexAt(i), *b = vertexAt(i + 1);
                // A strip of 3 lines has 4 vertices, and its last line starts at i = 2, where i +
                // 2 equals 4.
                if (a && b) RasterLine(setup, a, b, i + 2 == indexCount ? setup.lastPixel : false);
            }
            break;
        default: {
            // Triangles as (a, b, c, provoking vertex of flat shading).
            auto triangle = [&](uint32_t i, const RasterVertex* out[4]) {
                if (type == D3DPT_TRIANGLELIST) {
                    out[0] = vertexAt(3 * i), out[1] = vertexAt(3 * i + 1), out[2] = vertexAt(3 * i + 2);
                    out[3] = out[0];
                } else if (type == D3DPT_TRIANGLESTRIP) {
                    // Odd triangles of a strip swap two vertices to keep the strip's winding.
                    const RasterVertex* first = vertexAt(i);
                    // Triangle 1 comes out as vertices 2, 1, 3. The provoking vertex stays vertex
                    // i whether or not the two were swapped.
                    out[0] = i % 2 ? vertexAt(i + 1) : first;
                    out[1] = i % 2 ? first : vertexAt(i + 1);
                    out[2] = vertexAt(i + 2);
                    out[3] = first;
                } else {
                    out[0] = vertexAt(0), out[1] = vertexAt(i + 1), out[2] = vertexAt(i + 2);
                    // All triangles of a fan share vertex 0, so flat shading takes its colour from
                    // the next one, which differs from triangle to triangle.
                    out[3] = out[1];
                }
                return out[0] && out[1] && out[2];
            };
            for (uint32_t i = 0; i < primitiveCount;) {
                const RasterVertex* t1[4];
                // Skipping moves on by one triangle only. The winding of a strip depends on i
                // itself, so the triangles after a skipped one keep theirs.
                if (!triangle(i, t1)) {
                    ++i;
                    continue;
                }
                if (setup.fastPaths && i + 1 < primitiveCount) {
                    const RasterVertex* t2[4];
                    // Catches indexed quads and two-triangle strips or fans. If the pair is
                    // refused, only the first triangle is drawn below, and the second gets its own
                    // chance to pair with the one after it.
                    if (triangle(i + 1, t2) && TryDrawRectanglePair(setup, t1, t1[3], t2, t2[3])) {
                        CountFastRectangle();
                        i += 2;
                        continue;
                    }
                }
                DrawTriangle(setup, t1[0], t1[1], t1[2], t1[3]);
                ++i;
            }
            break;
        }
    }
    // Marked once after the whole batch, even if every primitive in it was clipped or dropped.
    setup.target->MarkChanged();
    return D3D_OK;
}

}  // namespace

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    // Counted before the checks, so refused and empty calls are included.
    CountDrawCall();
    if (!inScene || !vertices || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN) return D3DERR_INVALIDCALL;
    if (primitiveCount > 0xFFFFF) return D3DERR_INVALIDCALL;
    // An empty draw succeeds before Draw looks at the vertex format or the stride, so neither can
    // make it fail.
    if (primitiveCount == 0) return D3D_OK;
    return Draw(*this, type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, 0,
                VerticesFor(type, primitiveCount), nullptr, false);
}

HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t vertexCount,
                                       uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                       const void* vertices, uint32_t stride) {
    CountDrawCall();
    if (!inScene || !vertices || !indices || type < D3DPT_POINTLIST || type > D3DPT_TRIANGLEFAN)
        return D3DERR_INVALIDCALL;
    if (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    // The limits bound the work of one call and the size of the decoded vertex buffer, which has
    // an entry for each of the vertexCount vertices.
    if (primitiveCount > 0xFFFFF || vertexCount > 0xFFFFFF) return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    bool wide = indexFormat == D3DFMT_INDEX32;
    uint32_t indexCount = VerticesFor(type, primitiveCount);
    // Every index must name one of the vertices the caller said it gives.
    for (uint32_t i = 0; i < indexCount; ++i) {
        uint32_t index = wide ? static_cast<const uint32_t*>(indices)[i] : static_cast<const uint16_t*>(indices)[i];
        // The lower bound is tested first so that the subtraction cannot wrap, and no sum of start
        // and count is needed that might overflow. With a minimum of 100 and 4 vertices, 103
        // passes and 104 is refused. All indices are checked before drawing starts, so a refused
        // call leaves the target untouched.
        if (index < minVertexIndex || index - minVertexIndex >= vertexCount) return D3DERR_INVALIDCALL;
    }
    return Draw(*this, type, primitiveCount, static_cast<const uint8_t*>(vertices), stride, minVertexIndex, vertexCount,
                indices, wide);
}

}  // namespace zb::swr
