// The "d3d9" back end's resources: surfaces, textures, the swap chain and vertex declarations, each
// forwarding to its system object.
#include <cstring>
#include <new>

#include "platform/render/d3d9/d3d9_device.h"
#include "platform/window/win32/system_window.h"

namespace zb::d3d9sys {
namespace native = d3d9native;

// Implements the wrappers that forward resource calls to the system's Direct3D 9 objects. Calls
// that fill a caller's structure or pointer refuse a null one first, then pass the system handle
// and the arguments on and hand the system's result back. Surface handles obtained from a texture
// level or the swap chain go through WrapSurface, which turns them into library objects. Surfaces,
// textures and swap chains hold a reference on the device wrapper, so it outlives them. Windows
// are translated to system windows on the way in, and the library's window is put back on the way
// out.
static_assert(sizeof(D3DPRESENT_PARAMETERS) == native::kPresentParametersBytes);
// The library's structures go to the system by pointer or byte copy, with no field-by-field
// conversion, so a layout mismatch has to stop the build. This offset is where ToSystemParameters
// overwrites the window.
static_assert(offsetof(D3DPRESENT_PARAMETERS, hDeviceWindow) == native::kPresentParametersWindowOffset);
static_assert(sizeof(D3DSURFACE_DESC) == native::kSurfaceDescBytes);
static_assert(sizeof(D3DLOCKED_RECT) == native::kLockedRectBytes);
static_assert(sizeof(D3DRASTER_STATUS) == native::kRasterStatusBytes);
static_assert(sizeof(D3DDISPLAYMODE) == native::kDisplayModeBytes);
static_assert(sizeof(RECT) == native::kRectBytes && sizeof(D3DRECT) == native::kRectBytes);
static_assert(sizeof(POINT) == native::kPointBytes);

namespace {
std::atomic<int> g_liveObjects{0};
}  // namespace

int LiveObjects() { return g_liveObjects.load(); }

// The reference count itself starts at 1, so a new wrapper belongs to its creator without an
// AddRef.
Counted::Counted() { ++g_liveObjects; }
Counted::~Counted() { --g_liveObjects; }

// Only IUnknown is answered; asking for the wrapper's own Direct3D interface gives E_NOINTERFACE
// and a null pointer. A query on a new wrapper takes its count from 1 to 2.
HRESULT Counted::AnswerQuery(IUnknown* self, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    if (!(iid == IID_IUnknown)) {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    self->AddRef();
    *object = self;
    return S_OK;
}

// A null window counts as known, so callers can tell "no window given" from a window that has no
// system counterpart; both return null.
void* SystemWindowOf(HWND window, bool* known) {
    *known = true;
    if (!window) return nullptr;
    void* system = win32::SystemWindowHandle(window);
    *known = system != nullptr;
    return system;
}

// `system` needs room for a whole D3DPRESENT_PARAMETERS. It is filled even when the answer is
// false, with a null window in it, so the caller must check the result before using it.
bool ToSystemParameters(const D3DPRESENT_PARAMETERS& parameters, unsigned char* system) {
    bool known = false;
    void* window = SystemWindowOf(parameters.hDeviceWindow, &known);
    std::memcpy(system, &parameters, sizeof(parameters));
    std::memcpy(system + native::kPresentParametersWindowOffset, &window, sizeof(window));
    return known;
}

// On a failed result `*surface` is left untouched, which is why callers null it beforehand. A
// success code is returned as it came, not flattened to S_OK.
HRESULT WrapSurface(HRESULT result, Handle real, Device* device, IUnknown* container, IDirect3DSurface9** surface) {
    if (FAILED(result)) return result;
    *surface = new (std::nothrow) Surface(real, device, container);
    if (*surface) return result;
    // No wrapper took over the handle, so its reference would leak unless dropped here.
    native::Release(real);
    return E_OUTOFMEMORY;
}

// The cast is unchecked: the surface must be one of this back end's own.
Handle RealOf(IDirect3DSurface9* surface) { return surface ? static_cast<Surface*>(surface)->real() : nullptr; }

// ---------------------------------------------------------------- surfaces
Surface::Surface(Handle real, Device* device, IUnknown* container)
    : real_(real), device_(device), container_(container) {
    device_->AddRef();
    if (container_) container_->AddRef();
}

Surface::~Surface() {
    native::Release(real_);
    if (container_) container_->Release();
    // Last, because this may be the reference that frees the device.
    device_->Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) { return desc ? native::SurfaceDesc(real_, desc) : D3DERR_INVALIDCALL; }

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    return locked ? native::LockSurface(real_, locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Surface::UnlockRect() { return native::UnlockSurface(real_); }

// ---------------------------------------------------------------- textures
Texture::Texture(Handle real, Device* device) : real_(real), device_(device) { device_->AddRef(); }

Texture::~Texture() {
    // Told first, while the texture and its handle are still whole.
    device_->ForgetTexture(this);
    native::Release(real_);
    device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

uint32_t Texture::GetLevelCount() { return native::TextureLevelCount(real_); }

HRESULT Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
    return desc ? native::TextureLevelDesc(real_, level, desc) : D3DERR_INVALIDCALL;
}

// Each successful call makes a new wrapper, so asking twice for level 0 gives two different
// pointers. Passing `this` as container keeps the texture alive as long as the surface.
HRESULT Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::TextureSurfaceLevel(real_, level, &real);
    return WrapSurface(result, real, device_, this, surface);
}

HRESULT Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    return locked ? native::LockTexture(real_, level, locked, rect, flags) : D3DERR_INVALIDCALL;
}

HRESULT Texture::UnlockRect(uint32_t level) { return native::UnlockTexture(real_, level); }

// ---------------------------------------------------------------- the swap chain
SwapChain::SwapChain(Handle real, Device* device) : real_(real), device_(device) { device_->AddRef(); }

SwapChain::~SwapChain() {
    native::Release(real_);
    device_->Release();
}

HRESULT SwapChain::Present(const RECT* source, const RECT* destination, HWND window, const void*, uint32_t flags) {
    if (device_->simulatedLoss()) return D3DERR_DEVICELOST;
    bool known = false;
    void* system = SystemWindowOf(window, &known);
    // Passing null on instead would present to the device window rather than the one asked for.
    if (!known) return D3DERR_INVALIDCALL;
    HRESULT result = native::SwapChainPresent(real_, source, destination, system, flags);
    // Runs whether or not the present succeeded; the result was taken before it.
    device_->PaceToDisplayClock();
    return result;
}

HRESULT SwapChain::GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    Handle real = nullptr;
    HRESULT result = native::SwapChainBackBuffer(real_, index, &real);
    // With no container, the surface keeps the device alive but not this swap chain wrapper.
    return WrapSurface(result, real, device_, nullptr, surface);
}

HRESULT SwapChain::GetRasterStatus(D3DRASTER_STATUS* status) {
    return status ? native::SwapChainRasterStatus(real_, status) : D3DERR_INVALIDCALL;
}

HRESULT SwapChain::GetDisplayMode(D3DDISPLAYMODE* mode) {
    return mode ? native::SwapChainDisplayMode(real_, mode) : D3DERR_INVALIDCALL;
}

HRESULT SwapChain::GetDevice(IDirect3DDevice9** device) {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return D3D_OK;
}

HRESULT SwapChain::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) {
    if (!parameters) return D3DERR_INVALIDCALL;
    HRESULT result = native::SwapChainPresentParameters(real_, parameters);
    // The library's own window stands where the system's was.
    parameters->hDeviceWindow = device_->deviceWindow();
    return result;
}

// Unlike the other wrappers here, a declaration holds no device reference, so there is only the
// handle to give up.
VertexDeclaration::~VertexDeclaration() { native::Release(real_); }

}  // namespace zb::d3d9sys
