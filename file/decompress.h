// The archive format's own compression: one block of a 9-byte header (size
// after decompression, block size with the header, escape code E) and a code
// stream of literal bytes, where E starts either an escaped E (E E) or a
// back-reference (E c [length byte] [distance bytes]).
//
// A back-reference code c (after "c > E: c - 1") holds the length's low five
// bits in bits 3-7, a flag for one more length byte (bits 5-12) in bit 2, and
// in bits 0-1 how the distance d follows: one byte, 16 bits, 24 bits, or 3:
// the previous back-reference's offset (its d + 1) taken as d. The copy starts
// d + 1 bytes back and runs length + 4 bytes forward, so a short distance
// repeats a pattern.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

// Decodes block[0 .. blockBytes) into output (capacity outputCapacity).
// Returns the size after decompression, or -1 when the block is refused: a
// header that does not fit blockBytes, an output too small for the declared
// size, a truncated code, a back-reference reaching before the start of the
// output or past its declared size, distance 3 before any back-reference, or
// a code stream that ends short of the declared size. With a null output it
// checks the header and returns the declared size.
int64_t DecompressBlock(const void* block, size_t blockBytes, void* output, size_t outputCapacity);

// The most a block of blockSize bytes (header included) can decode to: the
// longest copy (8195 bytes) takes at least three code bytes. Sizes above it are
// refused before anything is allocated for them.
inline uint64_t MaxDecompressedSize(uint64_t blockSize) { return blockSize < 9 ? 0 : (blockSize - 9) * 2732; }

}  // namespace zb
