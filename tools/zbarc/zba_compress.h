// The writer's side of the archive compression (file/decompress.h describes
// the format): an LZ77 coder with a hash-chain match finder, one step of lazy
// matching and the repeat-distance code, whose escape byte is the input's
// least frequent byte.
#pragma once

#include <cstddef>
#include <vector>

namespace zb {

// Appends one compressed block (9-byte header included) for data[0 .. size)
// to out. False when the data is too large for the format (4 GB).
bool CompressZbaBlock(const unsigned char* data, size_t size, std::vector<unsigned char>* out);

}  // namespace zb
