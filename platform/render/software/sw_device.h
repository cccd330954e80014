// The software device: its state record (render, texture-stage and sampler
// states with Direct3D 9's defaults, targets, transforms) and its swap chain.
// The methods live in the files of their concept: sw_device.cpp (states and
// targets), sw_resources.cpp (creation and copies), sw_draw.cpp (drawing),
// sw_stretch.cpp (StretchRect), sw_present.cpp (swap chain and Present).
#pragma once

#include "platform/render/software/sw_internal.h"

namespace zb::swr {
using namespace d3d9;

// Keeps the full state of a software-rendered Direct3D 9 device in one object, together with its
// one swap chain. State calls and drawing meet in the device's public members, which the
// renderer's files can reach directly. The swap chain holds nothing but a pointer back to its
// device and shares the device's reference count, so neither outlives the other. A device comes
// from Create and is ended through Release, and ResetStates gives it its starting states both at
// first and after each Reset.
class SwapChain final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain(Device* owner) : device(owner) {}
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override;  // the implicit swap chain counts on its device
    // The chain is a member of Device and not a heap object of its own, so it must never delete
    // itself. Giving back a chain reference gives back a device reference, and the last one can
    // end both.
    uint32_t Release() override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion,
                    uint32_t flags) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;

private:
    Device* device;
};

// The constructor and destructor are private, so a device can't live on the stack or be deleted
// from outside. Code elsewhere has to go through Create and Release.
class Device final : public IDirect3DDevice9 {
public:
    // Validates the parameters, makes the back buffer (and the automatic depth-stencil surface) and,
    // at full screen, changes the desktop's display mode.
    static HRESULT Create(Adapter* adapter, HWND focusWindow, uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                          Device** device);

    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    // The count starts at 1 for the creator, and the prefix form returns the new value, so the
    // first AddRef gives 2.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override;

    // Under Direct3D 9's rules a program that has lost its device polls this, and calls Reset once
    // the answer is D3DERR_DEVICENOTRESET.
    HRESULT TestCooperativeLevel() override;
    // A fixed answer in bytes: 512 shifted left by 20 is 536,870,912, or 512 MB. It does not
    // shrink as textures are created.
    uint32_t GetAvailableTextureMem() override { return 512u << 20; }
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* status) override;
    HRESULT SetDialogBoxMode(int32_t enable) override;
    HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** swapChain) override;
    // Chains are numbered from zero, so 0 is the only index that names one, here and in the calls
    // that take a swapChain number.
    uint32_t GetNumberOfSwapChains() override { return 1; }

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                          D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) override;
    HRESULT CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               uint32_t multiSampleQuality, int32_t lockable, IDirect3DSurface9** surface,
                               void** sharedHandle) override;
    HRESULT CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                      D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, int32_t discard,
                                      IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void** sharedHandle) override;
    HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                          const POINT* destinationPoint) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                        const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) override;
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) override;

    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) override;
    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z,
                  uint32_t stencil) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT GetMaterial(D3DMATERIAL9* material) override;
    HRESULT SetLight(uint32_t index, const D3DLIGHT9* light) override;
    HRESULT GetLight(uint32_t index, D3DLIGHT9* light) override;
    HRESULT LightEnable(uint32_t index, int32_t enable) override;
    HRESULT GetLightEnable(uint32_t index, int32_t* enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) override;
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT GetFVF(uint32_t* fvf) override;
    // The count is in primitives, not vertices: two triangles need 6 vertices as a list but 4 as a
    // strip. With a stride of 24 bytes the list reads 144 bytes from the caller's memory.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    // Indices count from the start of the vertices pointer, not from minVertexIndex. Two listed
    // triangles with D3DFMT_INDEX16 take 6 indices, or 12 bytes.
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, uint32_t stride) override;

    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    // Start and count are in registers of four floats. Start 4 with count 2 covers floats 16 to 23
    // of vertexConstants.
    HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantF(uint32_t startRegister, float* data, uint32_t count) override;
    HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantF(uint32_t startRegister, float* data, uint32_t count) override;

    void SimulateDeviceLoss() override;

    // ------------------------------------------------ inside the renderer
    // A resource the program holds keeps the device alive; a default-pool one also blocks Reset.
    void ResourceCreated(D3DPOOL pool);
    // Must be given the same pool as the matching ResourceCreated call, or the default-pool count
    // no longer fits what the program holds.
    void ResourceReleased(D3DPOOL pool);
    // Takes neither a dirty region nor flags, so what a caller passes for those goes no further
    // than the public Present calls.
    HRESULT PresentFromSwapChain(const RECT* source, const RECT* destination, HWND window);
    // The state every draw starts from (also after Reset).
    void ResetStates();

    static constexpr uint32_t MAX_BACK_BUFFERS = 3;
    static constexpr uint32_t VERTEX_CONSTANTS = 256, PIXEL_CONSTANTS = 224;
    // Direct3D 9 lets a program pick any light number, but the lights sit in fixed arrays here, so
    // only 0 to 63 have a place.
    static constexpr uint32_t MAX_LIGHTS = 64;

    Adapter* adapter = nullptr;
    HWND focusWindow = nullptr;
    uint32_t behaviorFlags = 0;
    D3DPRESENT_PARAMETERS parameters = {};
    // Passing this before the device is fully built is fine because the SwapChain constructor only
    // stores the pointer. Keep it from using the device there, as the members below are not yet
    // initialised.
    SwapChain swapChain{this};
    // Only the first backBufferCount entries are in use; the rest stay null.
    Surface* backBuffers[MAX_BACK_BUFFERS] = {};
    uint32_t backBufferCount = 0;
    // Kept apart from depthStencil, so that the program can bind another surface without the
    // device losing track of the one it made itself.
    Surface* autoDepthStencil = nullptr;
    bool changedDisplayMode = false;
    bool lost = false;
    bool inScene = false;
    // Reset needs this to be zero. One default-pool texture still held by the program is enough to
    // block it.
    int defaultPoolResources = 0;
    uint64_t lastPresentTime = 0;
    uint32_t* presentScratch = nullptr;  // a 16-bit back buffer converted for the window
    // Counted in pixels, each a 32-bit value: 640 by 480 is 307,200 here but 1,228,800 bytes.
    size_t presentScratchPixels = 0;

    // Values are raw 32-bit words, so float states hold the float's bits: a fog start of 1.0 is
    // 0x3F800000. Zero is not the default for many states (D3DRS_ZFUNC starts at D3DCMP_LESSEQUAL,
    // 4), so these initialisers don't replace ResetStates.
    uint32_t renderStates[D3D_RENDER_STATE_COUNT] = {};
    // Stage first, then state type. The defaults differ by row: D3DTSS_COLOROP is D3DTOP_MODULATE
    // for stage 0 and D3DTOP_DISABLE for the others.
    uint32_t stageStates[D3D_MAX_TEXTURE_STAGES][D3D_TEXTURE_STAGE_STATE_COUNT] = {};
    // Rows are sized by the texture stage limit, so a sampler number needs the same bound as a
    // stage before it is used as an index.
    uint32_t samplerStates[D3D_MAX_TEXTURE_STAGES][D3D_SAMPLER_STATE_COUNT] = {};
    Texture* textures[D3D_MAX_TEXTURE_STAGES] = {};
    // There is a single slot, so although SetRenderTarget takes an index, only one target can be
    // bound at a time.
    Surface* renderTarget = nullptr;
    Surface* depthStencil = nullptr;
    D3DVIEWPORT9 viewport = {};
    RECT scissor = {};
    uint32_t fvf = 0;
    // Empty braces give all-zero matrices, not Direct3D's identity default, and a zero matrix
    // would send every vertex to the origin. There is one world matrix, so the further ones used
    // for vertex blending have no slot.
    D3DMATRIX world = {}, view = {}, projection = {};
    D3DMATRIX textureTransforms[D3D_MAX_TEXTURE_STAGES] = {};
    D3DMATERIAL9 material = {};
    D3DLIGHT9 lights[MAX_LIGHTS] = {};
    // Separate from lights, so a light can be switched off and on again without its description
    // being set anew.
    bool lightEnabled[MAX_LIGHTS] = {};
    IDirect3DVertexDeclaration9* vertexDeclaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    float vertexConstants[VERTEX_CONSTANTS * 4] = {};
    // Register r starts at float r * 4. The last one, 223, fills floats 892 to 895 of 896.
    float pixelConstants[PIXEL_CONSTANTS * 4] = {};

private:
    Device() = default;
    ~Device() override;
    void ReleaseSwapChainSurfaces();
    HRESULT MakeSwapChainSurfaces();
    // Bound surfaces can be the swap chain's own, so bindings matter whenever those surfaces are
    // released or replaced.
    void UnbindEverything();
    uint32_t refs = 1;
};

// Argument checks shared by the files of the device.
inline Surface* AsSurface(IDirect3DSurface9* surface) { return static_cast<Surface*>(surface); }
// Clips a rectangle (null: the whole surface) to the surface; false when it is not inside or is empty.
bool RectInsideSurface(const Surface* surface, const RECT* rect, RECT* out);

}  // namespace zb::swr
