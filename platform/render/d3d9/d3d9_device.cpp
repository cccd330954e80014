// The "d3d9" back end's device: each call unwraps the library's objects, forwards to the system device
// and wraps what comes back. Losing the device on purpose (SimulateDeviceLoss) is kept here: Present then
// reports the loss and TestCooperativeLevel asks for a Reset, while the system device goes on as it is.
#include <new>

#include "platform/render/d3d9/d3d9_device.h"
#include "platform/render/software/sw_internal.h"

namespace zb::d3d9sys {
namespace native = d3d9native;

// These structs cross to the native side by pointer, so their sizes must match. For vertex
// elements, which are passed as an array, a wrong size would also misplace all entries after the
// first.
static_assert(sizeof(D3DCAPS9) == native::kCapsBytes);
static_assert(sizeof(D3DVIEWPORT9) == native::kViewportBytes);
static_assert(sizeof(D3DMATRIX) == native::kMatrixBytes);
static_assert(sizeof(D3DMATERIAL9) == native::kMaterialBytes);
static_assert(sizeof(D3DLIGHT9) == native::kLightBytes);
static_assert(sizeof(D3DVERTEXELEMENT9) == native::kVertexElementBytes);

namespace {
// Null stays null, which unbinds the stage. The cast is unchecked, so the texture must be one of
// this back end's own Texture objects.
Handle TextureOf(IDirect3DBaseTexture9* texture) { return texture ? static_cast<Texture*>(texture)->real() : nullptr; }
}  // namespace

// Takes over the system device's handle and a reference to the adapter, which GetDirect3D hands
// out later. The window kept is the library's handle, since CreateDevice restored it in the
// parameters before coming here.
Device::Device(Handle real, Adapter* adapter, const D3DPRESENT_PARAMETERS& parameters)
    : real_(real),
      adapter_(adapter),
      deviceWindow_(parameters.hDeviceWindow),
      presentInterval_(parameters.PresentationInterval) {
    adapter_->AddRef();
}

// Holds presents to the display rate by the shared display clock, in microseconds. If the refresh
// rate were 60, kPeriod would be 16666: after a present at 100000, one at 110000 gives 112000 <
// 116666 and sleeps to the next vertical blank, while one at 115000 gives 117000 and goes straight
// on.
void Device::PaceToDisplayClock() {
    // Immediate presentation is not paced, and lastPresent_ keeps its old value.
    if (presentInterval_ == D3DPRESENT_INTERVAL_IMMEDIATE) return;
    constexpr uint64_t kPeriod = 1000000 / RENDER_DISPLAY_REFRESH_HZ, kSlack = 2000;
    uint64_t now = swr::DisplayClockNow();
    // Zero in lastPresent_ means nothing has been paced yet, so the first frame does not wait. The
    // slack lets a frame that is almost a full period late enough pass; without it, one already
    // held back by the system's own Present could wait a second time.
    if (lastPresent_ && now + kSlack < lastPresent_ + kPeriod) {
        swr::DisplayClockSleepUntil(swr::NextVerticalBlank(now));
        // Read again so that the next frame is measured from the wake-up. With the time from
        // before the sleep, the following frame would seem later than it is and could skip its
        // wait.
        now = swr::DisplayClockNow();
    }
    lastPresent_ = now;
}

// The bound declaration goes first, then the system device, and the adapter last, because the
// adapter owns the Direct3D object the device came from. The entries in textures_ are uncounted,
// so there is nothing to release for them.
Device::~Device() {
    if (declaration_) declaration_->Release();
    native::Release(real_);
    adapter_->Release();
}

// Clears each stage that holds the texture, as one texture can be bound to several. textures_
// keeps bare pointers without references, so a texture has to be removed here before it is
// destroyed; otherwise GetTexture would call AddRef on a dead object.
void Device::ForgetTexture(IDirect3DBaseTexture9* texture) {
    for (IDirect3DBaseTexture9*& stage : textures_)
        if (stage == texture) stage = nullptr;
}

HRESULT Device::TestCooperativeLevel() {
    // A simulated loss hides the system's answer. It reports "not reset" rather than "lost", so a
    // program that polls here can go straight to Reset.
    return simulatedLoss_ ? D3DERR_DEVICENOTRESET : native::TestCooperativeLevel(real_);
}
uint32_t Device::GetAvailableTextureMem() { return native::AvailableTextureMem(real_); }

HRESULT Device::GetDirect3D(IDirect3D9** direct3D) {
    if (!direct3D) return D3DERR_INVALIDCALL;
    // The caller gets its own reference to the very adapter that created this device, and must
    // release it.
    adapter_->AddRef();
    *direct3D = adapter_;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    HRESULT result = native::DeviceCaps(real_, caps);
    // Masks the same fields as Adapter::GetDeviceCaps, so a program sees one answer whichever
    // object it asks.
    HideShaderModel(caps);
    return result;
}

HRESULT Device::GetDisplayMode(uint32_t swapChain, D3DDISPLAYMODE* mode) {
    return mode ? native::DeviceDisplayMode(real_, swapChain, mode) : D3DERR_INVALIDCALL;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    unsigned char system[native::kPresentParametersBytes];
    // Parameters that cannot be converted are refused before the system device is touched, and a
    // simulated loss stays in force.
    if (!ToSystemParameters(*parameters, system)) return D3DERR_INVALIDCALL;
    HRESULT result = native::Reset(real_, system);
    // Only a successful reset ends the simulated loss and takes over the new settings. After a
    // failure the old interval and window remain, and the caller can try again.
    if (SUCCEEDED(result)) {
        simulatedLoss_ = false;
        presentInterval_ = parameters->PresentationInterval;
        // A null device window means no change, so the earlier one is kept.
        if (parameters->hDeviceWindow) deviceWindow_ = parameters->hDeviceWindow;
    }
    return result;
}

HRESULT Device::Present(const RECT* source, const RECT* destination, HWND window, const void*) {
    // Checked before the window, so a lost device answers the same for whatever window is passed;
    // nothing is drawn or paced.
    if (simulatedLoss_) return D3DERR_DEVICELOST;
    bool known = false;
    void* system = SystemWindowOf(window, &known);
    // A window that has no counterpart in the system is refused before anything is shown.
    if (!known) return D3DERR_INVALIDCALL;
    HRESULT result = native::Present(real_, source, destination, system);
    // Comes after the system's Present so that time spent waiting there counts towards the period.
    // It runs on failure too, which keeps a loop of failing presents from spinning.
    PaceToDisplayClock();
    return result;
}

// The buffer type is ignored; only the chain and index reach the system.
HRESULT Device::GetBackBuffer(uint32_t swapChain, uint32_t index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::BackBuffer(real_, swapChain, index, &real);
    // There is no failure test here: the result goes to WrapSurface together with the handle. The
    // other methods that return surfaces end the same way.
    return WrapSurface(result, real, this, nullptr, surface);
}

HRESULT Device::GetRasterStatus(uint32_t swapChain, D3DRASTER_STATUS* status) {
    return status ? native::RasterStatus(real_, swapChain, status) : D3DERR_INVALIDCALL;
}

HRESULT Device::SetDialogBoxMode(int32_t enable) { return native::SetDialogBoxMode(real_, enable); }

// Each successful call makes a new wrapper, so two calls for the same index return different
// objects over the system's chain. Pointers from here should not be compared to tell chains apart.
HRESULT Device::GetSwapChain(uint32_t index, IDirect3DSwapChain9** swapChain) {
    if (!swapChain) return D3DERR_INVALIDCALL;
    *swapChain = nullptr;
    Handle real = nullptr;
    HRESULT result = native::SwapChain(real_, index, &real);
    if (FAILED(result)) return result;
    *swapChain = new (std::nothrow) SwapChain(real, this);
    if (*swapChain) return result;
    // The wrapper would have owned the handle; without one it must be given back here.
    native::Release(real);
    return E_OUTOFMEMORY;
}

uint32_t Device::GetNumberOfSwapChains() { return native::NumberOfSwapChains(real_); }

// ---------------------------------------------------------------- resources
HRESULT Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) {
    // Resource sharing is not offered: a non-null sharedHandle is refused, here and in the surface
    // creators below.
    if (!texture || sharedHandle) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Handle real = nullptr;
    HRESULT result = native::CreateTexture(real_, width, height, levels, usage, format, pool, &real);
    // The system's own error code goes back to the caller, with *texture already null.
    if (FAILED(result)) return result;
    *texture = new (std::nothrow) Texture(real, this);
    if (*texture) return result;
    // As for swap chains, a handle without a wrapper has no other owner.
    native::Release(real);
    return E_OUTOFMEMORY;
}

HRESULT Device::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   uint32_t multiSampleQuality, int32_t lockable, IDirect3DSurface9** surface,
                                   void** sharedHandle) {
    if (!surface || sharedHandle) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result =
        native::CreateRenderTarget(real_, width, height, format, multiSample, multiSampleQuality, lockable, &real);
    return WrapSurface(result, real, this, nullptr, surface);
}

HRESULT Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, uint32_t multiSampleQuality, int32_t discard,
                                          IDirect3DSurface9** surface, void** sharedHandle) {
    if (!surface || sharedHandle) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::CreateDepthStencilSurface(real_, width, height, format, multiSample, multiSampleQuality,
                                                       discard, &real);
    return WrapSurface(result, real, this, nullptr, surface);
}

HRESULT Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void** sharedHandle) {
    if (!surface || sharedHandle) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::CreateOffscreenPlainSurface(real_, width, height, format, pool, &real);
    return WrapSurface(result, real, this, nullptr, surface);
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                              const POINT* destinationPoint) {
    // Both ends of a copy are required, so null is turned away before unwrapping. The rectangle
    // and point may be null and go on as they are.
    if (!source || !destination) return D3DERR_INVALIDCALL;
    return native::UpdateSurface(real_, RealOf(source), sourceRect, RealOf(destination), destinationPoint);
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
    if (!renderTarget || !destination) return D3DERR_INVALIDCALL;
    return native::GetRenderTargetData(real_, RealOf(renderTarget), RealOf(destination));
}

HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* destination,
                            const RECT* destinationRect, D3DTEXTUREFILTERTYPE filter) {
    if (!source || !destination) return D3DERR_INVALIDCALL;
    return native::StretchRect(real_, RealOf(source), sourceRect, RealOf(destination), destinationRect, filter);
}

HRESULT Device::ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR color) {
    if (!surface) return D3DERR_INVALIDCALL;
    return native::ColorFill(real_, RealOf(surface), rect, color);
}

// Null is passed on rather than refused, since Direct3D 9 uses it to switch off a target other
// than index 0. Whether the index allows it is the system's decision.
HRESULT Device::SetRenderTarget(uint32_t index, IDirect3DSurface9* surface) {
    return native::SetRenderTarget(real_, index, RealOf(surface));
}

HRESULT Device::GetRenderTarget(uint32_t index, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::GetRenderTarget(real_, index, &real);
    return WrapSurface(result, real, this, nullptr, surface);
}

// Null is a valid argument here too: it detaches the depth buffer.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    return native::SetDepthStencilSurface(real_, RealOf(surface));
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::GetDepthStencilSurface(real_, &real);
    return WrapSurface(result, real, this, nullptr, surface);
}

// ---------------------------------------------------------------- drawing and states
HRESULT Device::BeginScene() { return native::BeginScene(real_); }
HRESULT Device::EndScene() { return native::EndScene(real_); }

HRESULT Device::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z, uint32_t stencil) {
    return native::Clear(real_, count, rects, flags, color, z, stencil);
}

// From here on the matrix, viewport, material and light calls refuse a null struct themselves and
// leave the state, index and contents for the system to judge.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    return matrix ? native::SetTransform(real_, state, matrix) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    return matrix ? native::GetTransform(real_, state, matrix) : D3DERR_INVALIDCALL;
}
HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    return viewport ? native::SetViewport(real_, viewport) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    return viewport ? native::GetViewport(real_, viewport) : D3DERR_INVALIDCALL;
}
HRESULT Device::SetMaterial(const D3DMATERIAL9* material) {
    return material ? native::SetMaterial(real_, material) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetMaterial(D3DMATERIAL9* material) {
    return material ? native::GetMaterial(real_, material) : D3DERR_INVALIDCALL;
}
HRESULT Device::SetLight(uint32_t index, const D3DLIGHT9* light) {
    return light ? native::SetLight(real_, index, light) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetLight(uint32_t index, D3DLIGHT9* light) {
    return light ? native::GetLight(real_, index, light) : D3DERR_INVALIDCALL;
}
HRESULT Device::LightEnable(uint32_t index, int32_t enable) { return native::LightEnable(real_, index, enable); }
HRESULT Device::GetLightEnable(uint32_t index, int32_t* enable) { return native::GetLightEnable(real_, index, enable); }
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    return native::SetRenderState(real_, state, value);
}
HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) {
    return native::GetRenderState(real_, state, value);
}

// The system is asked first and the binding noted only if it agreed, so textures_ does not run
// ahead of the real state. No reference is taken, unlike with vertex declarations; ForgetTexture
// makes up for that.
HRESULT Device::SetTexture(uint32_t stage, IDirect3DBaseTexture9* texture) {
    HRESULT result = native::SetTexture(real_, stage, TextureOf(texture));
    // The bound keeps the write inside textures_. A higher stage that the system accepts is still
    // bound there but not remembered, and GetTexture refuses such stages.
    if (SUCCEEDED(result) && stage < D3D_MAX_TEXTURE_STAGES) textures_[stage] = texture;
    return result;
}

// Answered from textures_ instead of the system, which knows only its own texture and not the
// library's object around it. An empty stage gives null with success.
HRESULT Device::GetTexture(uint32_t stage, IDirect3DBaseTexture9** texture) {
    if (!texture || stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    *texture = textures_[stage];
    // The stored pointer is uncounted, so the caller's reference is added here.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    return native::SetTextureStageState(real_, stage, type, value);
}
HRESULT Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) {
    return native::GetTextureStageState(real_, stage, type, value);
}
HRESULT Device::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    return native::SetSamplerState(real_, sampler, type, value);
}
HRESULT Device::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) {
    return native::GetSamplerState(real_, sampler, type, value);
}
HRESULT Device::SetScissorRect(const RECT* rect) {
    return rect ? native::SetScissorRect(real_, rect) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetScissorRect(RECT* rect) { return rect ? native::GetScissorRect(real_, rect) : D3DERR_INVALIDCALL; }
HRESULT Device::SetFVF(uint32_t fvf) { return native::SetFVF(real_, fvf); }
HRESULT Device::GetFVF(uint32_t* fvf) { return native::GetFVF(real_, fvf); }

// The count is in primitives, not vertices, and the memory must cover them all: a list of 2
// triangles with a stride of 20 reads 6 vertices, or 120 bytes. The length cannot be checked here.
HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    if (!vertices) return D3DERR_INVALIDCALL;
    return native::DrawPrimitiveUP(real_, type, primitiveCount, vertices, stride);
}

// indexFormat sets the size of an index: a list of 2 triangles reads 6 indices, 12 bytes with
// 16-bit ones. The indices used should lie from minVertexIndex up to, but not including,
// minVertexIndex + vertexCount.
HRESULT Device::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, uint32_t minVertexIndex, uint32_t vertexCount,
                                       uint32_t primitiveCount, const void* indices, D3DFORMAT indexFormat,
                                       const void* vertices, uint32_t stride) {
    if (!vertices || !indices) return D3DERR_INVALIDCALL;
    return native::DrawIndexedPrimitiveUP(real_, type, minVertexIndex, vertexCount, primitiveCount, indices,
                                          indexFormat, vertices, stride);
}

// ---------------------------------------------------------------- declarations; no shaders
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** declaration) {
    // No element count is passed, so the array must finish with the Direct3D end marker, by which
    // the system finds its length.
    if (!elements || !declaration) return D3DERR_INVALIDCALL;
    *declaration = nullptr;
    Handle real = nullptr;
    HRESULT result = native::CreateVertexDeclaration(real_, elements, &real);
    if (FAILED(result)) return result;
    *declaration = new (std::nothrow) VertexDeclaration(real);
    if (*declaration) return result;
    native::Release(real);
    return E_OUTOFMEMORY;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    Handle real = declaration ? static_cast<VertexDeclaration*>(declaration)->real() : nullptr;
    HRESULT result = native::SetVertexDeclaration(real_, real);
    // On failure the earlier declaration stays bound and keeps its reference.
    if (FAILED(result)) return result;
    // The new reference is taken before the old one is dropped because both may be the same
    // object. If the device holds the only reference, the count goes 1, 2, 1; the other way round
    // it would reach 0 and the object would be destroyed while being bound.
    if (declaration) declaration->AddRef();
    if (declaration_) declaration_->Release();
    declaration_ = declaration;
    return result;
}

// Returns the library's own object as last set, with a reference for the caller, or null with
// success when none is bound.
HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
    if (!declaration) return D3DERR_INVALIDCALL;
    *declaration = declaration_;
    if (declaration_) declaration_->AddRef();
    return D3D_OK;
}

// Creation is refused whatever the code, in line with the 0.0 shader versions in the caps. The out
// pointer is cleared so that a caller ignoring the result does not use a stale one.
HRESULT Device::CreateVertexShader(const uint32_t*, IDirect3DVertexShader9** shader) {
    if (shader) *shader = nullptr;
    return D3DERR_INVALIDCALL;
}
// Null, meaning fixed-function drawing, is the only accepted value. SetPixelShader makes the same
// native call, so either one clears through a single path.
HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    return shader ? D3DERR_INVALIDCALL : native::ClearShaders(real_);
}
// Since a shader can be neither created nor set through this device, "none bound" is the true
// answer and counts as success.
HRESULT Device::GetVertexShader(IDirect3DVertexShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    return D3D_OK;
}
// Constants still reach the system although shaders are refused. The count is in registers of four
// floats, so a count of 3 needs 12 floats in data; the getter writes as many.
HRESULT Device::SetVertexShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
    return data ? native::SetVertexShaderConstantF(real_, startRegister, data, count) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetVertexShaderConstantF(uint32_t startRegister, float* data, uint32_t count) {
    return data ? native::GetVertexShaderConstantF(real_, startRegister, data, count) : D3DERR_INVALIDCALL;
}
// Refused in the same way as vertex shaders, with the out pointer cleared.
HRESULT Device::CreatePixelShader(const uint32_t*, IDirect3DPixelShader9** shader) {
    if (shader) *shader = nullptr;
    return D3DERR_INVALIDCALL;
}
HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return shader ? D3DERR_INVALIDCALL : native::ClearShaders(real_);
}
HRESULT Device::GetPixelShader(IDirect3DPixelShader9** shader) {
    if (!shader) return D3DERR_INVALIDCALL;
    *shader = nullptr;
    return D3D_OK;
}
// Counted in four-float registers like the vertex constants: a count of 2 reads 8 floats.
HRESULT Device::SetPixelShaderConstantF(uint32_t startRegister, const float* data, uint32_t count) {
    return data ? native::SetPixelShaderConstantF(real_, startRegister, data, count) : D3DERR_INVALIDCALL;
}
HRESULT Device::GetPixelShaderConstantF(uint32_t startRegister, float* data, uint32_t count) {
    return data ? native::GetPixelShaderConstantF(real_, startRegister, data, count) : D3DERR_INVALIDCALL;
}

}  // namespace zb::d3d9sys
