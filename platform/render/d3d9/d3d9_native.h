// The system's Direct3D 9 ("d3d9.dll", loaded on first use) seen through plain types, so that the
// wrapper, which speaks the library's device interface, never includes <d3d9.h> beside it.
//
// Objects travel as opaque handles (the real COM pointers); results are the system's HRESULTs, whose
// values the library's interface shares. Structures travel as bytes: the library's copies have the
// system's layouts, and both sides check the sizes below at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb::d3d9native {

using Result = int32_t;
using Handle = void*;

// Seven 4-byte fields take 28 bytes, 4 bytes of padding bring the 8-byte window handle to offset
// 32, and six more 4-byte fields after it end at 64. The offset constant below follows from the
// same sum.
constexpr size_t kPresentParametersBytes = 64;
constexpr size_t kCapsBytes = 304;
// Strings of 512, 512 and 32 bytes, an 8-byte version, four 4-byte ids, a 16-byte GUID and a
// 4-byte level make 1100, padded to 1104 for the 8-byte alignment.
constexpr size_t kAdapterIdentifierBytes = 1104;
constexpr size_t kDisplayModeBytes = 16;
// Eight 4-byte fields with no pointer among them, so the size does not depend on the build's word
// size.
constexpr size_t kSurfaceDescBytes = 32;
// A 4-byte pitch, 4 bytes of padding and an 8-byte pointer.
constexpr size_t kLockedRectBytes = 16;
constexpr size_t kRasterStatusBytes = 8;
constexpr size_t kRectBytes = 16;
constexpr size_t kPointBytes = 8;
// Four integers for the area and two floats for the depth range: 16 + 8.
constexpr size_t kViewportBytes = 24;
constexpr size_t kMatrixBytes = 64;
// Four colours of four floats each and one float for the power: 64 + 4.
constexpr size_t kMaterialBytes = 68;
// A 4-byte type, three colours (48), a position and a direction (24) and seven floats (28) add up
// to 104.
constexpr size_t kLightBytes = 104;
// Two 16-bit fields and four single bytes. Declarations are arrays of these, so a wrong size would
// shift each element after the first.
constexpr size_t kVertexElementBytes = 8;
// Where the present parameters hold the device window (an HWND).
constexpr size_t kPresentParametersWindowOffset = 32;

// Any object: the system's reference counts.
uint32_t AddRef(Handle object);
// Balances the reference that comes with a handle from a creating or fetching call here. The
// handle must not be null.
uint32_t Release(Handle object);

// ---------------------------------------------------------------- the adapter object
// Direct3DCreate9 of the system; null when d3d9.dll or its entry cannot be found, or it refuses.
Handle CreateDirect3D(uint32_t sdkVersion);
// Adapter numbers in the calls below run from 0 to one less than this count.
uint32_t AdapterCount(Handle d3d);
Result AdapterIdentifier(Handle d3d, uint32_t adapter, uint32_t flags, void* identifier);
uint32_t AdapterModeCount(Handle d3d, uint32_t adapter, uint32_t format);
// displayMode must have room for kDisplayModeBytes bytes.
Result EnumAdapterModes(Handle d3d, uint32_t adapter, uint32_t format, uint32_t mode, void* displayMode);
Result AdapterDisplayMode(Handle d3d, uint32_t adapter, void* displayMode);
Result CheckDeviceType(Handle d3d, uint32_t adapter, uint32_t type, uint32_t displayFormat, uint32_t backBufferFormat,
                       int32_t windowed);
Result CheckDeviceFormat(Handle d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat, uint32_t usage,
                         uint32_t resourceType, uint32_t checkFormat);
// qualityLevels may be null. Otherwise it is written even on failure, with 0 unless the system
// stored a number.
Result CheckDeviceMultiSampleType(Handle d3d, uint32_t adapter, uint32_t type, uint32_t format, int32_t windowed,
                                  uint32_t multiSample, uint32_t* qualityLevels);
Result CheckDepthStencilMatch(Handle d3d, uint32_t adapter, uint32_t type, uint32_t adapterFormat,
                              uint32_t renderTargetFormat, uint32_t depthStencilFormat);
Result AdapterCaps(Handle d3d, uint32_t adapter, uint32_t type, void* caps);
// parameters: present-parameter bytes whose window field already holds a system HWND (or null).
Result CreateDevice(Handle d3d, uint32_t adapter, uint32_t type, void* focusWindow, uint32_t flags, void* parameters,
                    Handle* device);

// ---------------------------------------------------------------- the device
Result TestCooperativeLevel(Handle device);
// An estimate in bytes that the system rounds, fit for choosing texture sizes but not for exact
// accounting.
uint32_t AvailableTextureMem(Handle device);
Result DeviceCaps(Handle device, void* caps);
Result DeviceDisplayMode(Handle device, uint32_t swapChain, void* displayMode);
// parameters follows the same rule as for CreateDevice: the window field must already hold a
// system HWND or null.
Result Reset(Handle device, void* parameters);
// source and destination point to kRectBytes bytes each, or are null for the whole area.
Result Present(Handle device, const void* source, const void* destination, void* window);
// On success the surface must be released, and it has to be gone before Reset, which fails while a
// back buffer is still referenced.
Result BackBuffer(Handle device, uint32_t swapChain, uint32_t index, Handle* surface);
Result RasterStatus(Handle device, uint32_t swapChain, void* status);
Result SetDialogBoxMode(Handle device, int32_t enable);
Result SwapChain(Handle device, uint32_t index, Handle* swapChain);
uint32_t NumberOfSwapChains(Handle device);

// On failure *texture is set to null, so a caller can test either the handle or the result. The
// same holds for the other calls that return a handle.
Result CreateTexture(Handle device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                     uint32_t pool, Handle* texture);
Result CreateRenderTarget(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                          uint32_t quality, int32_t lockable, Handle* surface);
Result CreateDepthStencilSurface(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                 uint32_t quality, int32_t discard, Handle* surface);
Result CreateOffscreenPlainSurface(Handle device, uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                   Handle* surface);
// destinationPoint is kPointBytes bytes, or null for the top left corner.
Result UpdateSurface(Handle device, Handle source, const void* sourceRect, Handle destination,
                     const void* destinationPoint);
Result GetRenderTargetData(Handle device, Handle renderTarget, Handle destination);
Result StretchRect(Handle device, Handle source, const void* sourceRect, Handle destination,
                   const void* destinationRect, uint32_t filter);
Result ColorFill(Handle device, Handle surface, const void* rect, uint32_t color);
Result SetRenderTarget(Handle device, uint32_t index, Handle surface);
// Adds a reference on success, so code that saves the target and later restores it must release
// the saved handle once it is done.
Result GetRenderTarget(Handle device, uint32_t index, Handle* surface);
Result SetDepthStencilSurface(Handle device, Handle surface);
Result GetDepthStencilSurface(Handle device, Handle* surface);

Result BeginScene(Handle device);
Result EndScene(Handle device);
// rects is an array of count rectangles. The stencil value is used only if flags asks for a
// stencil clear, and likewise for color and z.
Result Clear(Handle device, uint32_t count, const void* rects, uint32_t flags, uint32_t color, float z,
             uint32_t stencil);
Result SetTransform(Handle device, uint32_t state, const void* matrix);
Result GetTransform(Handle device, uint32_t state, void* matrix);
Result SetViewport(Handle device, const void* viewport);
Result GetViewport(Handle device, void* viewport);
Result SetMaterial(Handle device, const void* material);
Result GetMaterial(Handle device, void* material);
Result SetLight(Handle device, uint32_t index, const void* light);
Result GetLight(Handle device, uint32_t index, void* light);
Result LightEnable(Handle device, uint32_t index, int32_t enable);
// enable may be null; a failed query stores 0.
Result GetLightEnable(Handle device, uint32_t index, int32_t* enable);
Result SetRenderState(Handle device, uint32_t state, uint32_t value);
// value may be null, here and in the other state getters, if only the result is wanted.
Result GetRenderState(Handle device, uint32_t state, uint32_t* value);
// texture: a texture handle, or null.
Result SetTexture(Handle device, uint32_t stage, Handle texture);
Result SetTextureStageState(Handle device, uint32_t stage, uint32_t type, uint32_t value);
Result GetTextureStageState(Handle device, uint32_t stage, uint32_t type, uint32_t* value);
Result SetSamplerState(Handle device, uint32_t sampler, uint32_t type, uint32_t value);
Result GetSamplerState(Handle device, uint32_t sampler, uint32_t type, uint32_t* value);
Result SetScissorRect(Handle device, const void* rect);
Result GetScissorRect(Handle device, void* rect);
Result SetFVF(Handle device, uint32_t fvf);
Result GetFVF(Handle device, uint32_t* fvf);
// count is the number of primitives, and stride is the distance in bytes from one vertex to the
// next.
Result DrawPrimitiveUP(Handle device, uint32_t type, uint32_t count, const void* vertices, uint32_t stride);
Result DrawIndexedPrimitiveUP(Handle device, uint32_t type, uint32_t minIndex, uint32_t vertexCount,
                              uint32_t primitiveCount, const void* indices, uint32_t indexFormat, const void* vertices,
                              uint32_t stride);
// elements is read up to its end marker, so an array without one would be read past its end.
Result CreateVertexDeclaration(Handle device, const void* elements, Handle* declaration);
Result SetVertexDeclaration(Handle device, Handle declaration);
// The fixed-function pipeline back (shaders are never made through this back end).
Result ClearShaders(Handle device);
Result SetVertexShaderConstantF(Handle device, uint32_t start, const float* data, uint32_t count);
// data must have room for count times four floats; the function cannot check this.
Result GetVertexShaderConstantF(Handle device, uint32_t start, float* data, uint32_t count);
Result SetPixelShaderConstantF(Handle device, uint32_t start, const float* data, uint32_t count);
Result GetPixelShaderConstantF(Handle device, uint32_t start, float* data, uint32_t count);

// ---------------------------------------------------------------- surfaces, textures, swap chains
Result SurfaceDesc(Handle surface, void* desc);
// locked receives kLockedRectBytes bytes. Each successful lock needs one UnlockSurface before the
// surface is used for drawing or copying.
Result LockSurface(Handle surface, void* locked, const void* rect, uint32_t flags);
Result UnlockSurface(Handle surface);

uint32_t TextureLevelCount(Handle texture);
// level runs from 0, the largest, to one less than TextureLevelCount, and each level halves the
// width and height down to a least size of 1.
Result TextureLevelDesc(Handle texture, uint32_t level, void* desc);
Result TextureSurfaceLevel(Handle texture, uint32_t level, Handle* surface);
Result LockTexture(Handle texture, uint32_t level, void* locked, const void* rect, uint32_t flags);
Result UnlockTexture(Handle texture, uint32_t level);

// window may be null to present to the swap chain's own window.
Result SwapChainPresent(Handle swapChain, const void* source, const void* destination, void* window, uint32_t flags);
Result SwapChainBackBuffer(Handle swapChain, uint32_t index, Handle* surface);
Result SwapChainRasterStatus(Handle swapChain, void* status);
Result SwapChainDisplayMode(Handle swapChain, void* displayMode);
// parameters must have room for kPresentParametersBytes bytes, all of which belong to the caller.
Result SwapChainPresentParameters(Handle swapChain, void* parameters);

}  // namespace zb::d3d9native
