// The device-state cache, the vertex batch and the blend state: what turns
// the draw settings into device calls, sending only what changed.
#include "graphics/draw_batch.h"

#include <cstring>

#include "core/log.h"
#include "core/main_window.h"
#include "graphics/draw_target.h"
#include "graphics/graphics_state.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Each array stays just under 64 KiB: 3225 x 20 = 64500 bytes, 2340 x 28 = 65520 and 1638 x 40 =
// 65520. The values must match the array sizes in VertexBatch, because AppendQuad tests only
// against this table.
constexpr int BATCH_CAPACITY[3] = {3225, 2340, 1638};
constexpr uint32_t BATCH_STRIDE[3] = {sizeof(Vertex2D), sizeof(Vertex2DTex), sizeof(Vertex2DBlend)};
constexpr uint32_t BATCH_FVF[3] = {FVF_2D, FVF_2D_TEX, FVF_2D_BLEND};
constexpr int USED_STAGES = 2;

// One batch is pending at a time: kind says which of the three arrays holds the count vertices,
// and the other two hold leftovers. sceneBegun belongs to the device's scene rather than to the
// vertices, so a flush leaves it set.
struct VertexBatch {
    Vertex2D plain[3225];
    Vertex2DTex textured[2340];
    Vertex2DBlend blend[1638];
    int kind;
    D3DPRIMITIVETYPE primitive;
    int count;
    int sceneBegun;
};
VertexBatch g_batch;

void* BatchArray(int kind) {
    switch (kind) {
        case VERTEX_PLAIN: return g_batch.plain;
        case VERTEX_BLEND: return g_batch.blend;
        default: return g_batch.textured;
    }
}

// The last value sent for every state the drawing uses.
struct StateCache {
    uint32_t render[D3D_RENDER_STATE_COUNT];
    // Zero is a real value for many states, so a separate flag tells "sent as 0" from "never
    // sent".
    uint8_t renderKnown[D3D_RENDER_STATE_COUNT];
    uint32_t stage[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURE_STAGE_STATE_COUNT];
    uint8_t stageKnown[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURE_STAGE_STATE_COUNT];
    uint32_t sampler[D3D_MAX_TEXTURE_STAGES][D3D_SAMPLER_STATE_COUNT];
    uint8_t samplerKnown[D3D_MAX_TEXTURE_STAGES][D3D_SAMPLER_STATE_COUNT];
    IDirect3DBaseTexture9* texture[D3D_MAX_TEXTURE_STAGES];
    uint8_t textureKnown[D3D_MAX_TEXTURE_STAGES];
    int force;

    // The derived keys of the blend state last sent, and the texture of the current call.
    IDirect3DTexture9* currentTexture;
    int blendMode, alphaTest, alphaBlend, modulate, diffuseAlpha, kind;
    int blendGraphStage;  // the blend graph's thresholds are a second stage of the textured draws
    int stateDirty;
    int textureDirty;
    // After a reset the keys are all 0, which could equal the first real combination (blend mode
    // 0, no alpha). This flag makes that first combination count as a change.
    int keysKnown;
    // The states every call sets the same way (lighting, Z, fog, shading, cull, filters, address modes)
    // were sent for these call flags; -1: not yet (a new device, or a new filter mode).
    int commonStatesFlags;
};
StateCache g_cache;

IDirect3DDevice9* Device() { return g_graphics.device; }

// The pending vertices were queued under the old value, so they are drawn before the device
// changes. The stage, sampler and texture setters below follow the same pattern.
void SetRenderStateCached(D3DRENDERSTATETYPE state, uint32_t value) {
    if (!g_cache.force && g_cache.renderKnown[state] && g_cache.render[state] == value) return;
    FlushVertexBatch();
    Device()->SetRenderState(state, value);
    g_cache.render[state] = value;
    g_cache.renderKnown[state] = 1;
}

void SetStageStateCached(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    if (!g_cache.force && g_cache.stageKnown[stage][type] && g_cache.stage[stage][type] == value) return;
    FlushVertexBatch();
    Device()->SetTextureStageState(stage, type, value);
    g_cache.stage[stage][type] = value;
    g_cache.stageKnown[stage][type] = 1;
}

void SetSamplerStateCached(uint32_t stage, D3DSAMPLERSTATETYPE type, uint32_t value) {
    if (!g_cache.force && g_cache.samplerKnown[stage][type] && g_cache.sampler[stage][type] == value) return;
    FlushVertexBatch();
    Device()->SetSamplerState(stage, type, value);
    g_cache.sampler[stage][type] = value;
    g_cache.samplerKnown[stage][type] = 1;
}

void SetTextureCached(uint32_t stage, IDirect3DBaseTexture9* texture) {
    if (!g_cache.force && g_cache.textureKnown[stage] && g_cache.texture[stage] == texture) return;
    FlushVertexBatch();
    Device()->SetTexture(stage, texture);
    g_cache.texture[stage] = texture;
    g_cache.textureKnown[stage] = 1;
}

// This one must not flush: FlushVertexBatch calls it while count is still above 0, so a flush here
// would call itself without end. The last format is kept in g_graphics.stateCache, not in g_cache.
void SetFvfCached(uint32_t fvf) {
    if (!g_cache.force && g_graphics.stateCache.fvf == fvf) return;
    Device()->SetFVF(fvf);
    g_graphics.stateCache.fvf = fvf;
}

// The fixed-function pipeline stops at the first stage whose colour operation is DISABLE, so later
// stages may keep old settings without effect.
void DisableStage(uint32_t stage) {
    SetStageStateCached(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    SetStageStateCached(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Per blend mode: source and destination factors (0: leave the device's), stage kind, operation,
// and whether blending is on without an alpha-blend flag.
struct BlendEntry {
    uint32_t source, destination;
    int stageKind;
    uint32_t operation;
    int alwaysBlend;
};
constexpr BlendEntry BLEND_TABLE[13] = {
    {0, 0, 0, D3DBLENDOP_ADD, 0},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, D3DBLENDOP_ADD, 1},
    {0, 0, 0, D3DBLENDOP_ADD, 0},
    {0, 0, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_ZERO, D3DBLEND_ONE, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_INVDESTCOLOR, D3DBLEND_ZERO, 0, D3DBLENDOP_ADD, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 2, D3DBLENDOP_ADD, 1},
    {D3DBLEND_ZERO, D3DBLEND_SRCCOLOR, 1, D3DBLENDOP_ADD, 1},
    {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, D3DBLENDOP_REVSUBTRACT, 1},
};

// Translates the keys in g_cache into device states. It reads no draw flags, so ApplyDrawState
// must have stored the keys first. It walks the whole set every time and relies on the cached
// setters to drop what is unchanged. The blend mode indexes the table directly and must be 0 to
// 12.
void SendBlendState() {
    const StateCache& c = g_cache;
    BlendEntry entry = BLEND_TABLE[c.blendMode];
    // Reverse subtraction gives target minus source times alpha: a target of 200 and a source of
    // 100 at half alpha give 150. Without device support, the table's own factors for mode 3 stay
    // in use.
    if (c.blendMode == 3 && g_graphics.blendOperationSupported)
        entry = {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 0, D3DBLENDOP_REVSUBTRACT, 1};
    // Modes 0 and 6 have no factors of their own. When the graph's alpha turns blending on, they
    // need the ordinary alpha mix, or the factors of an earlier draw would apply.
    if (c.alphaBlend && (c.blendMode == 0 || c.blendMode == 6)) {
        entry.source = D3DBLEND_SRCALPHA;
        entry.destination = D3DBLEND_INVSRCALPHA;
    }
    int K = entry.stageKind;
    bool textured = c.currentTexture != nullptr;

    if (c.alphaTest) {
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, 1);
        // With GREATER and 16, a pixel of alpha 16 is dropped and one of alpha 17 is drawn.
        SetRenderStateCached(D3DRS_ALPHAREF, 16);
        SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    } else {
        SetRenderStateCached(D3DRS_ALPHATESTENABLE, 0);
    }
    SetRenderStateCached(D3DRS_ALPHABLENDENABLE, (entry.alwaysBlend || c.alphaBlend) ? 1 : 0);
    if (K == 1) SetRenderStateCached(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
    if (entry.source) SetRenderStateCached(D3DRS_SRCBLEND, entry.source);
    if (entry.destination) SetRenderStateCached(D3DRS_DESTBLEND, entry.destination);
    // ADD is sent even without support, while REVSUBTRACT is held back, so mode 12 then keeps the
    // operation the device already has.
    if (g_graphics.blendOperationSupported || entry.operation == D3DBLENDOP_ADD)
        SetRenderStateCached(D3DRS_BLENDOP, entry.operation);

    SetTextureCached(0, c.currentTexture);
    // Only zero or non-zero matters below. At 0 the texture's alpha is ignored and the vertex
    // alpha passes through; otherwise the texture's alpha is used, multiplied by the vertex alpha
    // when diffuseAlpha is set.
    int alphaKind = c.alphaBlend ? 1 : (c.alphaTest ? 2 : 0);
    if (textured) {
        SetStageStateCached(0, D3DTSS_COLOROP, c.modulate ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        // The complement reads each channel as 255 minus its value, so 200 becomes 55.
        SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | (K == 2 ? D3DTA_COMPLEMENT : 0));
        SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        uint32_t alphaOp = alphaKind == 0 ? D3DTOP_SELECTARG2 : (c.diffuseAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
        SetStageStateCached(0, D3DTSS_ALPHAOP, alphaOp);
        SetStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        SetStageStateCached(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        SetStageStateCached(0, D3DTSS_TEXCOORDINDEX, 0);
        // The next free stage. The optional stages are appended in order, and the one after the
        // last must be disabled to end the chain. With both a blend graph and kind 1, stages 0 to
        // 2 are in use and stage 3 is disabled.
        uint32_t next = 1;
        if (c.blendGraphStage) {
            // The blend graph's thresholds (the second texture coordinates) scale the alpha.
            SetTextureCached(1, g_draw.blendTexture);
            // The colour passes through this stage untouched; only the alpha is multiplied.
            SetStageStateCached(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            SetStageStateCached(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
            SetStageStateCached(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            SetStageStateCached(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            SetStageStateCached(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
            SetStageStateCached(1, D3DTSS_TEXCOORDINDEX, 1);
            next = 2;
        }
        // The factors of the multiplying mode (ZERO, SRCCOLOR) ignore alpha, so it has to be
        // worked into the colour here. At alpha 0 the colour becomes the white texture factor, and
        // multiplying by white leaves the target as it was.
        if (K == 1) {
            // Transparent parts of a multiplied graph count as white.
            SetStageStateCached(next, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
            SetStageStateCached(next, D3DTSS_COLORARG1, D3DTA_CURRENT);
            SetStageStateCached(next, D3DTSS_COLORARG2, D3DTA_TFACTOR);
            SetStageStateCached(next, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            SetStageStateCached(next, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
            SetStageStateCached(next, D3DTSS_TEXCOORDINDEX, 1);
            ++next;
        }
        DisableStage(next);
    } else {
        if (K == 1) {
            SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_BLENDDIFFUSEALPHA);
            SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
            SetStageStateCached(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        } else {
            SetStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            SetStageStateCached(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE | (K == 2 ? D3DTA_COMPLEMENT : 0));
        }
        SetStageStateCached(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        SetStageStateCached(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        DisableStage(1);
    }
    g_cache.stateDirty = 0;
    g_cache.textureDirty = 0;
}

// A viewport of the rectangle, Z from 0 to 1.
HRESULT SendViewport(int x, int y, int width, int height) {
    D3DVIEWPORT9 viewport{};
    viewport.X = static_cast<uint32_t>(x);
    viewport.Y = static_cast<uint32_t>(y);
    viewport.Width = static_cast<uint32_t>(width);
    viewport.Height = static_cast<uint32_t>(height);
    viewport.MaxZ = 1.0f;
    return Device()->SetViewport(&viewport);
}

void ApplyAddressModes(int useSetModes) {
    for (uint32_t stage = 0; stage < USED_STAGES; ++stage) {
        // Direct3D's address modes start at 1, so a stored 0 means none was chosen and falls back
        // to clamping.
        uint32_t u = useSetModes && g_draw.addressU[stage] ? g_draw.addressU[stage] : D3DTADDRESS_CLAMP;
        uint32_t v = useSetModes && g_draw.addressV[stage] ? g_draw.addressV[stage] : D3DTADDRESS_CLAMP;
        SetSamplerStateCached(stage, D3DSAMP_ADDRESSU, u);
        SetSamplerStateCached(stage, D3DSAMP_ADDRESSV, v);
    }
}
}  // namespace

// A blend graph at border 255 lets nothing through.
bool BlendGraphHidesEverything() { return g_draw.blendGraph != -1 && g_draw.blendBorder == 255; }

// Vertices are written in the target's coordinates; a derived graph's target starts inside its texture.
void MoveToTargetOrigin(void* vertices, int count, uint32_t stride) {
    if (g_drawTarget.originX == 0 && g_drawTarget.originY == 0) return;
    auto dx = static_cast<float>(g_drawTarget.originX), dy = static_cast<float>(g_drawTarget.originY);
    auto* bytes = static_cast<uint8_t*>(vertices);
    for (int i = 0; i < count; ++i, bytes += stride) {
        auto* position = reinterpret_cast<float*>(bytes);
        position[0] += dx;
        position[1] += dy;
    }
}

// ---------------------------------------------------------------- batch
int FlushVertexBatch() {
    if (g_batch.count == 0) return 0;
    if (!IsQuitSet() && Device()) {
        BeginSceneIfNeeded();
        if (!zb::BlendGraphHidesEverything()) {
            zb::MoveToTargetOrigin(BatchArray(g_batch.kind), g_batch.count, BATCH_STRIDE[g_batch.kind]);
            SetFvfCached(BATCH_FVF[g_batch.kind]);
            // Three vertices make one triangle, so two quads (12 vertices) are 4 primitives.
            // Direct3D has finished with the caller's memory when this returns, so the array can
            // be refilled straight away.
            Device()->DrawPrimitiveUP(g_batch.primitive, static_cast<uint32_t>(g_batch.count / 3),
                                      BatchArray(g_batch.kind), BATCH_STRIDE[g_batch.kind]);
        }
    }
    g_batch.count = 0;
    return 0;
}

// When BeginScene fails the flag stays 0, and the next drawing tries again.
void BeginSceneIfNeeded() {
    if (g_batch.sceneBegun || !Device()) return;
    if (Device()->BeginScene() == D3D_OK) g_batch.sceneBegun = 1;
}

void EndSceneIfBegun() {
    // Must come before the test of sceneBegun: the flush may itself begin the scene, and its draw
    // has to happen inside it.
    FlushVertexBatch();
    if (!g_batch.sceneBegun) return;
    if (Device()) Device()->EndScene();
    g_batch.sceneBegun = 0;
}

// The six vertices are counted before they are written, and the slot still holds old data. The
// caller must fill it before anything can flush, so state changes belong before this call. The
// pointer is good only until the batch is flushed.
void* AppendQuad(int kind) {
    // The >= leaves the last places of an array unused: a textured batch is flushed at 2334 of
    // 2340 vertices, which is 389 quads.
    if (g_batch.count > 0 &&
        (g_batch.primitive != D3DPT_TRIANGLELIST || g_batch.kind != kind || g_batch.count + 6 >= BATCH_CAPACITY[kind]))
        FlushVertexBatch();
    g_batch.kind = kind;
    g_batch.primitive = D3DPT_TRIANGLELIST;
    auto* base = static_cast<uint8_t*>(BatchArray(kind));
    void* slot = base + static_cast<size_t>(g_batch.count) * BATCH_STRIDE[kind];
    g_batch.count += 6;
    return slot;
}

void WriteTexturedQuad(Vertex2DTex* out, const float* x, const float* y, const float* u, const float* v) {
    // Two triangles that share the diagonal from top-right to bottom-left; corner 3 leads the
    // second.
    static constexpr int ORDER[6] = {0, 1, 2, 3, 2, 1};
    float z = g_draw.depth2D;
    for (int i = 0; i < 6; ++i) {
        int c = ORDER[i];
        out[i].x = x[c];
        out[i].y = y[c];
        out[i].z = z;
        out[i].rhw = 1.0f;
        out[i].u = u[c];
        out[i].v = v[c];
    }
    // Flat shading takes a triangle's colour from its first vertex, which here is 0 and 3. The
    // other four keep whatever an earlier quad left there, so this quad is not fit for
    // DRAW_GOURAUD.
    out[0].diffuse = g_draw.vertexColor;
    out[3].diffuse = g_draw.vertexColor;
}

// The batch goes first to keep the drawing order, even when the strip itself is then refused. The
// caller's vertices are changed by the shift, so the same array cannot be passed again without
// rewriting it.
void DrawVertexStrip(int kind, void* vertices, int vertexCount, const uint16_t* indices, int indexCount) {
    FlushVertexBatch();
    if (IsQuitSet() || !Device() || indexCount < 3 || zb::BlendGraphHidesEverything()) return;
    BeginSceneIfNeeded();
    zb::MoveToTargetOrigin(vertices, vertexCount, BATCH_STRIDE[kind]);
    SetFvfCached(BATCH_FVF[kind]);
    // A strip of n indices holds n - 2 triangles, so 6 indices give 4. This is why fewer than 3
    // are refused above.
    Device()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLESTRIP, 0, static_cast<uint32_t>(vertexCount),
                                     static_cast<uint32_t>(indexCount - 2), indices, D3DFMT_INDEX16, vertices,
                                     BATCH_STRIDE[kind]);
}

// ApplyDrawState and the quad writers both decide by this, which keeps the second texture stage
// and the vertex format in step.
int GraphVertexKind() { return g_draw.blendGraph != -1 && g_draw.blendTexture ? VERTEX_BLEND : VERTEX_TEXTURED; }

void WriteBlendQuad(Vertex2DBlend* out, const float* x, const float* y, const float* u, const float* v,
                    const float* graphX, const float* graphY) {
    static constexpr int ORDER[6] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i) {
        int c = ORDER[i];
        // The specular colour is only there because the format has it; ApplyDrawState turns
        // specular off. The second coordinates turn graph pixels into texture fractions: pixel 64
        // with a threshold texture 256 wide gives 0.25.
        out[i] = {x[c],
                  y[c],
                  g_draw.depth2D,
                  1.0f,
                  g_draw.vertexColor,
                  0xFFFFFFFFu,
                  u[c],
                  v[c],
                  graphX[c] * g_draw.blendReciprocalX,
                  graphY[c] * g_draw.blendReciprocalY};
    }
}

// ---------------------------------------------------------------- state
void ApplyDrawState(const GraphFormatDescriptor* descriptor, IDirect3DTexture9* texture, int flags) {
    IDirect3DDevice9* device = Device();
    if (!device) return;
    // A bound shader would replace the fixed-function stages that SendBlendState sets up, so any
    // left by other drawing is removed first.
    if (g_graphics.stateCache.vertexShader) {
        device->SetVertexShader(nullptr);
        g_graphics.stateCache.vertexShader = nullptr;
    }
    if (g_graphics.stateCache.pixelShader) {
        device->SetPixelShader(nullptr);
        g_graphics.stateCache.pixelShader = nullptr;
    }
    // Only these two flags alter the common states. A run of calls that agrees on them skips the
    // whole group, here and at the end.
    int commonFlags = flags & (DRAW_GOURAUD | DRAW_ADDRESS_MODES);
    bool commonStatesSent = !g_cache.force && g_cache.commonStatesFlags == commonFlags;
    if (!commonStatesSent) {
        SetRenderStateCached(D3DRS_LIGHTING, 0);
        SetRenderStateCached(D3DRS_SPECULARENABLE, 0);
        SetRenderStateCached(D3DRS_ZENABLE, static_cast<uint32_t>(g_draw.zEnable));
        SetRenderStateCached(D3DRS_ZWRITEENABLE, static_cast<uint32_t>(g_draw.zWrite));
        SetRenderStateCached(D3DRS_ZFUNC, static_cast<uint32_t>(g_draw.zFunction));
        SetRenderStateCached(D3DRS_FOGENABLE, 0);
    }

    if (!(flags & DRAW_KEEP_BLEND)) {
        int alphaTest = 0, alphaBlend = 0;
        if (texture && descriptor && (flags & DRAW_TRANSPARENT) && (descriptor->alphaTest || descriptor->alpha)) {
            bool blending = g_draw.blendMode != 0 && g_draw.blendMode != 8;
            // With bilinear filtering, a colour-keyed edge gets alpha values between 0 and 255. A
            // draw without DRAW_GRAPH blends them into a soft edge instead of cutting at the alpha
            // test's threshold.
            if (blending || (!(flags & DRAW_GRAPH) && g_draw.drawMode == 1)) {
                alphaBlend = 1;
            } else {
                alphaTest = descriptor->alphaTest;
                alphaBlend = descriptor->alpha;
            }
        }
        // The blend graph works through the drawn alpha, so its draws always blend (and never cut by alpha test).
        int blendGraphStage = texture && GraphVertexKind() == VERTEX_BLEND ? 1 : 0;
        if (blendGraphStage) {
            alphaTest = 0;
            alphaBlend = 1;
        }
        bool white = g_draw.brightRed == 255 && g_draw.brightGreen == 255 && g_draw.brightBlue == 255;
        // The vertex colour is needed only when the tint is not plain white or the caller asks for
        // it. Otherwise the texture's colour is taken as it is.
        int modulate = (flags & DRAW_MODULATE) || !white ? 1 : 0;
        int diffuseAlpha = (flags & DRAW_VERTEX_ALPHA) || g_draw.blendMode != 0 ? 1 : 0;
        if (texture != g_cache.currentTexture) {
            FlushVertexBatch();
            // Going between textured and untextured changes the stage setup, not just the bound
            // texture.
            if ((texture == nullptr) != (g_cache.currentTexture == nullptr)) g_cache.stateDirty = 1;
            g_cache.currentTexture = texture;
            g_cache.textureDirty = 1;
        }
        if (!g_cache.keysKnown || g_cache.blendMode != g_draw.blendMode || g_cache.alphaTest != alphaTest ||
            g_cache.alphaBlend != alphaBlend || g_cache.modulate != modulate || g_cache.diffuseAlpha != diffuseAlpha ||
            g_cache.blendGraphStage != blendGraphStage) {
            FlushVertexBatch();
            g_cache.blendGraphStage = blendGraphStage;
            g_cache.blendMode = g_draw.blendMode;
            g_cache.alphaTest = alphaTest;
            g_cache.alphaBlend = alphaBlend;
            g_cache.modulate = modulate;
            g_cache.diffuseAlpha = diffuseAlpha;
            g_cache.keysKnown = 1;
            g_cache.stateDirty = 1;
        }
        // The dirty flags also catch what the keys do not hold, such as a new threshold texture
        // announced through MarkDrawStateDirty.
        if (g_cache.stateDirty || g_cache.textureDirty || g_cache.force) SendBlendState();
    }
    if (commonStatesSent) return;
    SetRenderStateCached(D3DRS_SHADEMODE, (flags & DRAW_GOURAUD) ? D3DSHADE_GOURAUD : D3DSHADE_FLAT);
    ApplyFilterMode();
    SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
    ApplyAddressModes(flags & DRAW_ADDRESS_MODES);
    // Must be stored after ApplyFilterMode, which sets this field to -1; stored earlier, it would
    // be lost and the common states would be gone through on every call.
    g_cache.commonStatesFlags = commonFlags;
}

// Changes the texture alone and reuses the keys of the preceding ApplyDrawState, so it belongs
// after that call. Neighbouring tiles on the same texture return at once and share a batch.
void UseTileTexture(IDirect3DTexture9* texture) {
    if (texture == g_cache.currentTexture) return;
    FlushVertexBatch();
    g_cache.currentTexture = texture;
    SendBlendState();
}

// The cache compares textures by address only. If a released texture stayed in it, a new one
// created at the same address would pass for already bound.
void DropCurrentTextures() {
    FlushVertexBatch();
    if (!Device()) return;
    for (uint32_t stage = 0; stage < USED_STAGES; ++stage) SetTextureCached(stage, nullptr);
    if (g_cache.currentTexture) {
        g_cache.currentTexture = nullptr;
        g_cache.stateDirty = 1;
    }
}

void ApplyFilterMode() {
    if (!Device()) return;
    // Makes the next ApplyDrawState go through the common states again.
    g_cache.commonStatesFlags = -1;
    uint32_t mag = D3DTEXF_POINT, min = D3DTEXF_POINT, mip = D3DTEXF_NONE;
    if (g_draw.drawMode == 1) {
        mag = min = D3DTEXF_LINEAR;
    } else if (g_draw.drawMode != 0) {
        mag = D3DTEXF_LINEAR;
        min = D3DTEXF_ANISOTROPIC;
        mip = D3DTEXF_LINEAR;
    }
    for (uint32_t stage = 0; stage < USED_STAGES; ++stage) {
        SetSamplerStateCached(stage, D3DSAMP_MAGFILTER, mag);
        SetSamplerStateCached(stage, D3DSAMP_MINFILTER, min);
        SetSamplerStateCached(stage, D3DSAMP_MIPFILTER, mip);
        // Sent in each mode, though the device uses it only with the anisotropic filter.
        SetSamplerStateCached(stage, D3DSAMP_MAXANISOTROPY, static_cast<uint32_t>(g_draw.maxAnisotropy));
    }
}

void SetDeviceViewport(int x, int y, int width, int height) {
    if (!Device()) return;
    FlushVertexBatch();
    SendViewport(x, y, width, height);
}

// With an empty area the device keeps its old viewport, and the drawing functions stop by
// themselves on drawAreaEmpty. Pre-transformed vertices are not moved by a viewport, so the origin
// is added here and again to the vertices in MoveToTargetOrigin. With origin (64, 0), an area of
// 640 x 480 becomes x 64 to 704.
void ApplyDrawAreaToDevice() {
    IDirect3DDevice9* device = Device();
    if (!device || g_draw.drawAreaEmpty) return;
    const ImageRect& a = g_draw.drawArea;
    FlushVertexBatch();
    int x = g_drawTarget.originX, y = g_drawTarget.originY;
    HRESULT result = SendViewport(a.left + x, a.top + y, a.right - a.left, a.bottom - a.top);
    if (result != D3D_OK)
        WriteLogFormat("ビューポートのセットに失敗しました ErrorCode %x\n", static_cast<unsigned>(result));
    RECT scissor{a.left + x, a.top + y, a.right + x, a.bottom + y};
    device->SetScissorRect(&scissor);
}

void MarkDrawStateDirty() { g_cache.stateDirty = 1; }

// While this is on, each state sent also flushes, so quads of separate drawing calls no longer
// gather in one batch.
void SetForceStateSend(int force) { g_cache.force = force; }

// Queued vertices are thrown away and an open scene is forgotten without EndScene, so whatever
// should still be shown must be flushed before. The force flag is cleared too. commonStatesFlags
// needs -1 because 0 is a valid combination (neither flag set).
void ResetDeviceStateCache() {
    memset(&g_cache, 0, sizeof(g_cache));
    g_cache.commonStatesFlags = -1;
    g_batch.count = 0;
    g_batch.kind = VERTEX_TEXTURED;
    g_batch.primitive = D3DPT_TRIANGLELIST;
    g_batch.sceneBegun = 0;
}

}  // namespace zb
