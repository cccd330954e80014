// The "d3d9" back end: the system's Direct3D 9 behind the library's device interface. Each library object
// wraps one system object (d3d9_native.h) with a reference count of its own; a wrapper holds its system
// object's reference and, for resources, a reference on the device wrapper. Programmable shaders are not
// offered: the adapter reports no shader model, so the library keeps to its fixed-function paths.
#pragma once

#include <atomic>

#include "platform/render/d3d9/d3d9_native.h"
#include "platform/render/render_device.h"

namespace zb::d3d9sys {
using namespace d3d9;
using d3d9native::Handle;

int LiveObjects();

// The reference count and the IUnknown answers every wrapper shares.
class Counted {
public:
    Counted();
    virtual ~Counted();
    HRESULT AnswerQuery(IUnknown* self, const IID& iid, void** object);
    uint32_t AddReference() { return ++count_; }
    // The count left; the caller deletes itself at 0.
    uint32_t DropReference() { return --count_; }

private:
    std::atomic<uint32_t> count_{1};
};

#define ZB_D3D9SYS_UNKNOWN                                                                                    \
    HRESULT QueryInterface(const IID& iid, void** object) override { return AnswerQuery(this, iid, object); } \
    uint32_t AddRef() override { return AddReference(); }                                                     \
    uint32_t Release() override {                                                                             \
        uint32_t left = DropReference();                                                                      \
        if (left == 0) delete this;                                                                           \
        return left;                                                                                          \
    }

class Device;

class Surface final : public IDirect3DSurface9, Counted {
public:
    // Takes over the system reference of `real`; `container` (a texture wrapper or null) is kept alive.
    Surface(Handle real, Device* device, IUnknown* container);
    ZB_D3D9SYS_UNKNOWN
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;
    Handle real() const { return real_; }

private:
    ~Surface() override;
    Handle real_;
    Device* device_;
    IUnknown* container_;
};

class Texture final : public IDirect3DTexture9, Counted {
public:
    Texture(Handle real, Device* device);
    ZB_D3D9SYS_UNKNOWN
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override;
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;
    Handle real() const { return real_; }

private:
    ~Texture() override;
    Handle real_;
    Device* device_;
};

class SwapChain final : public IDirect3DSwapChain9, Counted {
public:
    SwapChain(Handle real, Device* device);
    ZB_D3D9SYS_UNKNOWN
    HRESULT Present(const RECT* source, const RECT* destination, HWND window, const void* dirtyRegion,
                    uint32_t flags) override;
    HRESULT GetBackBuffer(uint32_t index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* status) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;

private:
    ~SwapChain() override;
    Handle real_;
    Device* device_;
};

class VertexDeclaration final : public IDirect3DVertexDeclaration9, Counted {
public:
    explicit VertexDeclaration(Handle real) : real_(real) {}
    ZB_D3D9SYS_UNKNOWN
    Handle real() const { return real_; }

private:
    ~VertexDeclaration() override;
    Handle real_;
};

// Wraps a system surface just handed over (result a success), else passes the failure on.
HRESULT WrapSurface(HRESULT result, Handle real, Device* device, IUnknown* container, IDirect3DSurface9** surface);
Handle RealOf(IDirect3DSurface9* surface);
// The system window of a library window; null for null. `known` is false for a window without one.
void* SystemWindowOf(HWND window, bool* known);
// The system's present parameters for the library's; false when the window has no system window.
bool ToSystemParameters(const D3DPRESENT_PARAMETERS& parameters, unsigned char* system);

}  // namespace zb::d3d9sys
