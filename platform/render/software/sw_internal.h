// Shared inside the software renderer: its objects, its pixel formats and the
// pieces of its pipeline that more than one file uses.
//
// Ownership follows Direct3D 9: every resource holds a reference on its device
// while the program holds one on the resource; the device holds "bind"
// references on what is set into it (textures, targets), which keep a released
// object alive until it is unbound, without keeping the device alive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/render/render_device.h"

namespace zb::swr {
using namespace d3d9;

// QueryInterface of every renderer object: IUnknown is the one interface asked for by IID.
inline HRESULT QueryUnknownOnly(IUnknown* self, const IID& iid, void** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
    self->AddRef();
    *object = self;
    return S_OK;
}

// ---------------------------------------------------------------- settings and bookkeeping
const RenderAdapterSettings& AdapterSettings();
bool FormatListed(const RenderFormatList& list, D3DFORMAT format);
void CountObjectCreated();
void CountObjectDestroyed();
void CountFastRectangle();
void CountFastRectangles(uint32_t count);
void CountGeneralTriangle();
void CountAffineTriangle();
void CountDrawCall();
void CountStateCall();

// ---------------------------------------------------------------- formats (sw_formats.cpp)
enum FormatKind { FORMAT_RGB, FORMAT_DXT, FORMAT_YUV_PLANAR, FORMAT_YUV_PACKED, FORMAT_DEPTH };

struct FormatInfo {
    D3DFORMAT format;
    FormatKind kind;
    int bytesPerPixel;  // RGB, packed YUV and depth; 0 for DXT and YV12
    int blockBytes;     // DXT: bytes per 4x4 block
    // RGB channels: widths and shifts (width 0 = absent).
    int redBits, redShift, greenBits, greenShift, blueBits, blueShift, alphaBits, alphaShift;
    uint32_t spareMask;  // bits outside the channels, written as ones
    int depthBits;       // depth formats
};

// Null for formats this renderer does not know.
const FormatInfo* FindFormat(D3DFORMAT format);
bool IsDisplayFormat(D3DFORMAT format);
bool IsTextureFormat(D3DFORMAT format);       // what a texture may hold
bool IsRenderTargetFormat(D3DFORMAT format);  // what may be drawn into
bool IsDepthFormat(D3DFORMAT format);

// Bytes of a surface of this format and size with its natural pitch (rows 16-byte aligned).
bool SurfaceLayout(const FormatInfo* format, uint32_t width, uint32_t height, int32_t* pitch, size_t* bytes);

// One RGB pixel to and from 0xAARRGGBB (the widening and narrowing rules of render_device.h).
uint32_t ReadPixelArgbOther(const FormatInfo* format, const uint8_t* pixel);
void WritePixelArgbOther(const FormatInfo* format, uint8_t* pixel, uint32_t argb);
inline uint32_t ReadPixelArgb(const FormatInfo* format, const uint8_t* pixel) {
    if (format->format == D3DFMT_A8R8G8B8 || format->format == D3DFMT_X8R8G8B8) {
        uint32_t value;
        __builtin_memcpy(&value, pixel, 4);
        return format->format == D3DFMT_X8R8G8B8 ? value | 0xFF000000u : value;
    }
    return ReadPixelArgbOther(format, pixel);
}
inline void WritePixelArgb(const FormatInfo* format, uint8_t* pixel, uint32_t argb) {
    if (format->format == D3DFMT_A8R8G8B8 || format->format == D3DFMT_X8R8G8B8) {
        uint32_t value = format->format == D3DFMT_X8R8G8B8 ? argb | 0xFF000000u : argb;
        __builtin_memcpy(pixel, &value, 4);
        return;
    }
    WritePixelArgbOther(format, pixel, argb);
}
uint32_t PackArgb(const FormatInfo* format, uint32_t argb);  // the raw pixel value written
void DecodeRowArgb(const FormatInfo* format, const uint8_t* row, uint32_t* out, int count);
void EncodeRowArgb(const FormatInfo* format, const uint32_t* in, uint8_t* row, int count);
// A 4x4 DXT block into 16 ARGB values, row by row.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]);
// YUV (8-bit samples) to 0xFFRRGGBB by the 14-bit fixed-point formulas.
uint32_t YuvToArgb(int y, int u, int v);
// 0xAARRGGBB to Y, U, V (for ColorFill of YUV surfaces).
void ArgbToYuv(uint32_t argb, uint8_t* y, uint8_t* u, uint8_t* v);

// Depth values: 0..1 scaled to the format's integer range and back.
uint32_t DepthToStored(const FormatInfo* format, float z);
uint32_t ReadDepth(const FormatInfo* format, const uint8_t* pixel);
void WriteDepth(const FormatInfo* format, uint8_t* pixel, uint32_t value);

// ---------------------------------------------------------------- objects
class Adapter;
class Device;
class Texture;

// Reference counts of a resource: external (the program's AddRef / Release, each holding the device)
// and bind (what the device has set). Freed when both are 0.
class ResourceCounts {
public:
    uint32_t externalRefs = 1;
    uint32_t bindRefs = 0;
};

class Surface final : public IDirect3DSurface9 {
public:
    enum Owner { OWNER_SELF, OWNER_TEXTURE, OWNER_DEVICE };

    // Makes the pixel store; null on failure (bad size or out of memory).
    static Surface* Create(Device* device, Owner owner, Texture* container, uint32_t level, uint32_t width,
                           uint32_t height, D3DFORMAT format, uint32_t usage, D3DPOOL pool, bool lockable);

    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect() override;

    // The device's own references on what it has set.
    void Bind();
    void Unbind();
    // Destroys an object owned by the device or a texture (not through the reference counts).
    void DestroyOwned();

    // The pixels as 0xAARRGGBB for sampling and reading: the store itself for A8R8G8B8 and X8R8G8B8 (with
    // *orMask 0xFF000000 for the latter), else a decoded copy refreshed after every change.
    const uint32_t* ArgbView(int32_t* pitchPixels, uint32_t* orMask);
    // Call after writing into the store.
    void MarkChanged() { viewStale = true; }
    // After writing only into this rectangle: the decoded copy refreshes just the union of such rectangles.
    void MarkRectChanged(const RECT& area);

    Device* device;
    Owner owner;
    Texture* container;
    uint32_t level;
    D3DSURFACE_DESC desc;
    const FormatInfo* format;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    size_t byteSize = 0;
    bool lockable;
    bool locked = false;
    bool lockedReadOnly = false;

private:
    Surface() = default;
    ~Surface() override;
    ResourceCounts counts;
    uint32_t* view = nullptr;
    bool viewStale = true;
    RECT lockedArea = {0, 0, 0, 0};
    RECT staleArea = {0, 0, 0, 0};  // empty when only viewStale (or nothing) is pending
};

class Texture final : public IDirect3DTexture9 {
public:
    static HRESULT Create(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          D3DFORMAT format, D3DPOOL pool, Texture** texture);

    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override;
    uint32_t Release() override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t GetLevelCount() override { return levelCount; }
    HRESULT GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) override;
    HRESULT UnlockRect(uint32_t level) override;

    void Bind();
    void Unbind();

    static constexpr uint32_t MAX_LEVELS = 16;
    Device* device;
    uint32_t levelCount = 0;
    Surface* levels[MAX_LEVELS] = {};
    D3DPOOL pool;

private:
    Texture() = default;
    ~Texture() override;
    ResourceCounts counts;
};

// Shader objects and declarations: a reference count and nothing else.
template <class Interface>
class InertObject final : public Interface {
public:
    InertObject() { CountObjectCreated(); }
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }

private:
    ~InertObject() override { CountObjectDestroyed(); }
    uint32_t refs = 1;
};

// ---------------------------------------------------------------- the adapter (sw_adapter.cpp)
class Adapter final : public IDirect3D9 {
public:
    Adapter();
    HRESULT QueryInterface(const IID& iid, void** object) override { return QueryUnknownOnly(this, iid, object); }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override;
    uint32_t GetAdapterCount() override { return 1; }
    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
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
    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                         D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) override;

private:
    ~Adapter() override;
    uint32_t refs = 1;
};

void FillDeviceCaps(D3DCAPS9* caps);
// The desktop's mode now, and its list by format, from the window layer.
void DesktopDisplayMode(D3DDISPLAYMODE* mode);
bool FindAdapterMode(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t refresh, D3DDISPLAYMODE* found);
// Whether CheckDeviceFormat-style rules let this resource be made.
bool TextureFormatAllowed(D3DFORMAT format, uint32_t usage);
bool SurfaceFormatAllowed(D3DFORMAT format);
bool DepthFormatAllowed(D3DFORMAT format);

// ---------------------------------------------------------------- display clock (sw_display_clock.cpp)
uint64_t DisplayClockNow();
void DisplayClockSleepUntil(uint64_t time);
// Start of the next blank strictly after `time`, and whether `time` lies in a blank.
uint64_t NextVerticalBlank(uint64_t time);
bool InVerticalBlank(uint64_t time);
uint32_t ScanLineAt(uint64_t time, uint32_t height);

// Splits a filter position into the texel at or left of it and a weight toward the next texel in 1/256
// steps; a weight that rounds up to 256 is the next texel at weight 0.
inline void SplitFilterPosition(double position, int64_t* texel, int* weight) {
    int64_t whole = static_cast<int64_t>(position);
    if (position < static_cast<double>(whole)) --whole;
    int w = static_cast<int>((position - static_cast<double>(whole)) * 256.0 + 0.5);
    if (w == 256) {
        ++whole;
        w = 0;
    }
    *texel = whole;
    *weight = w;
}

}  // namespace zb::swr
