// The "d3d9" back end's adapter (the system's IDirect3D9) and the back end's record. The vertical-blank
// object (DirectDraw's role) is the software back end's display clock.
#include <cstring>
#include <new>

#include "platform/render/d3d9/d3d9_device.h"
#include "platform/render/render_backend.h"

namespace zb::d3d9sys {
namespace native = d3d9native;

// The native side fills the identifier as plain bytes, so both must agree on its size; a
// difference stops the build instead of letting one side write past the other's struct.
static_assert(sizeof(D3DADAPTER_IDENTIFIER9) == native::kAdapterIdentifierBytes);

// Both versions become 0.0, so a caller that picks its path by the caps stays with fixed-function
// drawing. Device::GetDeviceCaps goes through here too, and Device refuses to create shaders, so
// the answers agree.
void HideShaderModel(D3DCAPS9* caps) {
    caps->VertexShaderVersion = D3DVS_VERSION(0, 0);
    caps->PixelShaderVersion = D3DPS_VERSION(0, 0);
}

// Gives back the system object the constructor received. A Device holds a reference to its
// adapter, so this does not run while one is alive.
Adapter::~Adapter() { native::Release(real_); }

uint32_t Adapter::GetAdapterCount() { return native::AdapterCount(real_); }

HRESULT Adapter::GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) {
    return identifier ? native::AdapterIdentifier(real_, adapter, flags, identifier) : D3DERR_INVALIDCALL;
}

uint32_t Adapter::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) {
    return native::AdapterModeCount(real_, adapter, format);
}

HRESULT Adapter::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) {
    return out ? native::EnumAdapterModes(real_, adapter, format, mode, out) : D3DERR_INVALIDCALL;
}

HRESULT Adapter::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) {
    return mode ? native::AdapterDisplayMode(real_, adapter, mode) : D3DERR_INVALIDCALL;
}

HRESULT Adapter::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                 int32_t windowed) {
    return native::CheckDeviceType(real_, adapter, type, displayFormat, backBufferFormat, windowed);
}

HRESULT Adapter::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    return native::CheckDeviceFormat(real_, adapter, type, adapterFormat, usage, resourceType, checkFormat);
}

HRESULT Adapter::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                            int32_t windowed, D3DMULTISAMPLE_TYPE multiSample,
                                            uint32_t* qualityLevels) {
    return native::CheckDeviceMultiSampleType(real_, adapter, type, surfaceFormat, windowed, multiSample,
                                              qualityLevels);
}

HRESULT Adapter::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    return native::CheckDepthStencilMatch(real_, adapter, type, adapterFormat, renderTargetFormat, depthStencilFormat);
}

HRESULT Adapter::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    HRESULT result = native::AdapterCaps(real_, adapter, type, caps);
    // Runs whatever the result was, so a failed query shows no shader versions either.
    HideShaderModel(caps);
    return result;
}

HRESULT Adapter::CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    // Only this test leaves *device untouched; it is cleared next, so the later failures all hand
    // back null.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (!parameters) return D3DERR_INVALIDCALL;
    // A setting can make creation fail as if no device were available, before the system is asked.
    if (CurrentRenderAdapterSettings().refuseDevice) return D3DERR_NOTAVAILABLE;
    // The system draws into real windows only: a window of another back end cannot have a device.
    bool known = false;
    void* focus = SystemWindowOf(focusWindow, &known);
    unsigned char system[native::kPresentParametersBytes];
    if (!known || !ToSystemParameters(*parameters, system)) return D3DERR_INVALIDCALL;
    // A focus window that comes out null is accepted only when the parameters name a device
    // window.
    if (!focus && !parameters->hDeviceWindow) return D3DERR_INVALIDCALL;
    Handle real = nullptr;
    HRESULT result = native::CreateDevice(real_, adapter, type, focus, behaviorFlags, system, &real);
    if (FAILED(result)) return result;
    // The system fills in what was left to it (sizes, format, count).
    HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    // This also overwrites hDeviceWindow with the system's value, which is why the library's
    // window was picked out beforehand.
    std::memcpy(parameters, system, sizeof(*parameters));
    // Puts the library's handle back: the device window, or the focus window when none was named.
    // The Device constructor reads it from here, so this must come first.
    parameters->hDeviceWindow = window;
    Device* made = new (std::nothrow) Device(real, this, *parameters);
    if (!made) {
        // With no Device to own the handle, it has to be released here or the system device would
        // stay alive.
        native::Release(real);
        return E_OUTOFMEMORY;
    }
    *device = made;
    return result;
}

namespace {

IDirect3D9* CreateSystemDirect3D(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || CurrentRenderAdapterSettings().refuseDirect3D) return nullptr;
    Handle real = native::CreateDirect3D(sdkVersion);
    if (!real) return nullptr;
    Adapter* adapter = new (std::nothrow) Adapter(real);
    // A failed allocation releases the system object and falls through to return the null adapter.
    if (!adapter) native::Release(real);
    return adapter;
}

HRESULT CreateDisplayClockDirectDraw(IDirectDraw7** directDraw) {
    return g_softwareRenderBackend.createDirectDraw(directDraw);
}

// Leaves the caller's record as it was; this back end counts nothing.
void NoStatistics(RenderStatistics*) {}

}  // namespace

}  // namespace zb::d3d9sys

namespace zb::d3d9 {

// The entries are matched to RenderBackend's fields by position, so their order must follow the
// struct.
const RenderBackend g_systemRenderBackend = {
    "d3d9",
    "the system's Direct3D 9",
    d3d9sys::CreateSystemDirect3D,
    d3d9sys::CreateDisplayClockDirectDraw,
    d3d9sys::LiveObjects,
    d3d9sys::NoStatistics,
};

}  // namespace zb::d3d9
