// Fuzzes DecompressBlock on any block, with outputs of the declared size and
// smaller; and the writer's compressor with the decoder on the same bytes,
// which must give them back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "file/decompress.h"
#include "tools/zbarc/zba_compress.h"

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int64_t declared = DecompressBlock(data, size, nullptr, 0);
    if (declared >= 0 && declared <= (1 << 18)) {
        // Exactly the declared size, so any write past it lands outside the allocation.
        std::vector<unsigned char> exact(static_cast<size_t>(declared));
        int64_t got = DecompressBlock(data, size, exact.data(), exact.size());
        if (got >= 0 && got != declared) __builtin_trap();
        if (declared > 0) {
            // One byte short is refused (a null output would only ask for the size, so keep one byte allocated).
            std::vector<unsigned char> small(static_cast<size_t>(declared));
            if (DecompressBlock(data, size, small.data(), small.size() - 1) != -1) __builtin_trap();
        }
    }
    std::vector<unsigned char> block;
    if (!CompressZbaBlock(data, size, &block)) __builtin_trap();
    std::vector<unsigned char> back(size);
    if (DecompressBlock(block.data(), block.size(), back.data(), back.size()) != static_cast<int64_t>(size))
        __builtin_trap();
    if (size && memcmp(back.data(), data, size) != 0) __builtin_trap();
    return 0;
}
