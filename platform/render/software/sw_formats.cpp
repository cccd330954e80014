// Pixel formats of the software renderer: which formats it knows, how a
// surface of each is laid out, and the conversions between a stored pixel and
// 0xAARRGGBB (bit replication when widening, rounding when narrowing, spare
// bits written as ones), DXT block decoding (the shared decoder) and the YUV formulas.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/codec/dxt_block.h"
#include "platform/codec/rgb_formats.h"
#include "platform/render/software/sw_internal.h"
#include "platform/render/software/sw_spans.h"

namespace zb::swr {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {

// An RGB format's record from the shared table of channel masks; bits outside the channels are spare.
constexpr FormatInfo RgbFormat(D3DFORMAT format) {
    // The table below is constexpr, so a lookup that yields null here fails the build instead of
    // crashing at run time.
    const RgbFormatMasks& masks = *FindRgbFormatMasks(format);
    auto bits = [](uint32_t mask) { return std::popcount(mask); };
    // countr_zero of an empty mask is 32, and shifting a 32-bit value by that is undefined, so an
    // absent channel gets shift 0.
    auto shift = [](uint32_t mask) { return mask ? std::countr_zero(mask) : 0; };
    // A 32-bit depth is handled apart because 1u << 32 is undefined; depth 16 gives 0xFFFF.
    uint32_t all = masks.depth == 32 ? 0xFFFFFFFFu : (1u << masks.depth) - 1;
    return FormatInfo{format,
                      FORMAT_RGB,
                      masks.depth / 8,
                      0,
                      bits(masks.red),
                      shift(masks.red),
                      bits(masks.green),
                      shift(masks.green),
                      bits(masks.blue),
                      shift(masks.blue),
                      bits(masks.alpha),
                      shift(masks.alpha),
                      all & ~(masks.red | masks.green | masks.blue | masks.alpha),
                      0};
}

// format, kind, bytes, block bytes, r bits/shift, g, b, a, spare, depth bits
constexpr FormatInfo kFormats[] = {
    RgbFormat(D3DFMT_A8R8G8B8),
    RgbFormat(D3DFMT_X8R8G8B8),
    RgbFormat(D3DFMT_R5G6B5),
    RgbFormat(D3DFMT_X1R5G5B5),
    RgbFormat(D3DFMT_A1R5G5B5),
    RgbFormat(D3DFMT_A4R4G4B4),
    RgbFormat(D3DFMT_X4R4G4B4),
    {D3DFMT_DXT1, FORMAT_DXT, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT2, FORMAT_DXT, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT3, FORMAT_DXT, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT4, FORMAT_DXT, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_DXT5, FORMAT_DXT, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_YV12, FORMAT_YUV_PLANAR, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_YUY2, FORMAT_YUV_PACKED, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_UYVY, FORMAT_YUV_PACKED, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {D3DFMT_D16, FORMAT_DEPTH, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {D3DFMT_D16_LOCKABLE, FORMAT_DEPTH, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16},
    {D3DFMT_D24X8, FORMAT_DEPTH, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24},
    {D3DFMT_D24S8, FORMAT_DEPTH, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24},
    {D3DFMT_D32, FORMAT_DEPTH, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32},
};
// These checks index the table by position, so reordering its first rows means adjusting them too.
static_assert(kFormats[1].spareMask == 0xFF000000u && kFormats[3].spareMask == 0x8000u && kFormats[2].redShift == 11);

// Widening of an n-bit channel value to 8 bits by replicating its top bits.
inline uint32_t Widen(uint32_t value, int bits) {
    // Replication maps zero to 0 and the largest value to 255: 5-bit 31 becomes 248 | 7 = 255, and
    // 16 becomes 128 | 4 = 132. The default case returns 0 for an absent channel, before the
    // division by zero it would otherwise reach.
    switch (bits) {
        case 8: return value;
        case 6: return value << 2 | value >> 4;
        case 5: return value << 3 | value >> 2;
        case 4: return value * 17;
        case 1: return value ? 255 : 0;
        default: return bits == 0 ? 0 : value * 255 / ((1u << bits) - 1);
    }
}

// Adding 127 before dividing by 255 rounds to nearest. For 5 bits, 132 gives (132 * 31 + 127) /
// 255 = 16, the value Widen turned into 132. With 0 bits the result is 0.
inline uint32_t Narrow(uint32_t value8, int bits) {
    if (bits == 8) return value8;
    uint32_t top = (1u << bits) - 1;
    return (value8 * top + 127) / 255;
}

}  // namespace

// The result points into the static table, so it stays valid for the whole run and nobody frees
// it. An unknown format gives null, which the Is... queries below treat as a plain no.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats)
        if (info.format == format) return &info;
    return nullptr;
}

bool IsDisplayFormat(D3DFORMAT format) {
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5;
}

// YUV and depth formats are known to the table but refused here.
bool IsTextureFormat(D3DFORMAT format) {
    const FormatInfo* info = FindFormat(format);
    return info && (info->kind == FORMAT_RGB || info->kind == FORMAT_DXT);
}

bool IsRenderTargetFormat(D3DFORMAT format) {
    const FormatInfo* info = FindFormat(format);
    return info && info->kind == FORMAT_RGB;
}

bool IsDepthFormat(D3DFORMAT format) {
    const FormatInfo* info = FindFormat(format);
    return info && info->kind == FORMAT_DEPTH;
}

// Computes the row pitch and total size in bytes. When it returns false, neither output has been
// written. The format pointer must not be null.
bool SurfaceLayout(const FormatInfo* format, uint32_t width, uint32_t height, int32_t* pitch, size_t* bytes) {
    // With at most 4 bytes per pixel, this limit keeps the pitch at 65536 or less and the total
    // within 1 GiB, so neither the int32_t pitch nor a 32-bit size_t can overflow.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) return false;
    size_t rowBytes = 0, rows = height, total = 0;
    switch (format->kind) {
        case FORMAT_DXT:
            // For block formats the pitch covers a row of 4x4 blocks, not a row of pixels, and
            // partial blocks count as whole ones. A 5x5 DXT1 surface has 2 blocks of 8 bytes per
            // row, so pitch 16, 2 rows and 32 bytes.
            rowBytes = static_cast<size_t>((width + 3) / 4) * format->blockBytes;
            rows = (height + 3) / 4;
            total = rowBytes * rows;
            break;
        case FORMAT_YUV_PLANAR:
            // Chroma is halved in both directions, so odd sizes would leave a partial sample.
            if (width % 2 || height % 2) return false;
            rowBytes = (width + 31) & ~size_t(31);  // the chroma planes' half pitch stays 16-byte aligned
            // One full luma plane is followed by two chroma planes of half pitch and half height.
            // For 40x2 the pitch is 64 and the total is 128 + 2 * 32 * 1 = 192.
            total = rowBytes * height + 2 * (rowBytes / 2) * (height / 2);
            break;
        case FORMAT_YUV_PACKED:
            // Two neighbouring pixels share one chroma pair, so the width must be even; the layout
            // itself is then the same as for RGB and depth.
            if (width % 2) return false;
            [[fallthrough]];
        default:
            // Rows are padded to 16 bytes: 5 pixels of R5G6B5 take 10 bytes and get a pitch of 16.
            // Code that walks rows must step by the pitch, not by width times pixel size.
            rowBytes = (static_cast<size_t>(width) * format->bytesPerPixel + 15) & ~size_t(15);
            total = rowBytes * rows;
            break;
    }
    *pitch = static_cast<int32_t>(rowBytes);
    *bytes = total;
    return true;
}

// Meant for RGB formats only, as it relies on the channel widths and shifts that other kinds leave
// at zero.
uint32_t ReadPixelArgbOther(const FormatInfo* f, const uint8_t* pixel) {
    if (f->format == D3DFMT_A8R8G8B8) {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        return v;
    }
    if (f->format == D3DFMT_X8R8G8B8) {
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        return v | 0xFF000000u;
    }
    // The bytes are assembled low byte first. The fourth is cast before its shift so that a set
    // top bit does not land in the sign bit of an int.
    uint32_t raw =
        f->bytesPerPixel == 2
            ? static_cast<uint32_t>(pixel[0] | pixel[1] << 8)
            : static_cast<uint32_t>(pixel[0] | pixel[1] << 8 | pixel[2] << 16 | static_cast<uint32_t>(pixel[3]) << 24);
    auto channel = [raw](int bits, int shift) { return (raw >> shift) & ((1u << bits) - 1); };
    // A format without alpha reads as opaque, whatever its spare bits hold: R5G6B5 0xF800 becomes
    // 0xFFFF0000.
    uint32_t a = f->alphaBits ? Widen(channel(f->alphaBits, f->alphaShift), f->alphaBits) : 255;
    uint32_t r = Widen(channel(f->redBits, f->redShift), f->redBits);
    uint32_t g = Widen(channel(f->greenBits, f->greenShift), f->greenBits);
    uint32_t b = Widen(channel(f->blueBits, f->blueShift), f->blueBits);
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t PackArgb(const FormatInfo* f, uint32_t argb) {
    if (f->format == D3DFMT_A8R8G8B8) return argb;
    if (f->format == D3DFMT_X8R8G8B8) return argb | 0xFF000000u;
    // Starting from the spare mask sets the unused bits to ones. Pure red in X1R5G5B5 becomes
    // 0x8000 | 31 << 10 = 0xFC00.
    uint32_t raw = f->spareMask;
    raw |= Narrow(argb >> 16 & 255, f->redBits) << f->redShift;
    raw |= Narrow(argb >> 8 & 255, f->greenBits) << f->greenShift;
    raw |= Narrow(argb & 255, f->blueBits) << f->blueShift;
    if (f->alphaBits) raw |= Narrow(argb >> 24, f->alphaBits) << f->alphaShift;
    return raw;
}

void WritePixelArgbOther(const FormatInfo* f, uint8_t* pixel, uint32_t argb) {
    uint32_t raw = PackArgb(f, argb);
    if (f->bytesPerPixel == 4) {
        std::memcpy(pixel, &raw, 4);
    } else {
        // Low byte first, the order ReadPixelArgbOther expects.
        pixel[0] = static_cast<uint8_t>(raw);
        pixel[1] = static_cast<uint8_t>(raw >> 8);
    }
}

// Converts count pixels of one row into out, which must have room for them and must not overlap
// the row. Count must not be negative, since the copy below casts it to size_t.
void DecodeRowArgb(const FormatInfo* f, const uint8_t* row, uint32_t* out, int count) {
    // The common formats without branches per pixel, so that the compiler can vectorise them.
    switch (f->format) {
        case D3DFMT_A8R8G8B8: std::memcpy(out, row, static_cast<size_t>(count) * 4); return;
        case D3DFMT_X8R8G8B8: {
            const uint32_t* in = reinterpret_cast<const uint32_t*>(row);
            for (int i = 0; i < count; ++i) out[i] = in[i] | 0xFF000000u;
            return;
        }
        case D3DFMT_R5G6B5: WidenRow565(reinterpret_cast<const uint16_t*>(row), out, count); return;
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            WidenRow1555(reinterpret_cast<const uint16_t*>(row), out, count, f->format == D3DFMT_A1R5G5B5);
            return;
        case D3DFMT_A4R4G4B4: {
            const uint16_t* in = reinterpret_cast<const uint16_t*>(row);
            for (int i = 0; i < count; ++i) {
                uint32_t v = in[i];
                // Multiplying a nibble by 0x11 repeats it, as Widen does, and the trailing zeros
                // of each factor put it in its ARGB byte. So 0x8F0A becomes 0x88FF00AA.
                out[i] =
                    (v >> 12) * 0x11000000u | (v >> 8 & 15) * 0x110000u | (v >> 4 & 15) * 0x1100u | (v & 15) * 0x11u;
            }
            return;
        }
        // Other formats, such as X4R4G4B4, go pixel by pixel. The step is bytesPerPixel, which is
        // zero for block and planar formats, so those do not belong here.
        default:
            for (int i = 0; i < count; ++i) out[i] = ReadPixelArgb(f, row + static_cast<size_t>(i) * f->bytesPerPixel);
    }
}

void EncodeRowArgb(const FormatInfo* f, const uint32_t* in, uint8_t* row, int count) {
    for (int i = 0; i < count; ++i) WritePixelArgb(f, row + static_cast<size_t>(i) * f->bytesPerPixel, in[i]);
}

// ---------------------------------------------------------------- DXT
// The block decoder is the image operations' own, so a texture samples what the image would hold decoded.
void DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint32_t out[16]) {
    // Anything that is not DXT1 to DXT4 is taken as DXT5, so the caller must already know that the
    // format is a block format.
    DxtFormat dxt = format == D3DFMT_DXT1   ? DXT_FORMAT_DXT1
                    : format == D3DFMT_DXT2 ? DXT_FORMAT_DXT2
                    : format == D3DFMT_DXT3 ? DXT_FORMAT_DXT3
                    : format == D3DFMT_DXT4 ? DXT_FORMAT_DXT4
                                            : DXT_FORMAT_DXT5;
    // The codec qualifier is needed because this function's own name hides the shared decoder's.
    codec::DecodeDxtBlock(dxt, block, out);
}

// ---------------------------------------------------------------- YUV
uint32_t YuvToArgb(int y, int u, int v) {
    // 1.164, 1.596, 0.391, 0.813 and 2.018 in 14-bit fixed point; the division truncates toward zero.
    int luma = 19070 * (y - 16);
    // Luma 16 with neutral chroma 128 gives 0. Luma 235 gives 19070 * 219 / 16384, truncated to
    // 254, so nominal white comes out one short of 255.
    int r = (luma + 26148 * (v - 128)) / 16384;
    int g = (luma - 6406 * (u - 128) - 13320 * (v - 128)) / 16384;
    int b = (luma + 33062 * (u - 128)) / 16384;
    // Luma outside 16 to 235 can leave the byte range: 255 gives 278 and 0 gives -18, which would
    // spill into neighbouring channels when shifted.
    auto clamp = [](int c) { return static_cast<uint32_t>(std::clamp(c, 0, 255)); };
    return 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

void ArgbToYuv(uint32_t argb, uint8_t* y, uint8_t* u, uint8_t* v) {
    // Alpha is dropped. The chroma weights below each sum to zero, so any grey yields u = v = 128;
    // white yields y = 235, which YuvToArgb turns back into 254.
    double r = argb >> 16 & 255, g = argb >> 8 & 255, b = argb & 255;
    auto clamp = [](double c) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(c)), 0, 255)); };
    *y = clamp(16.0 + 0.257 * r + 0.504 * g + 0.098 * b);
    *u = clamp(128.0 - 0.148 * r - 0.291 * g + 0.439 * b);
    *v = clamp(128.0 + 0.439 * r - 0.368 * g - 0.071 * b);
}

// ---------------------------------------------------------------- depth
uint32_t DepthToStored(const FormatInfo* f, float z) {
    // Clamping comes before scaling, so z outside 0 to 1 lands on the nearest end of the range.
    double clamped = z > 0.0f ? std::min(static_cast<double>(z), 1.0) : 0.0;  // NaN counts as 0
    // The 32-bit case is a constant because 1u << 32 is undefined. For 16 bits the top is 65535,
    // so z = 0.5 scales to 32767.5 and is stored as 32768.
    double top = f->depthBits == 32 ? 4294967295.0 : static_cast<double>((1u << f->depthBits) - 1);
    return static_cast<uint32_t>(std::lround(clamped * top));
}

uint32_t ReadDepth(const FormatInfo* f, const uint8_t* pixel) {
    if (f->bytesPerPixel == 2) return static_cast<uint32_t>(pixel[0] | pixel[1] << 8);
    uint32_t v;
    std::memcpy(&v, pixel, 4);
    // In the 24-bit formats depth sits in the low three bytes; the mask keeps the top byte out of
    // depth comparisons.
    return f->depthBits == 24 ? v & 0xFFFFFFu : v;
}

void WriteDepth(const FormatInfo* f, uint8_t* pixel, uint32_t value) {
    if (f->bytesPerPixel == 2) {
        pixel[0] = static_cast<uint8_t>(value);
        pixel[1] = static_cast<uint8_t>(value >> 8);
        return;
    }
    // The stored top byte, which is stencil in D24S8, survives a depth write: 0x05123456
    // overwritten with 0xABCDEF becomes 0x05ABCDEF. The value must fit in 24 bits, because higher
    // bits would be ORed into that byte.
    if (f->depthBits == 24) value |= 0xFF000000u & (static_cast<uint32_t>(pixel[3]) << 24);
    std::memcpy(pixel, &value, 4);
}

}  // namespace zb::swr
