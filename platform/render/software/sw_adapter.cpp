// The software adapter: what it reports (identifier, capabilities, the
// desktop's display mode and mode list from the window layer) and what it
// accepts (CheckDeviceFormat, CheckDepthStencilMatch, CreateDevice), with the
// test settings of render_device.h applied. Also the back end's record.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/render/render_backend.h"
#include "platform/render/software/sw_device.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// Presents the CPU rasteriser as a Direct3D 9 adapter with ordinal 0 and the HAL device type, and
// decides which modes, formats and devices it grants. Queries read the display modes afresh from
// the window layer, then apply the limits and refusal lists of the current RenderAdapterSettings,
// so a change of settings shows in the next answer. The format predicates and FindAdapterMode sit
// outside the unnamed namespace, where other sources can share the same rules. CreateDevice checks
// its arguments and hands the real work to Device::Create. The counters at the top are shared
// state fed through the Count functions and read back through the table at the end.
std::atomic<int> g_liveObjects{0};
// These only ever grow: nothing resets them, so a reader who wants one frame's work must subtract
// an earlier reading.
std::atomic<uint64_t> g_fastRectangles{0}, g_generalTriangles{0}, g_affineTriangles{0};
std::atomic<uint64_t> g_drawCalls{0}, g_stateCalls{0};

constexpr uint32_t kDefaultWidth = 1920, kDefaultHeight = 1080, kDefaultRefresh = 60;

// Any depth other than 16 or 15 falls to X8R8G8B8, so a 24 or 32 bit desktop both give that
// format. Callers that must not accept odd depths have to filter them first, as CollectModes does.
D3DFORMAT FormatForBits(uint32_t bits) {
    switch (bits) {
        case 16: return D3DFMT_R5G6B5;
        case 15: return D3DFMT_X1R5G5B5;
        default: return D3DFMT_X8R8G8B8;
    }
}

// The window layer's modes of one format, without repeats, in its order.
uint32_t CollectModes(D3DFORMAT format, D3DDISPLAYMODE* out, uint32_t capacity) {
    // Counts distinct modes even past the capacity, while writes stop there, so the result may
    // exceed the number of entries filled in.
    uint32_t count = 0;
    DEVMODEA mode = {};
    // EnumDisplaySettings requires dmSize to be set before the call; it tells the function which
    // version of the structure it is filling.
    mode.dmSize = sizeof(mode);
    for (uint32_t number = 0; EnumDisplaySettingsA(nullptr, number, &mode); ++number) {
        // Without this test an 8 bit mode would pass through the default case of FormatForBits and
        // be listed as X8R8G8B8.
        if (mode.dmBitsPerPel != 32 && mode.dmBitsPerPel != 16 && mode.dmBitsPerPel != 15) continue;
        if (FormatForBits(mode.dmBitsPerPel) != format) continue;
        // The refresh rate is settled before the search for repeats, so an unreported rate merges
        // with a real 60 Hz. Two entries of 1920x1080, one at 0 and one at 60, become a single
        // mode at 60.
        D3DDISPLAYMODE entry = {mode.dmPelsWidth, mode.dmPelsHeight,
                                mode.dmDisplayFrequency ? mode.dmDisplayFrequency : kDefaultRefresh, format};
        bool repeated = false;
        // Only the entries really stored can be compared, hence the second bound. The format needs
        // no comparison because every entry kept here has the requested one.
        for (uint32_t i = 0; i < count && i < capacity; ++i)
            repeated |=
                out[i].Width == entry.Width && out[i].Height == entry.Height && out[i].RefreshRate == entry.RefreshRate;
        if (repeated) continue;
        if (count < capacity) out[count] = entry;
        ++count;
        if (number > 4096) break;  // a list that never ends
    }
    return count;
}

// Size of the mode arrays callers put on the stack. Since CollectModes may return a larger count,
// an index into such an array must be checked against both the count and this capacity.
constexpr uint32_t kModeCapacity = 256;

}  // namespace

const RenderAdapterSettings& AdapterSettings() { return CurrentRenderAdapterSettings(); }

// The loop is bounded by the array size as well as by the list's own count, so an oversized count
// cannot read past the array. An empty list refuses nothing.
bool FormatListed(const RenderFormatList& list, D3DFORMAT format) {
    for (int i = 0; i < list.count && i < RENDER_MAX_REFUSED_FORMATS; ++i)
        if (list.formats[i] == format) return true;
    return false;
}

// Paired with CountObjectDestroyed: each counted constructor needs exactly one counted destructor,
// or LiveObjects drifts and no longer returns to zero once everything is released.
void CountObjectCreated() { ++g_liveObjects; }
void CountObjectDestroyed() { --g_liveObjects; }
// Relaxed order is enough because the counters are plain tallies: no other data is published
// through them, and the increments themselves are still atomic.
void CountFastRectangle() { g_fastRectangles.fetch_add(1, std::memory_order_relaxed); }
// Adds a whole batch with one atomic operation; a batch of zero skips the shared write altogether.
void CountFastRectangles(uint32_t count) {
    if (count) g_fastRectangles.fetch_add(count, std::memory_order_relaxed);
}
void CountGeneralTriangle() { g_generalTriangles.fetch_add(1, std::memory_order_relaxed); }
void CountAffineTriangle() { g_affineTriangles.fetch_add(1, std::memory_order_relaxed); }
void CountDrawCall() { g_drawCalls.fetch_add(1, std::memory_order_relaxed); }
void CountStateCall() { g_stateCalls.fetch_add(1, std::memory_order_relaxed); }

// The render target bit selects which list applies. A format refused as a plain texture can still
// be granted as a render target, and the reverse, because only one of the two lists is consulted
// per call.
bool TextureFormatAllowed(D3DFORMAT format, uint32_t usage) {
    const RenderAdapterSettings& settings = AdapterSettings();
    if (usage & D3DUSAGE_RENDERTARGET)
        return IsRenderTargetFormat(format) && !FormatListed(settings.refusedRenderTargetFormats, format);
    return IsTextureFormat(format) && !FormatListed(settings.refusedTextureFormats, format);
}

// Accepts any format FindFormat knows except depth formats, which have their own check and refusal
// list in DepthFormatAllowed.
bool SurfaceFormatAllowed(D3DFORMAT format) {
    const FormatInfo* info = FindFormat(format);
    return info && info->kind != FORMAT_DEPTH && !FormatListed(AdapterSettings().refusedSurfaceFormats, format);
}

bool DepthFormatAllowed(D3DFORMAT format) {
    return IsDepthFormat(format) && !FormatListed(AdapterSettings().refusedDepthFormats, format);
}

void DesktopDisplayMode(D3DDISPLAYMODE* out) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    // A successful call with a zero width or height is treated like a failure, so the caller does
    // not receive an empty desktop size.
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) && mode.dmPelsWidth && mode.dmPelsHeight) {
        *out = {mode.dmPelsWidth, mode.dmPelsHeight,
                mode.dmDisplayFrequency ? mode.dmDisplayFrequency : kDefaultRefresh, FormatForBits(mode.dmBitsPerPel)};
    } else {
        // Width and height stand or fall together: if either is not positive, both defaults are
        // used. A report of 1280 by 0 gives 1920x1080, not 1280x1080.
        int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        int bits = GetDeviceCaps(nullptr, BITSPIXEL);
        bool known = width > 0 && height > 0;
        *out = {known ? static_cast<uint32_t>(width) : kDefaultWidth,
                known ? static_cast<uint32_t>(height) : kDefaultHeight, kDefaultRefresh,
                bits > 0 ? FormatForBits(static_cast<uint32_t>(bits)) : D3DFMT_X8R8G8B8};
    }
    // Applied last so that it overrides both branches. Only the format changes; the size and
    // refresh rate stay those of the desktop.
    if (AdapterSettings().displayFormat != D3DFMT_UNKNOWN) out->Format = AdapterSettings().displayFormat;
}

// Returns the first match in the window layer's order. A refresh of 0 accepts any rate: with
// 800x600 listed at 60 and then 75, a request for 0 finds the 60 entry and a request for 75 the
// second. When nothing matches, found is left untouched.
bool FindAdapterMode(D3DFORMAT format, uint32_t width, uint32_t height, uint32_t refresh, D3DDISPLAYMODE* found) {
    D3DDISPLAYMODE modes[kModeCapacity];
    uint32_t count = CollectModes(format, modes, kModeCapacity);
    for (uint32_t i = 0; i < count && i < kModeCapacity; ++i) {
        if (modes[i].Width != width || modes[i].Height != height) continue;
        if (refresh && modes[i].RefreshRate != refresh) continue;
        *found = modes[i];
        return true;
    }
    return false;
}

void FillDeviceCaps(D3DCAPS9* caps) {
    const RenderAdapterSettings& settings = AdapterSettings();
    // Clearing first means every capability not named below reads as unsupported or zero, so a new
    // feature stays hidden until its bit is added here.
    std::memset(caps, 0, sizeof(*caps));
    caps->DeviceType = D3DDEVTYPE_HAL;
    caps->AdapterOrdinal = 0;
    caps->Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    caps->Caps3 = D3DCAPS3_COPY_TO_VIDMEM | D3DCAPS3_COPY_TO_SYSTEMMEM;
    caps->PresentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE;
    caps->DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY | D3DDEVCAPS_TEXTURESYSTEMMEMORY |
                    D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP | D3DDEVCAPS_DRAWPRIMITIVES2 |
                    D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWRASTERIZATION;
    // Taken from the settings rather than fixed, like the texture capabilities, the texture size
    // limits and the shader versions further down, so tests can imitate other adapters.
    caps->PrimitiveMiscCaps = settings.primitiveMiscCaps;
    caps->RasterCaps = D3DPRASTERCAPS_ZTEST | D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_MIPMAPLODBIAS |
                       D3DPRASTERCAPS_ANISOTROPY | D3DPRASTERCAPS_SCISSORTEST;
    uint32_t allCompares = D3DPCMPCAPS_NEVER | D3DPCMPCAPS_LESS | D3DPCMPCAPS_EQUAL | D3DPCMPCAPS_LESSEQUAL |
                           D3DPCMPCAPS_GREATER | D3DPCMPCAPS_NOTEQUAL | D3DPCMPCAPS_GREATEREQUAL | D3DPCMPCAPS_ALWAYS;
    caps->ZCmpCaps = allCompares;
    caps->AlphaCmpCaps = allCompares;
    uint32_t allBlends = D3DPBLENDCAPS_ZERO | D3DPBLENDCAPS_ONE | D3DPBLENDCAPS_SRCCOLOR | D3DPBLENDCAPS_INVSRCCOLOR |
                         D3DPBLENDCAPS_SRCALPHA | D3DPBLENDCAPS_INVSRCALPHA | D3DPBLENDCAPS_DESTALPHA |
                         D3DPBLENDCAPS_INVDESTALPHA | D3DPBLENDCAPS_DESTCOLOR | D3DPBLENDCAPS_INVDESTCOLOR |
                         D3DPBLENDCAPS_SRCALPHASAT | D3DPBLENDCAPS_BOTHSRCALPHA | D3DPBLENDCAPS_BOTHINVSRCALPHA |
                         D3DPBLENDCAPS_BLENDFACTOR;
    caps->SrcBlendCaps = allBlends;
    caps->DestBlendCaps = allBlends;
    caps->ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB |
                      D3DPSHADECAPS_ALPHAGOURAUDBLEND | D3DPSHADECAPS_FOGGOURAUD;
    caps->TextureCaps = settings.textureCaps;
    caps->TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                              D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                              D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    caps->TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                               D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV | D3DPTADDRESSCAPS_MIRRORONCE;
    caps->LineCaps =
        D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP | D3DLINECAPS_FOG;
    caps->MaxTextureWidth = settings.maxTextureWidth;
    caps->MaxTextureHeight = settings.maxTextureHeight;
    caps->MaxTextureRepeat = 8192;
    caps->MaxTextureAspectRatio = 0;
    caps->MaxAnisotropy = 16;
    caps->MaxVertexW = 1e10f;
    caps->GuardBandLeft = -1048576.0f;
    caps->GuardBandTop = -1048576.0f;
    caps->GuardBandRight = 1048576.0f;
    caps->GuardBandBottom = 1048576.0f;
    caps->FVFCaps = 8;  // texture coordinate sets
    caps->TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                          D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X | D3DTEXOPCAPS_ADD |
                          D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_ADDSIGNED2X | D3DTEXOPCAPS_SUBTRACT |
                          D3DTEXOPCAPS_ADDSMOOTH | D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                          D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDCURRENTALPHA;
    caps->MaxTextureBlendStages = D3D_MAX_TEXTURE_STAGES;
    caps->MaxSimultaneousTextures = D3D_MAX_TEXTURE_STAGES;
    // Limits such as this one and the vertex constant count come from Device's own constants,
    // which keeps the report in step when the device changes.
    caps->MaxActiveLights = Device::MAX_LIGHTS;
    // In Direct3D 9 a maximum point size of 1.0 tells the program that point size control is not
    // supported.
    caps->MaxPointSize = 1.0f;
    caps->MaxPrimitiveCount = 0xFFFFF;
    caps->MaxVertexIndex = 0xFFFFFF;
    caps->MaxStreams = 1;
    caps->MaxStreamStride = 255;
    caps->VertexShaderVersion = settings.vertexShaderVersion;
    caps->PixelShaderVersion = settings.pixelShaderVersion;
    caps->MaxVertexShaderConst = Device::VERTEX_CONSTANTS;
    caps->NumberOfAdaptersInGroup = 1;
    caps->DeclTypes = D3DDTCAPS_UBYTE4;
    caps->NumSimultaneousRTs = 1;
    caps->StretchRectFilterCaps =
        D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
}

// ---------------------------------------------------------------- Adapter
Adapter::Adapter() { CountObjectCreated(); }
Adapter::~Adapter() { CountObjectDestroyed(); }

// The count is copied to a local because the member is gone after the delete, yet the caller must
// still be told the remaining count.
uint32_t Adapter::Release() {
    uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
}

// The unnamed second parameter, the flags, has no effect on the answer.
HRESULT Adapter::GetAdapterIdentifier(uint32_t adapter, uint32_t, D3DADAPTER_IDENTIFIER9* identifier) {
    if (adapter != 0 || !identifier) return D3DERR_INVALIDCALL;
    // Zeroes the whole structure, so the identifier fields not set below compare equal from one
    // call to the next.
    std::memset(identifier, 0, sizeof(*identifier));
    std::snprintf(identifier->Driver, sizeof(identifier->Driver), "zblib_render_software");
    std::snprintf(identifier->Description, sizeof(identifier->Description), "zblib software rasteriser");
    std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "\\\\.\\DISPLAY1");
    identifier->DriverVersion = 1;
    return D3D_OK;
}

uint32_t Adapter::GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) {
    if (adapter != 0 || !IsDisplayFormat(format)) return 0;
    D3DDISPLAYMODE modes[kModeCapacity];
    return CollectModes(format, modes, kModeCapacity);
}

// Each call collects the modes again and keeps no state between calls, so an index agrees with
// GetAdapterModeCount only while the window layer's list is unchanged and the format is the same.
HRESULT Adapter::EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode, D3DDISPLAYMODE* out) {
    if (adapter != 0 || !out || !IsDisplayFormat(format)) return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE modes[kModeCapacity];
    uint32_t count = CollectModes(format, modes, kModeCapacity);
    if (mode >= count || mode >= kModeCapacity) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return D3D_OK;
}

HRESULT Adapter::GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* mode) {
    if (adapter != 0 || !mode) return D3DERR_INVALIDCALL;
    DesktopDisplayMode(mode);
    return D3D_OK;
}

HRESULT Adapter::CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                 int32_t windowed) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(displayFormat)) return D3DERR_NOTAVAILABLE;
    // An unknown back buffer format means "use the desktop's", which Direct3D 9 allows for
    // windowed devices only.
    if (backBufferFormat == D3DFMT_UNKNOWN) return windowed ? D3D_OK : D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
    // A window may differ from the display format because its picture can be converted; full
    // screen needs equality. Display X8R8G8B8 with back buffer R5G6B5, both being display formats,
    // passes windowed and is refused full screen.
    return windowed || backBufferFormat == displayFormat ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Adapter::CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, uint32_t usage,
                                   D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    // Resource types other than texture and surface match no branch below and so are refused.
    bool usable = false;
    if (resourceType == D3DRTYPE_TEXTURE) {
        usable = !(usage & D3DUSAGE_DEPTHSTENCIL) && TextureFormatAllowed(checkFormat, usage);
    } else if (resourceType == D3DRTYPE_SURFACE) {
        // The depth bit is tested before the render target bit, so a surface asked for with both
        // is judged as a depth surface.
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            usable = DepthFormatAllowed(checkFormat);
        else if (usage & D3DUSAGE_RENDERTARGET)
            usable = TextureFormatAllowed(checkFormat, D3DUSAGE_RENDERTARGET);
        else
            usable = SurfaceFormatAllowed(checkFormat);
    }
    return usable ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Adapter::CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT, int32_t,
                                            D3DMULTISAMPLE_TYPE multiSample, uint32_t* qualityLevels) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Written before the verdict, so the caller gets a quality level count of 1 even when the
    // sample type is refused.
    if (qualityLevels) *qualityLevels = 1;
    return type == D3DDEVTYPE_HAL && multiSample == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Adapter::CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                        D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL || !IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (!IsRenderTargetFormat(renderTargetFormat) || !DepthFormatAllowed(depthStencilFormat))
        return D3DERR_NOTAVAILABLE;
    return D3D_OK;
}

HRESULT Adapter::GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    if (adapter != 0 || !caps) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    FillDeviceCaps(caps);
    return D3D_OK;
}

HRESULT Adapter::CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow, uint32_t behaviorFlags,
                              D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) {
    // Without a place for the result nothing can be reported. Once this passes, the pointer is
    // cleared, so every later failure leaves the caller with null instead of a stale device.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || !parameters) return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL) return D3DERR_NOTAVAILABLE;
    uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                           D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one of the three flags must be set. None gives 0, and software (0x20) with hardware
    // (0x40) gives 0x60, which equals none of the three values, so both cases are invalid calls.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && processing != D3DCREATE_HARDWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    const RenderAdapterSettings& settings = AdapterSettings();
    // Checked after the arguments, so a malformed call still gets D3DERR_INVALIDCALL even when the
    // settings refuse every device. The refused modes are a bit mask, so one setting can bar
    // software and hardware processing together.
    if (settings.refuseDevice || (settings.refusedVertexProcessing & processing)) return D3DERR_NOTAVAILABLE;
    // A separate pointer keeps the caller's at null unless creation returns D3D_OK.
    Device* made = nullptr;
    HRESULT result = Device::Create(this, focusWindow, behaviorFlags, parameters, &made);
    if (result == D3D_OK) *device = made;
    return result;
}

// ---------------------------------------------------------------- the back end's record
namespace {

// Returns null for a mismatched SDK version, for a refusal by the settings and when memory runs
// out; the nothrow form turns the last into null instead of an exception.
IDirect3D9* CreateSoftwareDirect3D(uint32_t sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || AdapterSettings().refuseDirect3D) return nullptr;
    return new (std::nothrow) Adapter();
}

int LiveObjects() { return g_liveObjects.load(); }

// Adds to what the structure already holds, so the caller must clear it first to get plain totals.
// The counters are read one by one, so while drawing goes on in another thread they need not
// belong to the same instant.
void AddStatistics(RenderStatistics* statistics) {
    statistics->fastRectangles += g_fastRectangles.load();
    statistics->generalTriangles += g_generalTriangles.load();
    statistics->affineTriangles += g_affineTriangles.load();
    statistics->drawCalls += g_drawCalls.load();
    statistics->stateCalls += g_stateCalls.load();
}

}  // namespace

// Declared outside the unnamed namespace on purpose: inside it the name would have internal
// linkage, and the table below could not refer to a definition in another source file.
HRESULT CreateSoftwareDirectDraw(IDirectDraw7** directDraw);

}  // namespace zb::swr

namespace zb::d3d9 {

// The entries are matched by position, so their order must follow the fields of RenderBackend;
// reordering or inserting a field there means changing this list too.
const RenderBackend g_softwareRenderBackend = {
    "software",       "CPU rasteriser",   swr::CreateSoftwareDirect3D, swr::CreateSoftwareDirectDraw,
    swr::LiveObjects, swr::AddStatistics,
};

}  // namespace zb::d3d9
