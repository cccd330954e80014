// StretchRect of the software device: a rectangle of one default-pool surface
// into a rectangle of another, scaled with point or linear filtering and
// converted between formats, YUV to RGB included. The source is read through
// its 0xAARRGGBB view (YUV pixels take the chroma of their 2x2 block or pixel
// pair, converted by the 14-bit fixed-point formulas); a same-size copy
// between equal formats moves the bytes as they are.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/render/software/sw_device.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;

namespace {

uint32_t Bilinear(const uint32_t* view, int32_t pitch, uint32_t orMask, const RECT& area, double x, double y) {
    // Filter positions stay inside the source rectangle: its edge texels are repeated.
    double maxX = area.right - 1, maxY = area.bottom - 1;
    x = std::clamp(x, static_cast<double>(area.left), maxX);
    y = std::clamp(y, static_cast<double>(area.top), maxY);
    int64_t texelX, texelY;
    int wx, wy;
    SplitFilterPosition(x, &texelX, &wx);
    SplitFilterPosition(y, &texelY, &wy);
    int x0 = static_cast<int>(texelX), y0 = static_cast<int>(texelY);
    int x1 = std::min(x0 + 1, area.right - 1), y1 = std::min(y0 + 1, area.bottom - 1);
    auto at = [&](int px, int py) { return view[static_cast<int64_t>(py) * pitch + px] | orMask; };
    uint32_t c00 = at(x0, y0);
    if (wx == 0 && wy == 0) return c00;
    uint32_t c10 = at(x1, y0), c01 = at(x0, y1), c11 = at(x1, y1);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int top = static_cast<int>(c00 >> shift & 255) * (256 - wx) + static_cast<int>(c10 >> shift & 255) * wx;
        int bottom = static_cast<int>(c01 >> shift & 255) * (256 - wx) + static_cast<int>(c11 >> shift & 255) * wx;
        out |= static_cast<uint32_t>((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    return out;
}

bool IsPlainOffscreen(const Surface* surface) {
    return surface->owner == Surface::OWNER_SELF &&
           !(surface->desc.Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL));
}

}  // namespace

HRESULT Device::StretchRect(IDirect3DSurface9* sourceInterface, const RECT* sourceRect,
                            IDirect3DSurface9* destinationInterface, const RECT* destinationRect,
                            D3DTEXTUREFILTERTYPE filter) {
    Surface* source = AsSurface(sourceInterface);
    Surface* destination = AsSurface(destinationInterface);
    if (!source || !destination || source == destination) return D3DERR_INVALIDCALL;
    if (filter != D3DTEXF_NONE && filter != D3DTEXF_POINT && filter != D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    if (source->desc.Pool != D3DPOOL_DEFAULT || destination->desc.Pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
    if (source->locked || destination->locked) return D3DERR_INVALIDCALL;
    bool sourceRenderTarget = (source->desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    bool destinationRenderTarget = (destination->desc.Usage & D3DUSAGE_RENDERTARGET) != 0;
    // Sources: render targets and off-screen plain surfaces; destinations: render targets, or off-screen
    // plain surfaces from off-screen plain surfaces without scaling.
    if (!sourceRenderTarget && !IsPlainOffscreen(source)) return D3DERR_INVALIDCALL;
    if (!destinationRenderTarget && !(IsPlainOffscreen(destination) && IsPlainOffscreen(source)))
        return D3DERR_INVALIDCALL;
    const FormatInfo* from = source->format;
    const FormatInfo* to = destination->format;
    if (from->kind == FORMAT_DEPTH || from->kind == FORMAT_DXT || to->kind != FORMAT_RGB) return D3DERR_INVALIDCALL;
    RECT src, dst;
    if (!RectInsideSurface(source, sourceRect, &src) || !RectInsideSurface(destination, destinationRect, &dst))
        return D3DERR_INVALIDCALL;
    int32_t srcW = src.right - src.left, srcH = src.bottom - src.top;
    int32_t dstW = dst.right - dst.left, dstH = dst.bottom - dst.top;
    if (!destinationRenderTarget && (srcW != dstW || srcH != dstH)) return D3DERR_INVALIDCALL;

    if (srcW == dstW && srcH == dstH && from->format == to->format) {
        size_t rowBytes = static_cast<size_t>(dstW) * to->bytesPerPixel;
        for (int32_t row = 0; row < dstH; ++row)
            std::memcpy(destination->bits + static_cast<size_t>(dst.top + row) * destination->pitch +
                            static_cast<size_t>(dst.left) * to->bytesPerPixel,
                        source->bits + static_cast<size_t>(src.top + row) * source->pitch +
                            static_cast<size_t>(src.left) * from->bytesPerPixel,
                        rowBytes);
        destination->MarkChanged();
        return D3D_OK;
    }

    int32_t pitch;
    uint32_t orMask;
    const uint32_t* sourceArgb = source->ArgbView(&pitch, &orMask);
    if (!sourceArgb) return D3DERR_OUTOFVIDEOMEMORY;
    bool linear = filter == D3DTEXF_LINEAR && (srcW != dstW || srcH != dstH);
    for (int32_t row = 0; row < dstH; ++row) {
        uint8_t* out = destination->bits + static_cast<size_t>(dst.top + row) * destination->pitch;
        // Pixel centres of the destination mapped onto the source rectangle.
        int32_t pointY = src.top + static_cast<int32_t>((2 * static_cast<int64_t>(row) + 1) * srcH /
                                                        (2 * static_cast<int64_t>(dstH)));
        double linearY = src.top + (row + 0.5) * srcH / dstH - 0.5;
        for (int32_t column = 0; column < dstW; ++column) {
            uint32_t colour;
            if (linear) {
                double linearX = src.left + (column + 0.5) * srcW / dstW - 0.5;
                colour = Bilinear(sourceArgb, pitch, orMask, src, linearX, linearY);
            } else {
                int32_t pointX = src.left + static_cast<int32_t>((2 * static_cast<int64_t>(column) + 1) * srcW /
                                                                 (2 * static_cast<int64_t>(dstW)));
                colour = sourceArgb[static_cast<int64_t>(pointY) * pitch + pointX] | orMask;
            }
            WritePixelArgb(to, out + static_cast<size_t>(dst.left + column) * to->bytesPerPixel, colour);
        }
    }
    destination->MarkChanged();
    return D3D_OK;
}

}  // namespace zb::swr
