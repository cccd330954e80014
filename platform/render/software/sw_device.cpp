// The software device's life and state: creation from presentation
// parameters (back buffers, the automatic depth-stencil surface, the display
// mode at full screen), Reset and device loss, reference counts, and the
// setters and getters of render, texture-stage and sampler states, targets,
// viewport, scissor, transforms, lights and the inert shader objects. Also
// Clear and the scene brackets.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/render/software/sw_device.h"
#include "platform/render/software/sw_spans.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// Render states are stored as uint32_t, so a float state is kept as its bit pattern: 1.0f becomes
// 0x3F800000, not 1. Copying the bytes with memcpy does this without breaking the aliasing rules.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// The empty initialiser zeroes all sixteen elements, so only the diagonal has to be set.
D3DMATRIX Identity() {
    D3DMATRIX m = {};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
    return m;
}

// Puts object into a slot that owns one reference to what it holds. The new object gains its
// reference before the old one loses its own, so setting the object already in the slot is
// harmless: a count of 1 goes to 2 and back to 1, where the other order would reach 0 and destroy
// it. Null for object empties the slot.
template <class T>
void Replace(T*& slot, T* object) {
    if (object) object->AddRef();
    if (slot) slot->Release();
    slot = object;
}

}  // namespace

// ---------------------------------------------------------------- life
HRESULT Device::Create(Adapter* adapter, HWND focusWindow, uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                       Device** out) {
    // Nothing is written to out or to the caller's parameters until every step has succeeded.
    Device* device = new (std::nothrow) Device();
    if (!device) return E_OUTOFMEMORY;
    // Counted only once the allocation has succeeded; the destructor makes the matching
    // CountObjectDestroyed call, on the failure path below too.
    CountObjectCreated();
    device->adapter = adapter;
    // This reference lasts as long as the device and is given back in the destructor.
    adapter->AddRef();
    device->focusWindow = focusWindow;
    device->behaviorFlags = behaviorFlags;
    device->parameters = *parameters;
    // Works on the device's own copy of the parameters and fills in the values left at zero there,
    // so the copy above must come first.
    HRESULT result = device->MakeSwapChainSurfaces();
    if (result != D3D_OK) {
        // The destructor undoes a partly finished creation: the surfaces made so far, a changed
        // display mode and the adapter reference.
        device->Release();
        return result;
    }
    *parameters = device->parameters;  // as Direct3D 9 does: the filled-in sizes and format go back
    // Must follow the surfaces: it binds back buffer 0 as the render target and takes the viewport
    // size from it.
    device->ResetStates();
    *out = device;
    return D3D_OK;
}

// Checks the parameters, fills in the defaults, switches the display mode at full screen, then
// creates the surfaces. It does not clean up after a failure: Create leaves that to the destructor
// and Reset calls ReleaseSwapChainSurfaces. Both rely on the members recording exactly what has
// been done so far.
HRESULT Device::MakeSwapChainSurfaces() {
    D3DPRESENT_PARAMETERS& p = parameters;
    if (!p.hDeviceWindow) p.hDeviceWindow = focusWindow;
    if (!p.hDeviceWindow || !IsWindow(p.hDeviceWindow)) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.BackBufferCount > MAX_BACK_BUFFERS) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) return D3DERR_INVALIDCALL;
    // Copying allows exactly one back buffer. The count of 0 has already become 1 above, so a
    // program that left it at zero passes.
    if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) return D3DERR_INVALIDCALL;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    if (p.PresentationInterval != D3DPRESENT_INTERVAL_DEFAULT && p.PresentationInterval != D3DPRESENT_INTERVAL_ONE &&
        p.PresentationInterval != D3DPRESENT_INTERVAL_IMMEDIATE)
        return D3DERR_INVALIDCALL;
    D3DDISPLAYMODE desktop;
    DesktopDisplayMode(&desktop);
    if (p.Windowed) {
        // A refresh rate can be asked for at full screen only.
        if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            // Starts as zeros, so a client rectangle that is not filled in still gives a valid
            // size through the minimum of 1 below.
            RECT client = {};
            GetClientRect(p.hDeviceWindow, &client);
            // Each side is filled in on its own: a request of 0 x 480 in a window with an 800 x
            // 600 client area gives 800 x 480. The minimum of 1 covers a window whose client area
            // is empty, as when it is minimised.
            if (p.BackBufferWidth == 0)
                p.BackBufferWidth = static_cast<uint32_t>(std::max(1, client.right - client.left));
            if (p.BackBufferHeight == 0)
                p.BackBufferHeight = static_cast<uint32_t>(std::max(1, client.bottom - client.top));
        }
        // Only a windowed device may leave the format open; it then takes the desktop's.
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = desktop.Format;
        if (!IsDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    } else {
        if (!IsDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
        D3DDISPLAYMODE mode;
        // At full screen the size, format and rate have to match a mode of the adapter, and the
        // sizes found there, not the desktop's, go into the mode change.
        if (!FindAdapterMode(p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight, p.FullScreen_RefreshRateInHz,
                             &mode))
            return D3DERR_INVALIDCALL;
        DEVMODEA change = {};
        change.dmSize = sizeof(change);
        change.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        change.dmPelsWidth = mode.Width;
        change.dmPelsHeight = mode.Height;
        // The window layer lists X1R5G5B5 modes as 15 bits per pixel (its 16-bit modes are R5G6B5).
        change.dmBitsPerPel = mode.Format == D3DFMT_X1R5G5B5 ? 15 : FindFormat(mode.Format)->bytesPerPixel * 8;
        // With a rate of 0 the frequency flag stays out of dmFields, which leaves the choice of
        // rate to the system.
        if (p.FullScreen_RefreshRateInHz) {
            change.dmFields |= DM_DISPLAYFREQUENCY;
            change.dmDisplayFrequency = p.FullScreen_RefreshRateInHz;
        }
        if (ChangeDisplaySettingsA(&change, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) return D3DERR_NOTAVAILABLE;
        // Set as soon as the switch succeeds, so that a failure further down still leads
        // ReleaseSwapChainSurfaces to restore the desktop mode.
        changedDisplayMode = true;
    }
    bool lockable = (p.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    for (uint32_t i = 0; i < p.BackBufferCount; ++i) {
        backBuffers[i] = Surface::Create(this, Surface::OWNER_DEVICE, nullptr, 0, p.BackBufferWidth, p.BackBufferHeight,
                                         p.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, lockable);
        if (!backBuffers[i]) return D3DERR_OUTOFVIDEOMEMORY;
        // Raised after each surface, not once at the end: if the second of three cannot be made,
        // the count is 1 and the release loop touches only the one that exists.
        backBufferCount = i + 1;
    }
    if (p.EnableAutoDepthStencil) {
        // The back buffers already exist at this point; refusing the format here leaves them to
        // the caller's clean-up.
        if (!DepthFormatAllowed(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
        autoDepthStencil = Surface::Create(this, Surface::OWNER_DEVICE, nullptr, 0, p.BackBufferWidth,
                                           p.BackBufferHeight, p.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL,
                                           D3DPOOL_DEFAULT, p.AutoDepthStencilFormat == D3DFMT_D16_LOCKABLE);
        if (!autoDepthStencil) return D3DERR_OUTOFVIDEOMEMORY;
    }
    return D3D_OK;
}

// Takes back what MakeSwapChainSurfaces did, finished or not. Pointers, count and flag are
// cleared, so a second call does nothing. Callers run UnbindEverything first, because the device
// may still have a back buffer or the automatic depth surface bound.
void Device::ReleaseSwapChainSurfaces() {
    for (uint32_t i = 0; i < backBufferCount; ++i) backBuffers[i]->DestroyOwned();
    backBufferCount = 0;
    std::fill(std::begin(backBuffers), std::end(backBuffers), nullptr);
    if (autoDepthStencil) autoDepthStencil->DestroyOwned();
    autoDepthStencil = nullptr;
    // A null mode returns the display to the settings stored in the registry.
    if (changedDisplayMode) ChangeDisplaySettingsA(nullptr, 0);
    changedDisplayMode = false;
}

// Drops whatever the device has bound and nulls each pointer, so it can be called again with
// nothing left to do: Reset runs it directly and then once more through ResetStates.
void Device::UnbindEverything() {
    for (Texture*& texture : textures) {
        if (texture) texture->Unbind();
        texture = nullptr;
    }
    if (renderTarget) renderTarget->Unbind();
    renderTarget = nullptr;
    if (depthStencil) depthStencil->Unbind();
    depthStencil = nullptr;
    // The interface type is spelled out because T cannot be deduced from a bare nullptr.
    Replace<IDirect3DVertexDeclaration9>(vertexDeclaration, nullptr);
    Replace<IDirect3DVertexShader9>(vertexShader, nullptr);
    Replace<IDirect3DPixelShader9>(pixelShader, nullptr);
}

// Bindings go before the surfaces they may point to; the adapter is needed by neither step and is
// released afterwards.
Device::~Device() {
    UnbindEverything();
    ReleaseSwapChainSurfaces();
    delete[] presentScratch;
    if (adapter) adapter->Release();
    CountObjectDestroyed();
}

// The count is copied to a local because the members no longer exist after the delete.
uint32_t Device::Release() {
    uint32_t left = --refs;
    if (left == 0) delete this;
    return left;
}

// Each resource reported here holds a reference to the device, which therefore outlives it.
// Resources in D3DPOOL_DEFAULT are also counted, because Reset refuses to run while one exists.
void Device::ResourceCreated(D3DPOOL pool) {
    AddRef();
    if (pool == D3DPOOL_DEFAULT) ++defaultPoolResources;
}

void Device::ResourceReleased(D3DPOOL pool) {
    // The counter is lowered first: Release may delete the device, after which no member may be
    // touched.
    if (pool == D3DPOOL_DEFAULT) --defaultPoolResources;
    Release();
}

// Brings every state to its starting value and binds the swap chain's own surfaces, for Create and
// for Reset. Needs backBuffers[0] to exist. States that are not named below stay at the zero
// written by the memset.
void Device::ResetStates() {
    UnbindEverything();
    std::memset(renderStates, 0, sizeof(renderStates));
    uint32_t* rs = renderStates;
    // Depth testing starts switched on only when the device made a depth surface of its own.
    rs[D3DRS_ZENABLE] = parameters.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    // Float states go through FloatBits; a plain assignment of 1.0f would store the integer 1.
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = 1;  // D3DSTENCILOP_KEEP
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFFu;
    rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    for (uint32_t stage = 0; stage < D3D_MAX_TEXTURE_STAGES; ++stage) {
        uint32_t* ts = stageStates[stage];
        std::memset(ts, 0, sizeof(stageStates[stage]));
        // Only stage 0 starts active: texture times current colour, with the alpha of the texture
        // alone. The other stages start disabled.
        ts[D3DTSS_COLOROP] = stage == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = stage == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        // Stage n starts out reading texture coordinate set n.
        ts[D3DTSS_TEXCOORDINDEX] = stage;
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        uint32_t* ss = samplerStates[stage];
        std::memset(ss, 0, sizeof(samplerStates[stage]));
        ss[D3DSAMP_ADDRESSU] = ss[D3DSAMP_ADDRESSV] = ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        ss[D3DSAMP_MAGFILTER] = ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        ss[D3DSAMP_MAXANISOTROPY] = 1;
        textureTransforms[stage] = Identity();
    }
    world = view = projection = Identity();
    material = {};
    std::memset(lights, 0, sizeof(lights));
    std::fill(std::begin(lightEnabled), std::end(lightEnabled), false);
    fvf = 0;
    std::fill(std::begin(vertexConstants), std::end(vertexConstants), 0.0f);
    std::fill(std::begin(pixelConstants), std::end(pixelConstants), 0.0f);
    // UnbindEverything has left the target null, so nothing has to be unbound before this.
    renderTarget = backBuffers[0];
    renderTarget->Bind();
    // Null when no automatic depth surface was asked for; the device then starts without one.
    depthStencil = autoDepthStencil;
    if (depthStencil) depthStencil->Bind();
    // Viewport and scissor both start as the whole back buffer, as they do after SetRenderTarget.
    viewport = {0, 0, renderTarget->desc.Width, renderTarget->desc.Height, 0.0f, 1.0f};
    scissor = {0, 0, static_cast<int32_t>(renderTarget->desc.Width), static_cast<int32_t>(renderTarget->desc.Height)};
    // A scene left open across Reset is forgotten, so the next BeginScene succeeds.
    inScene = false;
}

// A lost device answers "not reset" straight away, which tells the program that it may call Reset
// now.
HRESULT Device::TestCooperativeLevel() { return lost ? D3DERR_DEVICENOTRESET : D3D_OK; }

void Device::SimulateDeviceLoss() { lost = true; }

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* requested) {
    if (!requested) return D3DERR_INVALIDCALL;
    if (defaultPoolResources > 0) return D3DERR_INVALIDCALL;  // the program still holds D3DPOOL_DEFAULT resources
    // Unbinding comes before the surfaces are destroyed, as in the destructor.
    UnbindEverything();
    ReleaseSwapChainSurfaces();
    parameters = *requested;
    HRESULT result = MakeSwapChainSurfaces();
    if (result != D3D_OK) {
        // Leave a device that can still be Reset again with good parameters; it stays lost.
        ReleaseSwapChainSurfaces();
        // Set here as well because Reset may also be called on a device that was not lost.
        lost = true;
        // The failed request must not shape the states: with this at 0, ResetStates starts with
        // depth testing off, which fits a device that now has no depth surface.
        parameters.EnableAutoDepthStencil = 0;
        parameters.Flags = 0;
        // A 1 x 1 target keeps renderTarget non-null, as SetViewport, GetRenderTarget and Clear
        // use it without a check.
        backBuffers[0] = Surface::Create(this, Surface::OWNER_DEVICE, nullptr, 0, 1, 1, D3DFMT_X8R8G8B8,
                                         D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, false);
        // ResetStates dereferences back buffer 0, so it runs only if this surface could be made.
        if (backBuffers[0]) {
            backBufferCount = 1;
            ResetStates();
        }
        return result;
    }
    *requested = parameters;
    // Cleared only after the new surfaces exist.
    lost = false;
    ResetStates();
    return D3D_OK;
}

HRESULT Device::GetDirect3D(IDirect3D9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The caller receives a reference of its own and has to release it; the other getters that
    // hand out objects do the same.
    adapter->AddRef();
    *out = adapter;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps) return D3DERR_INVALIDCALL;
    FillDeviceCaps(caps);
    return D3D_OK;
}

// The device has a single swap chain, number 0; this and the next calls refuse other numbers and
// pass the rest on to it.
HRESULT Device::GetDisplayMode(uint32_t swapChainIndex, D3DDISPLAYMODE* mode) {
    if (swapChainIndex != 0 || !mode) return D3DERR_INVALIDCALL;
    return swapChain.GetDisplayMode(mode);
}

HRESULT Device::GetBackBuffer(uint32_t swapChainIndex, uint32_t index, D3DBACKBUFFER_TYPE type,
                              IDirect3DSurface9** surface) {
    if (swapChainIndex != 0) return D3DERR_INVALIDCALL;
    return swapChain.GetBackBuffer(index, type, surface);
}

HRESULT Device::GetRasterStatus(uint32_t swapChainIndex, D3DRASTER_STATUS* status) {
    if (swapChainIndex != 0) return D3DERR_INVALIDCALL;
    return swapChain.GetRasterStatus(status);
}

// The mode asked for is neither looked at nor stored; the answer depends only on whether the back
// buffers were requested as lockable.
HRESULT Device::SetDialogBoxMode(int32_t) {
    return parameters.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER ? D3D_OK : D3DERR_INVALIDCALL;
}

// The swap chain is a member of the device, not an allocation of its own, so the pointer is good
// only while the device lives.
HRESULT Device::GetSwapChain(uint32_t index, IDirect3DSwapChain9** out) {
    if (index != 0 || !out) return D3DERR_INVALIDCALL;
    swapChain.AddRef();
    *out = &swapChain;
    return D3D_OK;
}

// ---------------------------------------------------------------- targets
HRESULT Device::SetRenderTarget(uint32_t index, IDirect3DSurface9* surfaceInterface) {
    Surface* surface = AsSurface(surfaceInterface);
    if (index != 0 || !surface || !(surface->desc.Usage & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    // The new surface is bound before the old one is unbound, so that setting the current target
    // again never leaves it without a binding in between.
    surface->Bind();
    renderTarget->Unbind();
    renderTarget = surface;
    viewport = {0, 0, surface->desc.Width, surface->desc.Height, 0.0f, 1.0f};
    scissor = {0, 0, static_cast<int32_t>(surface->desc.Width), static_cast<int32_t>(surface->desc.Height)};
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(uint32_t index, IDirect3DSurface9** out) {
    if (index != 0 || !out) return D3DERR_INVALIDCALL;
    renderTarget->AddRef();
    *out = renderTarget;
    return D3D_OK;
}

// Unlike the render target, null is allowed here and leaves the device without a depth surface.
// The size is not compared with the target's; Clear clips to each surface separately for that
// reason.
HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surfaceInterface) {
    Surface* surface = AsSurface(surfaceInterface);
    if (surface && surface->format->kind != FORMAT_DEPTH) return D3DERR_INVALIDCALL;
    // Bound before the old one is unbound, as in SetRenderTarget, in case both are the same
    // surface.
    if (surface) surface->Bind();
    if (depthStencil) depthStencil->Unbind();
    depthStencil = surface;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Having no depth surface is an error with a null result here, whereas GetTexture reports an
    // empty stage as success.
    if (!depthStencil) return D3DERR_NOTFOUND;
    depthStencil->AddRef();
    *out = depthStencil;
    return D3D_OK;
}

// ---------------------------------------------------------------- scene and clear
HRESULT Device::BeginScene() {
    if (inScene) return D3DERR_INVALIDCALL;
    inScene = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene) return D3DERR_INVALIDCALL;
    inScene = false;
    return D3D_OK;
}

// Checks all arguments before a pixel changes, then clears the intersection of the viewport, the
// scissor when it is enabled, each rectangle and the surface itself. The colour and the depth
// surface are clipped and filled separately.
HRESULT Device::Clear(uint32_t count, const D3DRECT* rects, uint32_t flags, D3DCOLOR color, float z, uint32_t) {
    // Refuses an empty request as well as bits outside the three known flags.
    if (flags == 0 || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depthStencil) return D3DERR_INVALIDCALL;
    // Relies on the line above having ruled out a null depth surface.
    if ((flags & D3DCLEAR_STENCIL) && depthStencil->desc.Format != D3DFMT_D24S8) return D3DERR_INVALIDCALL;
    if (count && !rects) return D3DERR_INVALIDCALL;
    RECT area = {static_cast<int32_t>(viewport.X), static_cast<int32_t>(viewport.Y),
                 static_cast<int32_t>(viewport.X + viewport.Width), static_cast<int32_t>(viewport.Y + viewport.Height)};
    // The scissor may reach past the target, since SetScissorRect checks only the order of its
    // edges; taking the maximum and minimum can only shrink the area.
    if (renderStates[D3DRS_SCISSORTESTENABLE]) {
        area.left = std::max(area.left, scissor.left);
        area.top = std::max(area.top, scissor.top);
        area.right = std::min(area.right, scissor.right);
        area.bottom = std::min(area.bottom, scissor.bottom);
    }
    // Without rectangles the loop runs once over the whole area.
    uint32_t rectCount = count ? count : 1;
    for (uint32_t i = 0; i < rectCount; ++i) {
        RECT part = area;
        if (count) {
            // With a viewport 640 wide, a rectangle from 600 to 700 is cut to 600..640. One that
            // lies outside or is inverted ends with left not below right and clears nothing.
            part.left = std::max(part.left, rects[i].x1);
            part.top = std::max(part.top, rects[i].y1);
            part.right = std::min(part.right, rects[i].x2);
            part.bottom = std::min(part.bottom, rects[i].y2);
        }
        if (flags & D3DCLEAR_TARGET) {
            Surface* target = renderTarget;
            RECT t = {std::max(part.left, 0), std::max(part.top, 0),
                      std::min(part.right, static_cast<int32_t>(target->desc.Width)),
                      std::min(part.bottom, static_cast<int32_t>(target->desc.Height))};
            if (t.left < t.right && t.top < t.bottom) {
                // The colour is converted to the target's format once per rectangle and then
                // written as a raw value.
                uint32_t raw = PackArgb(target->format, color);
                for (int32_t row = t.top; row < t.bottom; ++row) {
                    // The pitch counts bytes, while the left edge is added after the cast and so
                    // counts pixels: row 2 with a pitch of 2560 and left edge 10 at 32 bits starts
                    // at byte 5120 + 40.
                    uint8_t* start = target->bits + static_cast<size_t>(row) * target->pitch;
                    if (target->format->bytesPerPixel == 4)
                        FillRow32(reinterpret_cast<uint32_t*>(start) + t.left, t.right - t.left, raw);
                    else
                        FillRow16(reinterpret_cast<uint16_t*>(start) + t.left, t.right - t.left,
                                  static_cast<uint16_t>(raw));
                }
                // Called once per rectangle, and not when clipping has left nothing to fill.
                target->MarkChanged();
            }
        }
        if (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) {
            Surface* depth = depthStencil;
            const FormatInfo* f = depth->format;
            // Clipped to the depth surface's own size, which may be smaller than the render
            // target's. An empty result needs no test: the loops below simply do not run.
            RECT t = {std::max(part.left, 0), std::max(part.top, 0),
                      std::min(part.right, static_cast<int32_t>(depth->desc.Width)),
                      std::min(part.bottom, static_cast<int32_t>(depth->desc.Height))};
            uint32_t stored = DepthToStored(f, z);
            for (int32_t row = t.top; row < t.bottom; ++row)
                for (int32_t x = t.left; x < t.right; ++x) {
                    uint8_t* pixel = depth->bits + static_cast<size_t>(row) * depth->pitch + x * f->bytesPerPixel;
                    if (flags & D3DCLEAR_ZBUFFER) WriteDepth(f, pixel, stored);
                }
        }
    }
    return D3D_OK;
}

// ---------------------------------------------------------------- states
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        world = *matrix;
    else if (state == D3DTS_VIEW)
        view = *matrix;
    else if (state == D3DTS_PROJECTION)
        projection = *matrix;
    else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + D3D_MAX_TEXTURE_STAGES)
        textureTransforms[state - D3DTS_TEXTURE0] = *matrix;
    return D3D_OK;
}

// The counterpart of SetTransform; a state that is not kept reads back as the identity matrix.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    if (state == D3DTS_WORLD)
        *matrix = world;
    else if (state == D3DTS_VIEW)
        *matrix = view;
    else if (state == D3DTS_PROJECTION)
        *matrix = projection;
    else if (state >= D3DTS_TEXTURE0 && state < D3DTS_TEXTURE0 + D3D_MAX_TEXTURE_STAGES)
        *matrix = textureTransforms[state - D3DTS_TEXTURE0];
    else
        *matrix = Identity();
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* requested) {
    if (!requested) return D3DERR_INVALIDCALL;
    // Added in 64 bits: X = 0xFFFFFFFF with Width = 1 gives 0x100000000 and is refused, where a
    // 32-bit sum would wrap to 0 and pass.
    uint64_t right = static_cast<uint64_t>(requested->X) + requested->Width;
    uint64_t bottom = static_cast<uint64_t>(requested->Y) + requested->Height;
    if (right > renderTarget->desc.Width || bottom > renderTarget->desc.Height) return D3DERR_INVALIDCALL;
    // Written as the negation of the valid case so that NaN is refused too, since every comparison
    // with NaN is false.
    if (!(requested->MinZ >= 0.0f && requested->MaxZ <= 1.0f && requested->MinZ <= requested->MaxZ))
        return D3DERR_INVALIDCALL;
    viewport = *requested;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = viewport;
    return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL9* value) {
    if (!value) return D3DERR_INVALIDCALL;
    material = *value;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = material;
    return D3D_OK;
}

// Storing a light does not switch it on; LightEnable does that separately and also accepts a light
// that was never set, which is all zeros after ResetStates.
HRESULT Device::SetLight(uint32_t index, const D3DLIGHT9* light) {
    if (index >= MAX_LIGHTS || !light) return D3DERR_INVALIDCALL;
    lights[index] = *light;
    return D3D_OK;
}

HRESULT Device::GetLight(uint32_t index, D3DLIGHT9* light) {
    if (index >= MAX_LIGHTS || !light) return D3DERR_INVALIDCALL;
    *light = lights[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(uint32_t index, int32_t enable) {
    if (index >= MAX_LIGHTS) return D3DERR_INVALIDCALL;
    // Any nonzero value counts as on, so a light enabled with 5 reads back as 1.
    lightEnabled[index] = enable != 0;
    return D3D_OK;
}

HRESULT Device::GetLightEnable(uint32_t index, int32_t* enable) {
    if (index >= MAX_LIGHTS || !enable) return D3DERR_INVALIDCALL;
    *enable = lightEnabled[index];
    return D3D_OK;
}

// Only the state's number is checked; the value is stored as given, so whoever reads renderStates
// has to cope with values outside the enumeration. The call is counted even when it is refused.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) {
    CountStateCall();
    if (state >= D3D_RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
    renderStates[state] = value;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, uint32_t* value) {
    if (state >= D3D_RENDER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = renderStates[state];
    return D3D_OK;
}

// Null empties the stage. The cast takes for granted that the pointer is a Texture of this
// implementation.
HRESULT Device::SetTexture(uint32_t stage, IDirect3DBaseTexture9* textureInterface) {
    CountStateCall();
    if (stage >= D3D_MAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
    Texture* texture = static_cast<Texture*>(textureInterface);
    // Bound before the old one is unbound, so that setting the same texture again does not drop
    // its binding in between.
    if (texture) texture->Bind();
    if (textures[stage]) textures[stage]->Unbind();
    textures[stage] = texture;
    return D3D_OK;
}

HRESULT Device::GetTexture(uint32_t stage, IDirect3DBaseTexture9** out) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || !out) return D3DERR_INVALIDCALL;
    if (textures[stage]) textures[stage]->AddRef();
    *out = textures[stage];
    return D3D_OK;
}

// As with render states, the indices are checked and the value is not.
HRESULT Device::SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    CountStateCall();
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURE_STAGE_STATE_COUNT) return D3DERR_INVALIDCALL;
    stageStates[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type, uint32_t* value) {
    if (stage >= D3D_MAX_TEXTURE_STAGES || type >= D3D_TEXTURE_STAGE_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = stageStates[stage][type];
    return D3D_OK;
}

// Samplers are numbered like the texture stages, one for each.
HRESULT Device::SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t value) {
    CountStateCall();
    if (sampler >= D3D_MAX_TEXTURE_STAGES || type >= D3D_SAMPLER_STATE_COUNT) return D3DERR_INVALIDCALL;
    samplerStates[sampler][type] = value;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type, uint32_t* value) {
    if (sampler >= D3D_MAX_TEXTURE_STAGES || type >= D3D_SAMPLER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = samplerStates[sampler][type];
    return D3D_OK;
}

// An empty rectangle, with left equal to right, is allowed, and the target's size is not
// considered.
HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect || rect->left > rect->right || rect->top > rect->bottom) return D3DERR_INVALIDCALL;
    scissor = *rect;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect) return D3DERR_INVALIDCALL;
    *rect = scissor;
    return D3D_OK;
}

// Kept apart from the vertex declaration: setting one does not clear or change the other.
HRESULT Device::SetFVF(uint32_t value) {
    fvf = value;
    return D3D_OK;
}

HRESULT Device::GetFVF(uint32_t* value) {
    if (!value) return D3DERR_INVALIDCALL;
    *value = fvf;
    return D3D_OK;
}

// ---------------------------------------------------------------- shaders (kept, never run)
HRESULT Device::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, IDirect3DVertexDeclaration9** out) {
    if (!elements || !out) return D3DERR_INVALIDCALL;
    for (int i = 0;; ++i) {
        // At most 64 elements may come before the end marker, which bounds the read of an array
        // that lacks one.
        if (i >= 65) return D3DERR_INVALIDCALL;
        if (elements[i].Stream == 0xFF) break;
    }
    *out = new (std::nothrow) InertObject<IDirect3DVertexDeclaration9>();
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

// Null is allowed and clears the slot; Replace takes the device's reference and drops the old one.
// The shader setters work the same way.
HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    Replace(vertexDeclaration, declaration);
    return D3D_OK;
}

HRESULT Device::GetVertexDeclaration(IDirect3DVertexDeclaration9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    if (vertexDeclaration) vertexDeclaration->AddRef();
    *out = vertexDeclaration;
    return D3D_OK;
}

// The byte code is checked for null only; it is neither read nor copied into the object.
HRESULT Device::CreateVertexShader(const uint32_t* function, IDirect3DVertexShader9** out) {
    if (!function || !out) return D3DERR_INVALIDCALL;
    *out = new (std::nothrow) InertObject<IDirect3DVertexShader9>();
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    Replace(vertexShader, shader);
    return D3D_OK;
}

HRESULT Device::GetVertexShader(IDirect3DVertexShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    if (vertexShader) vertexShader->AddRef();
    *out = vertexShader;
    return D3D_OK;
}

HRESULT Device::CreatePixelShader(const uint32_t* function, IDirect3DPixelShader9** out) {
    if (!function || !out) return D3DERR_INVALIDCALL;
    *out = new (std::nothrow) InertObject<IDirect3DPixelShader9>();
    return *out ? D3D_OK : E_OUTOFMEMORY;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    Replace(pixelShader, shader);
    return D3D_OK;
}

HRESULT Device::GetPixelShader(IDirect3DPixelShader9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    if (pixelShader) pixelShader->AddRef();
    *out = pixelShader;
    return D3D_OK;
}

namespace {

// Whether count registers from start fit. With 10 registers, start 8 takes a count of 2 but not 3.
// The sum is made in 64 bits, as start 0xFFFFFFFF plus 2 would otherwise wrap to 1 and pass.
bool ConstantRange(uint32_t registers, uint32_t start, uint32_t count) {
    return static_cast<uint64_t>(start) + count <= registers;
}

}  // namespace

// A register is four floats: start 2 with count 3 writes floats 8 to 19, 48 bytes. The range check
// comes first and also keeps start * 4 from overflowing.
HRESULT Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    if (!data || !ConstantRange(VERTEX_CONSTANTS, start, count)) return D3DERR_INVALIDCALL;
    std::memcpy(vertexConstants + start * 4, data, count * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::GetVertexShaderConstantF(uint32_t start, float* data, uint32_t count) {
    if (!data || !ConstantRange(VERTEX_CONSTANTS, start, count)) return D3DERR_INVALIDCALL;
    std::memcpy(data, vertexConstants + start * 4, count * 4 * sizeof(float));
    return D3D_OK;
}

// Same layout as the vertex constants, in an array of its own with its own limit.
HRESULT Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    if (!data || !ConstantRange(PIXEL_CONSTANTS, start, count)) return D3DERR_INVALIDCALL;
    std::memcpy(pixelConstants + start * 4, data, count * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::GetPixelShaderConstantF(uint32_t start, float* data, uint32_t count) {
    if (!data || !ConstantRange(PIXEL_CONSTANTS, start, count)) return D3DERR_INVALIDCALL;
    std::memcpy(data, pixelConstants + start * 4, count * 4 * sizeof(float));
    return D3D_OK;
}

}  // namespace zb::swr
