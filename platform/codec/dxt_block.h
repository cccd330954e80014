// S3 texture compression (DXT1 to DXT5): one 4x4 block into sixteen
// 0xAARRGGBB values. The image operations decode block images with it and the
// software drawing device samples block textures with it, so a DDS file looks
// the same whichever of the two shows it.
//
// Colour end points are 5-6-5 values widened as v * 255 / 31 and v * 255 / 63;
// the interpolated colours and alphas are per-channel weighted sums divided
// with truncation; explicit 4-bit alpha becomes a * 17. DXT2 and DXT4 come out
// as stored, with premultiplied colour: undoing that is the caller's choice.
#pragma once

#include <cstdint>

namespace zb::codec {

enum DxtFormat : int { DXT_FORMAT_DXT1 = 1, DXT_FORMAT_DXT2, DXT_FORMAT_DXT3, DXT_FORMAT_DXT4, DXT_FORMAT_DXT5 };

// Bytes of one block: 8 for DXT1, 16 (alpha block, then colour block) for the others.
inline int DxtBlockBytes(DxtFormat format) { return format == DXT_FORMAT_DXT1 ? 8 : 16; }

// The block's pixels row by row (out[y * 4 + x]).
void DecodeDxtBlock(DxtFormat format, const uint8_t* block, uint32_t out[16]);

}  // namespace zb::codec
