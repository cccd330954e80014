// The "d3d9" back end's adapter and device wrappers (d3d9_objects.h has the rest).
#pragma once

#include "platform/render/d3d9/d3d9_objects.h"

namespace zb::d3d9sys {

// Puts the library's own IDirect3D9 and IDirect3DDevice9 interfaces in front of system objects
// that are held only as opaque handles. Control starts at an Adapter, whose CreateDevice hands out
// a device, and a Device keeps a pointer back to an Adapter beside its own handle. The Device also
// remembers what the handle alone cannot tell it: a simulated loss, the time of the last paced
// present, and the texture and declaration objects last set on it. Both destructors are private,
// so outside code can neither delete these objects nor place them on the stack.
class Adapter final : public IDirect3D9, Counted {
public:
    // Stores the handle as it is and takes no reference on the system object here.
    explicit Adapter(Handle real) : real_(real) {}
    ZB_D3D9SYS_UNKNOWN
    uint32_t GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
    // Modes are numbered from 0 up to GetAdapterModeCount for the same adapter and format, so the
    // count and the enumeration must be asked with the same pair.
    HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) override;
    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            int32_t windowed) override;
    HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                              D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
    HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, int32_t windowed,
                                       D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) override;
    HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) override;
    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    // The parameters are not const because Direct3D 9 writes back the values it chose, such as a
    // back buffer size that was given as 0.
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    // Overrides a virtual destructor in a base, so a delete through that base ends up here and not
    // in the base alone.
    ~Adapter() override;
    // A bare pointer with no ownership of its own: letting this member go out of scope releases
    // nothing.
    Handle real_;
};

// Without a shader model, whatever the system's adapter offers.
void HideShaderModel(D3DCAPS9* caps);

// Device stands for one system device and adds bookkeeping in its own terms. Textures are
// remembered without a reference, because a texture already references its device and a reference
// back would make a cycle that keeps both alive. The price is that a dying texture must be
// reported through ForgetTexture, or a stage entry would point at freed memory.
class Device final : public IDirect3DDevice9, Counted {
public:
    // The adapter, the window and the present interval have no default values in the class, so the
    // constructor has to set them.
    Device(Handle real, Adapter* adapter, const D3DPRESENT_PARAMETERS& parameters);
    ZB_D3D9SYS_UNKNOWN
    HWND deviceWindow() const { return deviceWindow_; }
    // False from construction until SimulateDeviceLoss sets the flag.
    bool simulatedLoss() const { return simulatedLoss_; }
    // With a presentation interval of one, spaces presents at least a display period apart on the library's
    // display clock: the system's Present waits for the vertical blank where it can, but a virtual display
    // (Wine on Xvfb) has none.
    void PaceToDisplayClock();
    // A texture going away leaves the stages it was set on.
    void ForgetTexture(IDirect3DBaseTexture9* texture);

    // Programs poll this after a loss to learn when Reset may be tried.
    HRESULT TestCooperativeLevel() override;
    uint32_t GetAvailableTextureMem() override;
    HRESULT GetDirect3D(IDirect3D9** direct3D) override;
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) override;
    // Keeps the same device object and handle. Direct3D 9 refuses a reset while resources in the
    // default pool are still alive, so those must be released first.
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    // The native Present takes no dirty region and hands the system null in its place, so a region
    // given here has no way through to the system.
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion) override;
    // The native call takes no buffer type and asks for the mono buffer in every case.
    HRESULT GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE type,
                          IDirect3DSurface9** surface) override;
    HRESULT GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* status) override;
    HRESULT SetDialogBoxMode(int32_t enable) override;
    HRESULT GetSwapChain(uint32_t index, IDirect3DSwapChain9** swapChain) override;
    uint32_t GetNumberOfSwapChains() override;

    // A level count of 0 asks for the full mipmap chain. The native creation calls have no
    // shared-handle argument and give the system null for it.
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
    // A null rectangle stands for the whole surface.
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
    // The stage also indexes textures_, which has D3D_MAX_TEXTURE_STAGES entries, so valid stages
    // run from 0 to one below that number.
    HRESULT SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) override;
    // The native layer can set a texture but not read one back, so the answer rests on the library
    // object remembered by SetTexture.
    HRESULT GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) override;
    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) override;
    HRESULT GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) override;
    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) override;
    HRESULT GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) override;
    HRESULT SetScissorRect(const RECT* rect) override;
    HRESULT GetScissorRect(RECT* rect) override;
    // An FVF code and a vertex declaration are two ways to describe the same vertex layout, and in
    // Direct3D 9 the one set last is in force.
    HRESULT SetFVF(uint32_t fvf) override;
    HRESULT GetFVF(uint32_t* fvf) override;
    // Takes a count of primitives, not vertices: 2 triangles read 6 vertices as a list but 4 as a
    // strip, so with a stride of 24 the data must hold 144 or 96 bytes.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices,
                            uint32_t stride) override;
    // The index range is a promise about the indices: with minVertexIndex 4 and vertexCount 8 they
    // must all lie from 4 to 11.
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t vertexCount,
                                   uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                   const void* vertices, uint32_t stride) override;

    // There is no element count, so the array must finish with the D3DDECL_END entry.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
    // The native layer has no call that makes a shader; it can only clear both shader stages back
    // to the fixed-function pipeline.
    HRESULT CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
    // The count is in registers of four floats, so a count of 4 reads 16 floats, the size of one
    // matrix.
    HRESULT SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;
    HRESULT GetVertexShaderConstantF(uint32_t startRegister, float* data, uint32_t count) override;
    HRESULT CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) override;
    HRESULT GetPixelShaderConstantF(uint32_t startRegister, float* data, uint32_t count) override;

    // Only raises the flag and leaves the system device untouched, so the effect depends on the
    // code that asks simulatedLoss().
    void SimulateDeviceLoss() override { simulatedLoss_ = true; }

private:
    ~Device() override;
    Handle real_;
    // The library's wrapper rather than the system's adapter handle, so it can be given to callers
    // that speak the library's interface.
    Adapter* adapter_;
    HWND deviceWindow_;
    bool simulatedLoss_ = false;
    // The interval PaceToDisplayClock depends on: spacing applies when it is one.
    uint32_t presentInterval_;
    uint64_t lastPresent_ = 0;  // display-clock microseconds of the last paced present, 0 before the first
    // What SetTexture was given, for GetTexture (not referenced: textures reference the device), and the
    // declaration set (referenced).
    IDirect3DBaseTexture9* textures_[D3D_MAX_TEXTURE_STAGES] = {};
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

}  // namespace zb::d3d9sys
