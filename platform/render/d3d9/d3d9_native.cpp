// The system's Direct3D 9 behind plain types: each function casts the handles back to the real
// interfaces and makes the one call. d3d9.dll is loaded on the first Direct3DCreate9, never freed.
#include <d3d9.h>
#include <windows.h>

#include "platform/render/d3d9/d3d9_native.h"

namespace zb::d3d9native {

// Forwards plain-typed calls to the system's COM interfaces and passes the system's result codes
// back unchanged. Control enters through CreateDirect3D, whose handle is used to make a device,
// and the device's handle in turn makes or fetches surfaces, textures, swap chains and
// declarations. Calls that return an object go through Made, so a failed call leaves a null
// handle. Calls that return a number read it into a local first, which lets the caller pass null
// for the output. The object handle being called on is used without a check and must be live and
// of the right kind.
static_assert(sizeof(D3DPRESENT_PARAMETERS) == kPresentParametersBytes);
// The wrapper has to place a system window handle inside bytes it otherwise treats as opaque, so
// the position of this field is checked as well as the total size.
static_assert(offsetof(D3DPRESENT_PARAMETERS, hDeviceWindow) == kPresentParametersWindowOffset);
// A size check catches a changed or differently packed structure but not two swapped fields of
// equal size, so the field order of the library's copy still has to be kept by hand.
static_assert(sizeof(D3DCAPS9) == kCapsBytes);
static_assert(sizeof(D3DADAPTER_IDENTIFIER9) == kAdapterIdentifierBytes);
static_assert(sizeof(D3DDISPLAYMODE) == kDisplayModeBytes);
static_assert(sizeof(D3DSURFACE_DESC) == kSurfaceDescBytes);
// Holds a pointer, so this size is right only for a 64-bit build; a 32-bit build stops here rather
// than reading the wrong bytes.
static_assert(sizeof(D3DLOCKED_RECT) == kLockedRectBytes);
static_assert(sizeof(D3DRASTER_STATUS) == kRasterStatusBytes);
// One constant serves both rectangle types, because each is four 32-bit integers.
static_assert(sizeof(RECT) == kRectBytes && sizeof(D3DRECT) == kRectBytes);
static_assert(sizeof(POINT) == kPointBytes);
static_assert(sizeof(D3DVIEWPORT9) == kViewportBytes);
static_assert(sizeof(D3DMATRIX) == kMatrixBytes);
static_assert(sizeof(D3DMATERIAL9) == kMaterialBytes);
static_assert(sizeof(D3DLIGHT9) == kLightBytes);
static_assert(sizeof(D3DVERTEXELEMENT9) == kVertexElementBytes);

namespace {

// These casts are correct only when the handle was made from exactly that interface pointer, since
// void* keeps no type to check. A null handle stays null.
IDirect3D9* D3D(Handle handle) { return static_cast<IDirect3D9*>(handle); }
IDirect3DDevice9* Dev(Handle handle) { return static_cast<IDirect3DDevice9*>(handle); }
IDirect3DSurface9* Surf(Handle handle) { return static_cast<IDirect3DSurface9*>(handle); }
// Texture handles come from CreateTexture and so are plain two-dimensional textures; a cube or
// volume texture must not be passed through here.
IDirect3DTexture9* Tex(Handle handle) { return static_cast<IDirect3DTexture9*>(handle); }
IDirect3DSwapChain9* Chain(Handle handle) { return static_cast<IDirect3DSwapChain9*>(handle); }
// Enum values are carried over by number with no range check, so an unknown value reaches the
// system, which decides whether to refuse it.
D3DFORMAT Format(uint32_t format) { return static_cast<D3DFORMAT>(format); }
D3DDEVTYPE DevType(uint32_t type) { return static_cast<D3DDEVTYPE>(type); }
// Null stays null, which Direct3D reads as the whole surface in most calls that take a rectangle.
const RECT* Rect(const void* rect) { return static_cast<const RECT*>(rect); }

// Stores a new object's pointer as a handle; null on failure. The object is taken by reference, so that it
// is read after the call that made it, whatever the order the arguments are worked out in.
template <class Object>
Result Made(HRESULT result, Object* const& object, Handle* handle) {
    *handle = SUCCEEDED(result) ? object : nullptr;
    // SUCCEEDED tests for a value that is not negative, so S_FALSE (1) keeps the object just as
    // S_OK (0) does. The code itself is returned untouched, so callers can still tell the two
    // apart. The handle pointer is written on both paths and must not be null.
    return result;
}

}  // namespace

// COM interfaces derive from IUnknown by single inheritance, so the stored pointer can be used as
// an IUnknown whatever kind of object it is.
uint32_t AddRef(Handle object) { return static_cast<IUnknown*>(object)->AddRef(); }
// Returns the count that is left. Once it reaches 0 the object is gone and the handle must not be
// used again.
uint32_t Release(Handle object) { return static_cast<IUnknown*>(object)->Release(); }

// ---------------------------------------------------------------- the adapter object
Handle CreateDirect3D(uint32_t sdkVersion) {
    using CreateFunction = IDirect3D9*(WINAPI*)(UINT);
    // A local static is initialised once, even when several threads arrive together. A failed load
    // is remembered too: the null stays for the life of the process and later calls return null
    // without trying again.
    static HMODULE module = LoadLibraryA("d3d9.dll");
    if (!module) return nullptr;
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // pointer types. The alias must keep WINAPI, or the call would use the wrong calling
    // convention on 32-bit x86.
    auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(module, "Direct3DCreate9")));
    // The object arrives with one reference, which belongs to the caller and is given up through
    // Release.
    return create ? create(sdkVersion) : nullptr;
}
uint32_t AdapterCount(Handle d3d) { return D3D(d3d)->GetAdapterCount(); }
Result AdapterIdentifier(Handle d3d, uint32_t adapter, uint32_t flags, void* identifier) {
    // Writes a whole identifier structure, so the buffer must have kAdapterIdentifierBytes bytes.
    return D3D(d3d)->GetAdapterIdentifier(adapter, flags, static_cast<D3DADAPTER_IDENTIFIER9*>(identifier));
}
uint32_t AdapterModeCount(Handle d3d, uint32_t adapter, uint32_t format) {
    return D3D(d3d)->GetAdapterModeCount(adapter, Format(format));
}
Result EnumAdapterModes(Handle d3d, uint32_t adapter, uint32_t format, uint32_t mode, void* displayMode) {
    // The format has to be the one used for AdapterModeCount, because the mode number counts only
    // modes of that format.
    return D3D(d3d)->EnumAdapterModes(adapter, Format(format), mode, static_cast<D3DDISPLAYMODE*>(displayMode));
}
Result AdapterDisplayMode(Handle d3d, uint32_t adapter, void* displayMode) {
    return D3D(d3d)->GetAdapterDisplayMode(adapter, static_cast<D3DDISPLAYMODE*>(displayMode));
}
Result CheckDeviceType(Handle d3d, uint32_t adapter, uint32_t type, uint32_t displayFormat, uint32_t backBufferFormat,
                       int32_t windowed) {
    // The windowed flag needs no conversion: BOOL is a 32-bit int on Windows.
    return D3D(d3d)->CheckDeviceType(adapter, DevType(type), Format(displayFormat), Format(backBufferFormat), windowed);
}
Result CheckDeviceFormat(Handle d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                         uint32_t resourceType, uint32_t checkFormat) {
    return D3D(d3d)->CheckDeviceFormat(adapter, DevType(type), Format(adapterFormat), usage,
                                       static_cast<D3DRESOURCETYPE>(resourceType), Format(checkFormat));
}
Result CheckDeviceMultiSampleType(Handle d3d, uint32_t adapter, uint32_t type, uint32_t format, int32_t windowed,
                                  uint32_t multiSample, uint32_t* qualityLevels) {
    // DWORD is an unsigned long, a different type from uint32_t even at the same width, so the
    // caller's pointer cannot be passed straight on. The 0 is what the caller sees if the system
    // writes nothing.
    DWORD levels = 0;
    HRESULT result = D3D(d3d)->CheckDeviceMultiSampleType(adapter, DevType(type), Format(format), windowed,
                                                          static_cast<D3DMULTISAMPLE_TYPE>(multiSample), &levels);
    // Written whether or not the check succeeded, so the result code has to be looked at before
    // the number is trusted.
    if (qualityLevels) *qualityLevels = levels;
    return result;
}
Result CheckDepthStencilMatch(Handle d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat,
                              uint32_t renderTargetFormat, uint32_t depthStencilFormat) {
    return D3D(d3d)->CheckDepthStencilMatch(adapter, DevType(type), Format(adapterFormat), Format(renderTargetFormat),
                                            Format(depthStencilFormat));
}
Result AdapterCaps(Handle d3d, uint32_t adapter, uint32_t type, void* caps) {
    return D3D(d3d)->GetDeviceCaps(adapter, DevType(type), static_cast<D3DCAPS9*>(caps));
}
Result CreateDevice(Handle d3d, uint32_t adapter, uint32_t type, void* focusWindow, uint32_t flags, void* parameters,
                    Handle* device) {
    // The local has the exact pointer type the system call writes to; a Handle* is not an
    // IDirect3DDevice9**.
    IDirect3DDevice9* made = nullptr;
    HRESULT result = D3D(d3d)->CreateDevice(adapter, DevType(type), static_cast<HWND>(focusWindow), flags,
                                            static_cast<D3DPRESENT_PARAMETERS*>(parameters), &made);
    // The result is worked out in a statement of its own, so the pointer is plainly set before
    // Made reads it.
    return Made(result, made, device);
}

// ---------------------------------------------------------------- the device
Result TestCooperativeLevel(Handle device) { return Dev(device)->TestCooperativeLevel(); }
uint32_t AvailableTextureMem(Handle device) { return Dev(device)->GetAvailableTextureMem(); }
Result DeviceCaps(Handle device, void* caps) { return Dev(device)->GetDeviceCaps(static_cast<D3DCAPS9*>(caps)); }
Result DeviceDisplayMode(Handle device, uint32_t swapChain, void* displayMode) {
    return Dev(device)->GetDisplayMode(swapChain, static_cast<D3DDISPLAYMODE*>(displayMode));
}
Result Reset(Handle device, void* parameters) {
    // The device handle stays the same across a reset. The parameters are written back by the
    // system, so the caller's bytes may differ afterwards.
    return Dev(device)->Reset(static_cast<D3DPRESENT_PARAMETERS*>(parameters));
}
Result Present(Handle device, const void* source, const void* destination, void* window) {
    // The last argument is the dirty region, which is left out so that no part of the picture is
    // excluded. A null window means the one named in the present parameters.
    return Dev(device)->Present(Rect(source), Rect(destination), static_cast<HWND>(window), nullptr);
}
// The system adds a reference to the surface it returns, so each successful call must be matched
// by a Release, even when it returns the same buffer again.
Result BackBuffer(Handle device, uint32_t swapChain, uint32_t index, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // The call and the variable it fills are arguments of one expression. This works because Made
    // takes the variable by reference and reads it in its body, after both arguments have been
    // evaluated.
    return Made(Dev(device)->GetBackBuffer(swapChain, index, D3DBACKBUFFER_TYPE_MONO, &made), made, surface);
}
Result RasterStatus(Handle device, uint32_t swapChain, void* status) {
    return Dev(device)->GetRasterStatus(swapChain, static_cast<D3DRASTER_STATUS*>(status));
}
Result SetDialogBoxMode(Handle device, int32_t enable) { return Dev(device)->SetDialogBoxMode(enable); }
Result SwapChain(Handle device, uint32_t index, Handle* swapChain) {
    IDirect3DSwapChain9* made = nullptr;
    // Fetches an existing swap chain rather than making one, but the reference it adds is still
    // the caller's to release.
    return Made(Dev(device)->GetSwapChain(index, &made), made, swapChain);
}
uint32_t NumberOfSwapChains(Handle device) { return Dev(device)->GetNumberOfSwapChains(); }

Result CreateTexture(Handle device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                     uint32_t pool, Handle* texture) {
    IDirect3DTexture9* made = nullptr;
    // Zero levels asks for the full chain: a 256 by 64 texture then gets 9 levels, since the
    // larger side halves from 256 down to 1. The final null means the texture is not shared with
    // another process.
    HRESULT result = Dev(device)->CreateTexture(width, height, levels, usage, Format(format),
                                                static_cast<D3DPOOL>(pool), &made, nullptr);
    return Made(result, made, texture);
}
Result CreateRenderTarget(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                          uint32_t quality, int32_t lockable, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // A target that is not created lockable cannot be locked later, so its pixels have to be read
    // through GetRenderTargetData.
    HRESULT result =
        Dev(device)->CreateRenderTarget(width, height, Format(format), static_cast<D3DMULTISAMPLE_TYPE>(multiSample),
                                        quality, lockable, &made, nullptr);
    return Made(result, made, surface);
}
Result CreateDepthStencilSurface(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                 uint32_t quality, int32_t discard, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // With discard set, the depth contents may be lost when another depth surface is set, so it
    // suits only a buffer that is cleared before reuse.
    HRESULT result = Dev(device)->CreateDepthStencilSurface(
        width, height, Format(format), static_cast<D3DMULTISAMPLE_TYPE>(multiSample), quality, discard, &made, nullptr);
    return Made(result, made, surface);
}
Result CreateOffscreenPlainSurface(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                   Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // Takes a pool, unlike the two surface calls above, because a plain surface can live in system
    // memory and serve as the far end of a copy.
    HRESULT result = Dev(device)->CreateOffscreenPlainSurface(width, height, Format(format), static_cast<D3DPOOL>(pool),
                                                              &made, nullptr);
    return Made(result, made, surface);
}
Result UpdateSurface(Handle device, Handle source, const void* sourceRect, Handle destination,
                     const void* destinationPoint) {
    // The copy does not scale: the source rectangle sets the size and the point only the top left
    // corner. A null point means 0,0.
    return Dev(device)->UpdateSurface(Surf(source), Rect(sourceRect), Surf(destination),
                                      static_cast<const POINT*>(destinationPoint));
}
Result GetRenderTargetData(Handle device, Handle renderTarget, Handle destination) {
    // Direct3D wants a system-memory destination of the same size and format as the target, and
    // otherwise the call fails.
    return Dev(device)->GetRenderTargetData(Surf(renderTarget), Surf(destination));
}
Result StretchRect(Handle device, Handle source, const void* sourceRect, Handle destination,
                   const void* destinationRect, uint32_t filter) {
    // The two rectangles may differ in size, and the filter then decides how pixels are scaled.
    return Dev(device)->StretchRect(Surf(source), Rect(sourceRect), Surf(destination), Rect(destinationRect),
                                    static_cast<D3DTEXTUREFILTERTYPE>(filter));
}
Result ColorFill(Handle device, Handle surface, const void* rect, uint32_t color) {
    return Dev(device)->ColorFill(Surf(surface), Rect(rect), color);
}
Result SetRenderTarget(Handle device, uint32_t index, Handle surface) {
    // Setting target 0 also resets the viewport to the full new target, so a smaller viewport has
    // to be set after this call and not before it.
    return Dev(device)->SetRenderTarget(index, Surf(surface));
}
Result GetRenderTarget(Handle device, uint32_t index, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    return Made(Dev(device)->GetRenderTarget(index, &made), made, surface);
}
Result SetDepthStencilSurface(Handle device, Handle surface) {
    // A null handle detaches the depth buffer.
    return Dev(device)->SetDepthStencilSurface(Surf(surface));
}
Result GetDepthStencilSurface(Handle device, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // With no depth buffer attached the system reports failure, and the caller gets a null handle
    // along with that code.
    return Made(Dev(device)->GetDepthStencilSurface(&made), made, surface);
}

Result BeginScene(Handle device) { return Dev(device)->BeginScene(); }
Result EndScene(Handle device) { return Dev(device)->EndScene(); }
Result Clear(Handle device, uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
             uint32_t stencil) {
    // A count of 0 with null rectangles clears the whole viewport; the two must agree.
    return Dev(device)->Clear(count, static_cast<const D3DRECT*>(rects), flags, color, z, stencil);
}
Result SetTransform(Handle device, uint32_t state, const void* matrix) {
    // The matrix is copied by the device, so the caller's memory is free for reuse after the call.
    return Dev(device)->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), static_cast<const D3DMATRIX*>(matrix));
}
Result GetTransform(Handle device, uint32_t state, void* matrix) {
    return Dev(device)->GetTransform(static_cast<D3DTRANSFORMSTATETYPE>(state), static_cast<D3DMATRIX*>(matrix));
}
Result SetViewport(Handle device, const void* viewport) {
    return Dev(device)->SetViewport(static_cast<const D3DVIEWPORT9*>(viewport));
}
Result GetViewport(Handle device, void* viewport) {
    return Dev(device)->GetViewport(static_cast<D3DVIEWPORT9*>(viewport));
}
Result SetMaterial(Handle device, const void* material) {
    return Dev(device)->SetMaterial(static_cast<const D3DMATERIAL9*>(material));
}
Result GetMaterial(Handle device, void* material) {
    return Dev(device)->GetMaterial(static_cast<D3DMATERIAL9*>(material));
}
Result SetLight(Handle device, uint32_t index, const void* light) {
    return Dev(device)->SetLight(index, static_cast<const D3DLIGHT9*>(light));
}
Result GetLight(Handle device, uint32_t index, void* light) {
    return Dev(device)->GetLight(index, static_cast<D3DLIGHT9*>(light));
}
Result LightEnable(Handle device, uint32_t index, int32_t enable) { return Dev(device)->LightEnable(index, enable); }
Result GetLightEnable(Handle device, uint32_t index, int32_t* enable) {
    // FALSE is what the caller reads when the system refuses the index and writes nothing.
    BOOL value = FALSE;
    HRESULT result = Dev(device)->GetLightEnable(index, &value);
    if (enable) *enable = value;
    return result;
}
Result SetRenderState(Handle device, uint32_t state, uint32_t value) {
    return Dev(device)->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
}
Result GetRenderState(Handle device, uint32_t state, uint32_t* value) {
    // The same DWORD step as for the quality levels. A device created as pure does not answer
    // state queries, and the caller then reads 0 with a failed result.
    DWORD stored = 0;
    HRESULT result = Dev(device)->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &stored);
    if (value) *value = stored;
    return result;
}
Result SetTexture(Handle device, uint32_t stage, Handle texture) {
    // A null handle passes through as null and empties the stage.
    return Dev(device)->SetTexture(stage, Tex(texture));
}
Result SetTextureStageState(Handle device, uint32_t stage, uint32_t type, uint32_t value) {
    return Dev(device)->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
}
Result GetTextureStageState(Handle device, uint32_t stage, uint32_t type, uint32_t* value) {
    DWORD stored = 0;
    // The stage and the state type together pick the value; neither is checked before the call.
    HRESULT result = Dev(device)->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &stored);
    if (value) *value = stored;
    return result;
}
Result SetSamplerState(Handle device, uint32_t sampler, uint32_t type, uint32_t value) {
    return Dev(device)->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
}
Result GetSamplerState(Handle device, uint32_t sampler, uint32_t type, uint32_t* value) {
    DWORD stored = 0;
    // Sampler states are kept apart from texture stage states, so a filter or address mode is read
    // here and not through GetTextureStageState.
    HRESULT result = Dev(device)->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), &stored);
    if (value) *value = stored;
    return result;
}
Result SetScissorRect(Handle device, const void* rect) { return Dev(device)->SetScissorRect(Rect(rect)); }
Result GetScissorRect(Handle device, void* rect) { return Dev(device)->GetScissorRect(static_cast<RECT*>(rect)); }
Result SetFVF(Handle device, uint32_t fvf) { return Dev(device)->SetFVF(fvf); }
Result GetFVF(Handle device, uint32_t* fvf) {
    DWORD stored = 0;
    HRESULT result = Dev(device)->GetFVF(&stored);
    // A failed query reads as 0, which is also the code when no FVF is set, so only the result
    // tells them apart.
    if (fvf) *fvf = stored;
    return result;
}
Result DrawPrimitiveUP(Handle device, uint32_t type, uint32_t count, const void* vertices, uint32_t stride) {
    // The system takes what it needs from the vertex memory before returning, so the caller may
    // reuse it at once. Any vertex stream that was bound to stream 0 is unset afterwards.
    return Dev(device)->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(type), count, vertices, stride);
}
Result DrawIndexedPrimitiveUP(Handle device, uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t primitiveCount, const void* indices, uint32_t indexFormat, const void* vertices,
                              uint32_t stride) {
    // The index format must match the width of the index data, 16 or 32 bits, because the indices
    // arrive as untyped memory.
    return Dev(device)->DrawIndexedPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(type), minIndex, vertexCount,
                                               primitiveCount, indices, Format(indexFormat), vertices, stride);
}
Result CreateVertexDeclaration(Handle device, const void* elements, Handle* declaration) {
    IDirect3DVertexDeclaration9* made = nullptr;
    HRESULT result = Dev(device)->CreateVertexDeclaration(static_cast<const D3DVERTEXELEMENT9*>(elements), &made);
    return Made(result, made, declaration);
}
Result SetVertexDeclaration(Handle device, Handle declaration) {
    return Dev(device)->SetVertexDeclaration(static_cast<IDirect3DVertexDeclaration9*>(declaration));
}
Result ClearShaders(Handle device) {
    // A null shader puts that stage back on the fixed-function path.
    HRESULT result = Dev(device)->SetVertexShader(nullptr);
    // Made before the first result is looked at, so the pixel stage is cleared even when clearing
    // the vertex stage fails.
    HRESULT pixel = Dev(device)->SetPixelShader(nullptr);
    // The vertex error wins when both fail. If only the pixel call fails its code is returned, and
    // if both succeed the pixel call's success code is.
    return FAILED(result) ? result : pixel;
}
Result SetVertexShaderConstantF(Handle device, uint32_t start, const float* data, uint32_t count) {
    // The data must hold four floats for each register: start 8 and count 3 fills registers 8 to
    // 10 from 12 floats.
    return Dev(device)->SetVertexShaderConstantF(start, data, count);
}
Result GetVertexShaderConstantF(Handle device, uint32_t start, float* data, uint32_t count) {
    return Dev(device)->GetVertexShaderConstantF(start, data, count);
}
Result SetPixelShaderConstantF(Handle device, uint32_t start, const float* data, uint32_t count) {
    return Dev(device)->SetPixelShaderConstantF(start, data, count);
}
Result GetPixelShaderConstantF(Handle device, uint32_t start, float* data, uint32_t count) {
    return Dev(device)->GetPixelShaderConstantF(start, data, count);
}

// ---------------------------------------------------------------- surfaces, textures, swap chains
Result SurfaceDesc(Handle surface, void* desc) { return Surf(surface)->GetDesc(static_cast<D3DSURFACE_DESC*>(desc)); }
Result LockSurface(Handle surface, void* locked, const void* rect, uint32_t flags) {
    // Fills in a pitch and a pointer. Rows are a pitch apart, which may be more than the pixels
    // need: with a pitch of 512, row 3 starts at byte 1536 even if a row holds only 400 bytes of
    // pixels. With a rectangle, the pointer is already at its top left corner.
    return Surf(surface)->LockRect(static_cast<D3DLOCKED_RECT*>(locked), Rect(rect), flags);
}
// The pointer from the lock is dead after this call.
Result UnlockSurface(Handle surface) { return Surf(surface)->UnlockRect(); }

uint32_t TextureLevelCount(Handle texture) { return Tex(texture)->GetLevelCount(); }
Result TextureLevelDesc(Handle texture, uint32_t level, void* desc) {
    return Tex(texture)->GetLevelDesc(level, static_cast<D3DSURFACE_DESC*>(desc));
}
Result TextureSurfaceLevel(Handle texture, uint32_t level, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    // The surface is a view of the texture's own level, so drawing into it changes the texture. It
    // carries a reference the caller has to release.
    return Made(Tex(texture)->GetSurfaceLevel(level, &made), made, surface);
}
Result LockTexture(Handle texture, uint32_t level, void* locked, const void* rect, uint32_t flags) {
    // Locks one level only, and UnlockTexture must be given the same level.
    return Tex(texture)->LockRect(level, static_cast<D3DLOCKED_RECT*>(locked), Rect(rect), flags);
}
Result UnlockTexture(Handle texture, uint32_t level) { return Tex(texture)->UnlockRect(level); }

Result SwapChainPresent(Handle swapChain, const void* source, const void* destination, void* window, uint32_t flags) {
    // Unlike the device's Present this one takes flags, for example to return at once instead of
    // waiting when the system is busy.
    return Chain(swapChain)->Present(Rect(source), Rect(destination), static_cast<HWND>(window), nullptr, flags);
}
Result SwapChainBackBuffer(Handle swapChain, uint32_t index, Handle* surface) {
    IDirect3DSurface9* made = nullptr;
    return Made(Chain(swapChain)->GetBackBuffer(index, D3DBACKBUFFER_TYPE_MONO, &made), made, surface);
}
Result SwapChainRasterStatus(Handle swapChain, void* status) {
    return Chain(swapChain)->GetRasterStatus(static_cast<D3DRASTER_STATUS*>(status));
}
Result SwapChainDisplayMode(Handle swapChain, void* displayMode) {
    return Chain(swapChain)->GetDisplayMode(static_cast<D3DDISPLAYMODE*>(displayMode));
}
Result SwapChainPresentParameters(Handle swapChain, void* parameters) {
    // The window field comes back holding a system HWND, which matters to a caller whose own
    // interface uses another window type.
    return Chain(swapChain)->GetPresentParameters(static_cast<D3DPRESENT_PARAMETERS*>(parameters));
}

}  // namespace zb::d3d9native
