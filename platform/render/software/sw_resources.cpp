// Resources of the software device: surfaces and textures (pixel stores,
// locking, reference counts, the decoded ARGB view that sampling reads), their
// creation with Direct3D 9's argument rules, and the plain copies between them
// (UpdateSurface, GetRenderTargetData, ColorFill).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/render/software/sw_device.h"
#include "platform/render/software/sw_spans.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

// Holds each image in its own format in zeroed, 64-byte aligned memory and decodes it to 32-bit
// pixels only when a view is asked for. A texture builds one surface per mip level, and those
// surfaces pass their reference and bind counts on to it, so the chain lives and dies as one
// object. Objects with their own counts are deleted once both the external and the bind count are
// zero. LockRect hands out a pointer and remembers the area; UnlockRect turns that area into a
// stale region, which the next ArgbView call decodes again. The device methods check pool, format,
// lock state and rectangle before they create or touch pixels.
uint8_t* AllocatePixels(size_t bytes) {
    // Rounds up to a multiple of 64, since aligned_alloc expects a size that is a multiple of the
    // alignment: 100 bytes become 163 & ~63 = 128.
    size_t rounded = (bytes + 63) & ~size_t(63);
#if defined(_WIN32)
    void* memory = _aligned_malloc(rounded, 64);  // the Windows C library has no aligned_alloc
#else
    void* memory = std::aligned_alloc(64, rounded);
#endif
    // Clears the rounded size, so the padding is zero too and a new surface never shows leftover
    // heap contents.
    if (memory) std::memset(memory, 0, rounded);
    return static_cast<uint8_t*>(memory);
}

// Counts the levels down to 1x1 by halving the larger side: 256x64 gives 9 levels, and 5x3 gives 3
// (5, 2, 1). The smaller side doesn't matter, because Texture::Create holds it at 1 once it runs
// out.
uint32_t FullMipChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

// Memory from _aligned_malloc must go back through _aligned_free, while aligned_alloc pairs with
// plain free, so the branches here have to match those in AllocatePixels.
void FreePixels(uint8_t* pixels) {
#if defined(_WIN32)
    _aligned_free(pixels);
#else
    std::free(pixels);
#endif
}

}  // namespace

// Resolves an optional rectangle against the surface; null means the whole of it. Right and bottom
// are exclusive, so {0, 0, 64, 64} fits a 64x64 surface, while an empty or inverted rectangle such
// as {10, 10, 10, 20} is refused. On failure out is left unwritten.
bool RectInsideSurface(const Surface* surface, const RECT* rect, RECT* out) {
    RECT whole = {0, 0, static_cast<int32_t>(surface->desc.Width), static_cast<int32_t>(surface->desc.Height)};
    if (!rect) {
        *out = whole;
        return true;
    }
    if (rect->left < 0 || rect->top < 0 || rect->right > whole.right || rect->bottom > whole.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
        return false;
    *out = *rect;
    return true;
}

// ---------------------------------------------------------------- Surface
Surface* Surface::Create(Device* device, Owner owner, Texture* container, uint32_t level, uint32_t width,
                         uint32_t height, D3DFORMAT format, uint32_t usage, D3DPOOL pool, bool lockable) {
    // Null is the only failure signal here, whether the format is unknown, the layout is refused
    // or memory runs out; the callers choose the HRESULT.
    const FormatInfo* info = FindFormat(format);
    if (!info) return nullptr;
    int32_t pitch = 0;
    size_t bytes = 0;
    if (!SurfaceLayout(info, width, height, &pitch, &bytes)) return nullptr;
    uint8_t* bits = AllocatePixels(bytes);
    if (!bits) return nullptr;
    Surface* surface = new (std::nothrow) Surface();
    if (!surface) {
        std::free(bits);
        return nullptr;
    }
    CountObjectCreated();
    surface->device = device;
    surface->owner = owner;
    surface->container = container;
    surface->level = level;
    // The values are positional and follow the field order of D3DSURFACE_DESC: format, type,
    // usage, pool, multisample type and quality, width, height.
    surface->desc = {format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    surface->format = info;
    surface->bits = bits;
    surface->pitch = pitch;
    surface->byteSize = bytes;
    surface->lockable = lockable;
    return surface;
}

// The two buffers come from different allocators: bits from the aligned one, view from malloc in
// ArgbView. A view that was never built is null, which free accepts.
Surface::~Surface() {
    FreePixels(bits);
    std::free(view);
    CountObjectDestroyed();
}

// Deletes without looking at any count. The texture destructor uses it for its levels, whose own
// counts stay unused because their references go to the texture.
void Surface::DestroyOwned() { delete this; }

// Only a self-owned surface counts for itself. A texture level raises the texture's count and a
// device-owned surface the device's, so holding either keeps the whole owner alive.
uint32_t Surface::AddRef() {
    if (owner == OWNER_TEXTURE) return container->AddRef();
    if (owner == OWNER_DEVICE) return device->AddRef();
    // The count can climb from zero again while a binding keeps the surface alive. The device is
    // then told of the resource anew, which balances the ResourceReleased call made when the count
    // fell to zero.
    if (counts.externalRefs++ == 0) device->ResourceCreated(desc.Pool);
    return counts.externalRefs;
}

uint32_t Surface::Release() {
    if (owner == OWNER_TEXTURE) return container->Release();
    if (owner == OWNER_DEVICE) return device->Release();
    if (counts.externalRefs == 0) return 0;
    uint32_t left = --counts.externalRefs;
    if (left == 0) {
        // Device and pool are copied first because the delete below may destroy the members, and
        // the device is notified only after it.
        Device* holder = device;
        D3DPOOL pool = desc.Pool;
        // A surface that is still bound outlives its last external reference; Unbind then deletes
        // it.
        if (counts.bindRefs == 0) delete this;
        holder->ResourceReleased(pool);
    }
    return left;
}

// Bindings are counted apart from external references, so they don't show in the values AddRef and
// Release return. Device-owned surfaces aren't counted here at all.
void Surface::Bind() {
    if (owner == OWNER_TEXTURE)
        container->Bind();
    else if (owner == OWNER_SELF)
        ++counts.bindRefs;
}

void Surface::Unbind() {
    if (owner == OWNER_TEXTURE) {
        container->Unbind();
    } else if (owner == OWNER_SELF) {
        // The last binding deletes the surface only if no external reference is left; otherwise
        // Release does it later.
        if (--counts.bindRefs == 0 && counts.externalRefs == 0) delete this;
    }
}

HRESULT Surface::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    // The caller receives a counted reference, by COM custom, and has to release the device
    // itself.
    device->AddRef();
    *out = device;
    return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = desc;
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* out, const RECT* rect, uint32_t flags) {
    // One lock at a time: a second LockRect fails until UnlockRect, even for a rectangle that
    // doesn't overlap the first.
    if (!out || locked || !lockable) return D3DERR_INVALIDCALL;
    RECT area;
    if (!RectInsideSurface(this, rect, &area)) return D3DERR_INVALIDCALL;
    uint8_t* start = bits;
    switch (format->kind) {
        case FORMAT_DXT: {
            // Compressed data is addressed in 4x4 blocks, so the corners must lie on block
            // borders. The right and bottom edges may instead end at the surface edge, which lets
            // a 2x2 mip level be locked in full although 2 isn't a multiple of 4.
            bool aligned = area.left % 4 == 0 && area.top % 4 == 0 &&
                           (area.right % 4 == 0 || area.right == static_cast<int32_t>(desc.Width)) &&
                           (area.bottom % 4 == 0 || area.bottom == static_cast<int32_t>(desc.Height));
            if (!aligned) return D3DERR_INVALIDCALL;
            // Here pitch spans one row of blocks, not of pixels: with 8-byte blocks, left 8 and
            // top 4 give 1 * pitch + 2 * 8.
            start +=
                static_cast<size_t>(area.top / 4) * pitch + static_cast<size_t>(area.left / 4) * format->blockBytes;
            break;
        }
        case FORMAT_YUV_PLANAR:
            // The planes follow one another: only the whole surface can be locked.
            if (rect && (area.left || area.top || area.right != static_cast<int32_t>(desc.Width) ||
                         area.bottom != static_cast<int32_t>(desc.Height)))
                return D3DERR_INVALIDCALL;
            break;
        case FORMAT_YUV_PACKED:
            // Two neighbouring pixels share one colour pair, so a lock can't begin in the middle
            // of a pair. The address is then worked out as for plain formats.
            if (area.left % 2) return D3DERR_INVALIDCALL;
            [[fallthrough]];
        default:
            start += static_cast<size_t>(area.top) * pitch + static_cast<size_t>(area.left) * format->bytesPerPixel;
            break;
    }
    locked = true;
    lockedReadOnly = (flags & D3DLOCK_READONLY) != 0;
    // Kept for UnlockRect, which receives no rectangle and needs to know which pixels may have
    // been written.
    lockedArea = area;
    out->Pitch = pitch;
    out->pBits = start;
    return D3D_OK;
}

HRESULT Surface::UnlockRect() {
    if (!locked) return D3DERR_INVALIDCALL;
    locked = false;
    // A read-only lock leaves the decoded view valid, so no decoding is repeated for it.
    if (!lockedReadOnly) MarkRectChanged(lockedArea);
    return D3D_OK;
}

void Surface::MarkRectChanged(const RECT& area) {
    // Once the whole view is stale a smaller area adds nothing, and an empty area changes nothing.
    if (viewStale || area.left >= area.right || area.top >= area.bottom) return;
    // Only plain RGB rows can be decoded in part by ArgbView; for the other kinds any change makes
    // the whole view stale.
    if (format->kind != FORMAT_RGB) {
        viewStale = true;
        return;
    }
    // An empty stale area is replaced, not merged: its zero corner would otherwise stretch the
    // result to the top left of the surface.
    if (staleArea.left >= staleArea.right) {
        staleArea = area;
        return;
    }
    // Grows one bounding box instead of keeping a list. {0, 0, 8, 8} and {32, 32, 40, 40} become
    // {0, 0, 40, 40}, so pixels between them are decoded again too, at some cost but with the same
    // result.
    staleArea.left = std::min(staleArea.left, area.left);
    staleArea.top = std::min(staleArea.top, area.top);
    staleArea.right = std::max(staleArea.right, area.right);
    staleArea.bottom = std::max(staleArea.bottom, area.bottom);
}

// Returns 32-bit pixels, with the pitch counted in pixels and a mask the reader must OR into each
// one. Null means a depth format or no memory. The pointer refers either to the surface's own bits
// or to its cached view, so it belongs to the surface and must not be freed.
const uint32_t* Surface::ArgbView(int32_t* pitchPixels, uint32_t* orMask) {
    *orMask = 0;
    // These two formats already have the wanted layout, so nothing is copied and writes to bits
    // show at once. X8R8G8B8 has no meaningful alpha byte; the mask makes it read as opaque.
    if (desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8) {
        if (desc.Format == D3DFMT_X8R8G8B8) *orMask = 0xFF000000u;
        *pitchPixels = pitch / 4;
        return reinterpret_cast<const uint32_t*>(bits);
    }
    if (format->kind == FORMAT_DEPTH) return nullptr;
    uint32_t width = desc.Width, height = desc.Height;
    *pitchPixels = static_cast<int32_t>(width);
    if (!view) {
        // The view has no row padding, hence its pitch equals the width. Its fresh memory is
        // undefined, so it is marked stale to force a full decode.
        view = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(width) * height * 4));
        if (!view) return nullptr;
        viewStale = true;
    }
    if (!viewStale && staleArea.left < staleArea.right) {
        // Only a rectangle was written since the last decode.
        for (int32_t y = staleArea.top; y < staleArea.bottom; ++y)
            DecodeRowArgb(
                format,
                bits + static_cast<size_t>(y) * pitch + static_cast<size_t>(staleArea.left) * format->bytesPerPixel,
                view + static_cast<size_t>(y) * width + staleArea.left, staleArea.right - staleArea.left);
        // Emptying the area marks the view as current; otherwise the same rectangle would be
        // decoded on each call.
        staleArea = RECT{0, 0, 0, 0};
        return view;
    }
    // A full decode covers any pending rectangle, so it is dropped here.
    staleArea = RECT{0, 0, 0, 0};
    if (!viewStale) return view;
    viewStale = false;
    switch (format->kind) {
        case FORMAT_RGB:
            for (uint32_t y = 0; y < height; ++y)
                DecodeRowArgb(format, bits + static_cast<size_t>(y) * pitch, view + static_cast<size_t>(y) * width,
                              static_cast<int>(width));
            break;
        case FORMAT_DXT: {
            uint32_t block[16];
            // Block counts round up so that partial blocks at the edges are decoded too: a height
            // of 2 still has one block row.
            for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
                for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                    DecodeDxtBlock(desc.Format, bits + static_cast<size_t>(by) * pitch + bx * format->blockBytes,
                                   block);
                    // A block always yields 16 pixels; the bounds drop those beyond the surface,
                    // so a 2x2 level takes only the upper left four.
                    for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y)
                        for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x)
                            view[static_cast<size_t>(by * 4 + y) * width + bx * 4 + x] = block[y * 4 + x];
                }
            }
            break;
        }
        case FORMAT_YUV_PLANAR: {
            const uint8_t* yPlane = bits;
            // The V plane comes before the U plane, each with half the pitch and half the height.
            // With pitch 8 and height 4, luma takes bytes 0 to 31, V starts at 32 and U at 40.
            const uint8_t* vPlane = bits + static_cast<size_t>(pitch) * height;
            const uint8_t* uPlane = vPlane + static_cast<size_t>(pitch / 2) * (height / 2);
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    // Each 2x2 group of pixels shares one chroma sample: pixel (5, 3) reads row 1,
                    // column 2 of both chroma planes.
                    size_t chroma = static_cast<size_t>(y / 2) * (pitch / 2) + x / 2;
                    view[static_cast<size_t>(y) * width + x] =
                        YuvToArgb(yPlane[static_cast<size_t>(y) * pitch + x], uPlane[chroma], vPlane[chroma]);
                }
            break;
        }
        case FORMAT_YUV_PACKED: {
            bool uyvy = desc.Format == D3DFMT_UYVY;
            for (uint32_t y = 0; y < height; ++y) {
                const uint8_t* row = bits + static_cast<size_t>(y) * pitch;
                for (uint32_t x = 0; x < width; ++x) {
                    // Four bytes carry two pixels. For x = 5 the group starts at byte 8 and the
                    // luma is its byte 3 in UYVY or byte 2 in the other order, while u and v are
                    // shared with x = 4.
                    const uint8_t* pair = row + (x / 2) * 4;
                    int luma = uyvy ? pair[1 + (x & 1) * 2] : pair[(x & 1) * 2];
                    int u = uyvy ? pair[0] : pair[1];
                    int v = uyvy ? pair[2] : pair[3];
                    view[static_cast<size_t>(y) * width + x] = YuvToArgb(luma, u, v);
                }
            }
            break;
        }
        case FORMAT_DEPTH: break;
    }
    return view;
}

// ---------------------------------------------------------------- Texture
HRESULT Texture::Create(Device* device, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        D3DFORMAT format, D3DPOOL pool, Texture** out) {
    const RenderAdapterSettings& settings = AdapterSettings();
    const FormatInfo* info = FindFormat(format);
    if (!info || !IsTextureFormat(format)) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > settings.maxTextureWidth || height > settings.maxTextureHeight)
        return D3DERR_INVALIDCALL;
    // The size and shape limits come from the adapter settings, so the same call can succeed on
    // one configured adapter and fail on another.
    if ((settings.textureCaps & D3DPTEXTURECAPS_SQUAREONLY) && width != height) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) || pool > D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    // Only the top level must be a multiple of 4; smaller levels may drop below a block, which the
    // surface code handles by rounding up.
    if (info->kind == FORMAT_DXT && (width % 4 || height % 4)) return D3DERR_INVALIDCALL;
    if (!TextureFormatAllowed(format, usage)) return D3DERR_NOTAVAILABLE;
    uint32_t chain = FullMipChain(width, height);
    // Zero levels asks for the full chain. The check that follows also applies to this computed
    // value, and keeps the index within MAX_LEVELS.
    if (levels == 0) levels = chain;
    if (levels > chain || levels > MAX_LEVELS) return D3DERR_INVALIDCALL;

    Texture* texture = new (std::nothrow) Texture();
    if (!texture) return E_OUTOFMEMORY;
    CountObjectCreated();
    texture->device = device;
    texture->pool = pool;
    // Render target textures can't be locked; their pixels are read back through
    // GetRenderTargetData.
    bool lockable = (usage & D3DUSAGE_RENDERTARGET) == 0;
    for (uint32_t level = 0; level < levels; ++level) {
        // Each side stops at 1 on its own: level 5 of a 64x16 texture is 2x1, although 16 >> 5 is
        // 0.
        uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
        Surface* surface = Surface::Create(device, Surface::OWNER_TEXTURE, texture, level, w, h, format,
                                           usage & ~D3DUSAGE_AUTOGENMIPMAP, pool, lockable);
        if (!surface) {
            texture->counts.externalRefs = 0;
            delete texture;
            return D3DERR_OUTOFVIDEOMEMORY;
        }
        texture->levels[level] = surface;
        // Raised only after the level is stored, so if a later level fails, the destructor
        // destroys exactly those that exist.
        texture->levelCount = level + 1;
    }
    // Reported only once all levels exist. The failure path above deletes the texture directly and
    // so owes the device no ResourceReleased call.
    device->ResourceCreated(pool);
    *out = texture;
    return D3D_OK;
}

Texture::~Texture() {
    for (uint32_t i = 0; i < levelCount; ++i) levels[i]->DestroyOwned();
    CountObjectDestroyed();
}

uint32_t Texture::AddRef() {
    // A texture kept alive only by bindings can gain an external reference again; the device then
    // counts it as a resource once more.
    if (counts.externalRefs++ == 0) device->ResourceCreated(pool);
    return counts.externalRefs;
}

uint32_t Texture::Release() {
    if (counts.externalRefs == 0) return 0;
    uint32_t left = --counts.externalRefs;
    if (left == 0) {
        // Saved before the possible delete, since the notification after it can no longer read the
        // members.
        Device* holder = device;
        D3DPOOL texturePool = pool;
        if (counts.bindRefs == 0) delete this;
        holder->ResourceReleased(texturePool);
    }
    return left;
}

void Texture::Bind() { ++counts.bindRefs; }

void Texture::Unbind() {
    // Mirrors Release: whichever count reaches zero last deletes the texture, and with it its
    // levels.
    if (--counts.bindRefs == 0 && counts.externalRefs == 0) delete this;
}

HRESULT Texture::GetDevice(IDirect3DDevice9** out) {
    if (!out) return D3DERR_INVALIDCALL;
    device->AddRef();
    *out = device;
    return D3D_OK;
}

HRESULT Texture::GetLevelDesc(uint32_t level, D3DSURFACE_DESC* desc) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (level >= levelCount || !surface) return D3DERR_INVALIDCALL;
    // The reference is taken on the texture, because the level has no count of its own. Releasing
    // the returned surface passes through to the texture and undoes it.
    AddRef();
    *surface = levels[level];
    return D3D_OK;
}

HRESULT Texture::LockRect(uint32_t level, D3DLOCKED_RECT* locked, const RECT* rect, uint32_t flags) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(uint32_t level) {
    if (level >= levelCount) return D3DERR_INVALIDCALL;
    return levels[level]->UnlockRect();
}

// ---------------------------------------------------------------- creation on the device
HRESULT Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, void** sharedHandle) {
    if (!texture || sharedHandle) return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Texture* made = nullptr;
    HRESULT result = Texture::Create(this, width, height, levels, usage, format, pool, &made);
    // The output was cleared beforehand, so after a failed creation the caller holds null and not
    // an old pointer.
    if (result == D3D_OK) *texture = made;
    return result;
}

HRESULT Device::CreateRenderTarget(uint32_t width, uint32_t height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                   uint32_t, int32_t lockable, IDirect3DSurface9** surface, void** sharedHandle) {
    if (!surface || sharedHandle || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!IsRenderTargetFormat(format)) return D3DERR_INVALIDCALL;
    if (FormatListed(AdapterSettings().refusedRenderTargetFormats, format)) return D3DERR_NOTAVAILABLE;
    Surface* made = Surface::Create(this, Surface::OWNER_SELF, nullptr, 0, width, height, format, D3DUSAGE_RENDERTARGET,
                                    D3DPOOL_DEFAULT, lockable != 0);
    // Surface::Create gives no reason for failing, so the size decides: a zero side is a bad
    // argument, anything else is reported as lack of video memory.
    if (!made) return width && height ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    ResourceCreated(D3DPOOL_DEFAULT);
    *surface = made;
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, D3DFORMAT format,
                                          D3DMULTISAMPLE_TYPE multiSample, uint32_t, int32_t,
                                          IDirect3DSurface9** surface, void** sharedHandle) {
    if (!surface || sharedHandle || multiSample != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (!IsDepthFormat(format)) return D3DERR_INVALIDCALL;
    if (!DepthFormatAllowed(format)) return D3DERR_NOTAVAILABLE;
    // Of the depth formats only D16_LOCKABLE yields a surface that LockRect accepts. The unnamed
    // parameters have no effect.
    Surface* made = Surface::Create(this, Surface::OWNER_SELF, nullptr, 0, width, height, format, D3DUSAGE_DEPTHSTENCIL,
                                    D3DPOOL_DEFAULT, format == D3DFMT_D16_LOCKABLE);
    if (!made) return width && height ? D3DERR_OUTOFVIDEOMEMORY : D3DERR_INVALIDCALL;
    ResourceCreated(D3DPOOL_DEFAULT);
    *surface = made;
    return D3D_OK;
}

HRESULT Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, D3DFORMAT format, D3DPOOL pool,
                                            IDirect3DSurface9** surface, void** sharedHandle) {
    if (!surface || sharedHandle) return D3DERR_INVALIDCALL;
    *surface = nullptr;
    const FormatInfo* info = FindFormat(format);
    if (!info || info->kind == FORMAT_DEPTH) return D3DERR_INVALIDCALL;
    // The managed pool is refused; plain surfaces live in the default, system memory or scratch
    // pool, and are lockable in each.
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
    if (!SurfaceFormatAllowed(format)) return D3DERR_NOTAVAILABLE;
    Surface* made = Surface::Create(this, Surface::OWNER_SELF, nullptr, 0, width, height, format, 0, pool, true);
    if (!made) return D3DERR_INVALIDCALL;
    ResourceCreated(pool);
    *surface = made;
    return D3D_OK;
}

// ---------------------------------------------------------------- copies
namespace {

// Copies whole pixels (or whole DXT blocks) of a rectangle between two surfaces of one format.
void CopyRect(const Surface* source, const RECT& area, Surface* destination, int32_t toX, int32_t toY) {
    const FormatInfo* f = source->format;
    if (f->kind == FORMAT_YUV_PLANAR) {
        std::memcpy(destination->bits, source->bits, std::min(source->byteSize, destination->byteSize));
        return;
    }
    size_t rowBytes, rows, fromOffset, toOffset;
    if (f->kind == FORMAT_DXT) {
        // Works in blocks, rounded up: a width of 6 copies 2 blocks per row, and rows counts block
        // rows.
        rowBytes = static_cast<size_t>((area.right - area.left + 3) / 4) * f->blockBytes;
        rows = (area.bottom - area.top + 3) / 4;
        fromOffset =
            static_cast<size_t>(area.top / 4) * source->pitch + static_cast<size_t>(area.left / 4) * f->blockBytes;
        toOffset = static_cast<size_t>(toY / 4) * destination->pitch + static_cast<size_t>(toX / 4) * f->blockBytes;
    } else {
        rowBytes = static_cast<size_t>(area.right - area.left) * f->bytesPerPixel;
        rows = area.bottom - area.top;
        fromOffset = static_cast<size_t>(area.top) * source->pitch + static_cast<size_t>(area.left) * f->bytesPerPixel;
        toOffset = static_cast<size_t>(toY) * destination->pitch + static_cast<size_t>(toX) * f->bytesPerPixel;
    }
    // Copies row by row because the two surfaces may differ in width and so in pitch.
    for (size_t row = 0; row < rows; ++row)
        std::memcpy(destination->bits + toOffset + row * destination->pitch,
                    source->bits + fromOffset + row * source->pitch, rowBytes);
    destination->MarkChanged();
}

// Texture levels inherit this usage flag from their texture, so the test holds for them as well as
// for standalone targets.
bool IsRenderTargetSurface(const Surface* surface) { return (surface->desc.Usage & D3DUSAGE_RENDERTARGET) != 0; }

}  // namespace

HRESULT Device::UpdateSurface(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                              IDirect3DSurface9* destinationInterface, const POINT* destinationPoint) {
    Surface* source = AsSurface(sourceInterface);
    Surface* destination = AsSurface(destinationInterface);
    if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
    // The copy goes one way only, from system memory to the default pool.
    if (source->desc.Pool != D3DPOOL_SYSTEMMEM || destination->desc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (source->desc.Format != destination->desc.Format || source->format->kind == FORMAT_DEPTH)
        return D3DERR_INVALIDCALL;
    if (source->locked || destination->locked) return D3DERR_INVALIDCALL;
    RECT area;
    if (!RectInsideSurface(source, sourceRect, &area)) return D3DERR_INVALIDCALL;
    // Without a point the copy lands at the top left corner. There is no scaling: the target area
    // has the size of the source area.
    int32_t toX = destinationPoint ? destinationPoint->x : 0, toY = destinationPoint ? destinationPoint->y : 0;
    if (toX < 0 || toY < 0 || toX + (area.right - area.left) > static_cast<int32_t>(destination->desc.Width) ||
        toY + (area.bottom - area.top) > static_cast<int32_t>(destination->desc.Height))
        return D3DERR_INVALIDCALL;
    // Both corners must sit on block borders, since CopyRect divides them by 4 and would otherwise
    // silently shift the copy.
    if (source->format->kind == FORMAT_DXT && (area.left % 4 || area.top % 4 || toX % 4 || toY % 4))
        return D3DERR_INVALIDCALL;
    // The planes lie one after another at offsets that depend on the size, so only a whole copy
    // between equal sizes keeps them in place.
    if (source->format->kind == FORMAT_YUV_PLANAR &&
        (area.left || area.top || source->desc.Width != destination->desc.Width ||
         source->desc.Height != destination->desc.Height || area.right != static_cast<int32_t>(source->desc.Width) ||
         area.bottom != static_cast<int32_t>(source->desc.Height)))
        return D3DERR_INVALIDCALL;
    CopyRect(source, area, destination, toX, toY);
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* renderTargetInterface, IDirect3DSurface9* destinationInterface) {
    Surface* source = AsSurface(renderTargetInterface);
    Surface* destination = AsSurface(destinationInterface);
    if (!source || !destination || !IsRenderTargetSurface(source) || destination->desc.Pool != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    // Nothing is converted or scaled here: format and size must match exactly, and the destination
    // must not be locked.
    if (source->desc.Format != destination->desc.Format || source->desc.Width != destination->desc.Width ||
        source->desc.Height != destination->desc.Height || destination->locked)
        return D3DERR_INVALIDCALL;
    RECT whole = {0, 0, static_cast<int32_t>(source->desc.Width), static_cast<int32_t>(source->desc.Height)};
    CopyRect(source, whole, destination, 0, 0);
    return D3D_OK;
}

HRESULT Device::ColorFill(IDirect3DSurface9* surfaceInterface, const RECT* rect, D3DCOLOR color) {
    Surface* surface = AsSurface(surfaceInterface);
    if (!surface || surface->desc.Pool != D3DPOOL_DEFAULT || surface->locked) return D3DERR_INVALIDCALL;
    const FormatInfo* f = surface->format;
    // Standalone and device-owned surfaces may be filled as they are, but a texture level only if
    // its texture is a render target.
    bool plain = surface->owner != Surface::OWNER_TEXTURE;
    if (f->kind == FORMAT_DEPTH || f->kind == FORMAT_DXT || (!plain && !IsRenderTargetSurface(surface)))
        return D3DERR_INVALIDCALL;
    RECT area;
    if (!RectInsideSurface(surface, rect, &area)) return D3DERR_INVALIDCALL;
    if (f->kind == FORMAT_YUV_PLANAR || f->kind == FORMAT_YUV_PACKED) {
        uint8_t y, u, v;
        ArgbToYuv(color, &y, &u, &v);
        uint32_t width = surface->desc.Width, height = surface->desc.Height;
        if (f->kind == FORMAT_YUV_PLANAR) {
            // Moves the corner to an even position, as chroma is shared by 2x2 pixels: a fill from
            // (3, 3) starts at (2, 2) and colours those neighbours too.
            area.left &= ~1;
            area.top &= ~1;
            uint8_t* vPlane = surface->bits + static_cast<size_t>(surface->pitch) * height;
            uint8_t* uPlane = vPlane + static_cast<size_t>(surface->pitch / 2) * (height / 2);
            for (int32_t row = area.top; row < area.bottom; ++row)
                std::memset(surface->bits + static_cast<size_t>(row) * surface->pitch + area.left, y,
                            area.right - area.left);
            for (int32_t row = area.top / 2; row < (area.bottom + 1) / 2; ++row) {
                size_t offset = static_cast<size_t>(row) * (surface->pitch / 2) + area.left / 2;
                // An odd right edge rounds up to include the shared sample, limited to the width
                // of the chroma plane. With left 2, right 5 and width 8 this is min(3, 4) - 1 = 2
                // samples.
                size_t count = std::min<size_t>((area.right + 1) / 2, width / 2) - area.left / 2;
                std::memset(vPlane + offset, v, count);
                std::memset(uPlane + offset, u, count);
            }
        } else {
            bool uyvy = surface->desc.Format == D3DFMT_UYVY;
            // The byte order must agree with the one ArgbView reads: luma first by default, chroma
            // first for UYVY.
            uint8_t pair[4] = {y, u, y, v};
            if (uyvy) {
                pair[0] = u;
                pair[1] = y;
                pair[2] = v;
                pair[3] = y;
            }
            // Writes whole pairs, so a left edge of 3 starts at pixel 2; at two bytes per pixel
            // that is byte 4 of the row.
            for (int32_t row = area.top; row < area.bottom; ++row)
                for (int32_t x = area.left & ~1; x < area.right; x += 2)
                    std::memcpy(surface->bits + static_cast<size_t>(row) * surface->pitch + x * 2, pair, 4);
        }
        surface->MarkChanged();
        return D3D_OK;
    }
    // The colour is converted to the surface's format once, and the row fills then only repeat the
    // finished value.
    uint32_t raw = PackArgb(f, color);
    for (int32_t row = area.top; row < area.bottom; ++row) {
        uint8_t* start = surface->bits + static_cast<size_t>(row) * surface->pitch;
        if (f->bytesPerPixel == 4)
            FillRow32(reinterpret_cast<uint32_t*>(start) + area.left, area.right - area.left, raw);
        else
            FillRow16(reinterpret_cast<uint16_t*>(start) + area.left, area.right - area.left,
                      static_cast<uint16_t>(raw));
    }
    surface->MarkChanged();
    return D3D_OK;
}

}  // namespace zb::swr
