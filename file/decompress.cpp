// DecompressBlock: literal runs are copied in bulk up to the next escape byte
// (memchr finds it), back-references 16 or 8 bytes at a time where source and
// destination do not overlap within a step; every read and write is checked
// against the block and the declared output size first.
#include "file/decompress.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "file/archive_format.h"

namespace {
// Copies length bytes from distance bytes back. The caller has checked that
// [out - distance, out + length) lies inside the output; slack says how many
// bytes past out + length may be overwritten (they are written again later).
inline void CopyMatch(unsigned char* out, size_t distance, size_t length, size_t slack) {
    const unsigned char* from = out - distance;
    // 8 bytes a step: a load never straddles the store just made, which would stall its forwarding.
    if (distance >= 8 && slack >= 8) {
        for (size_t i = 0; i < length; i += 8) memcpy(out + i, from + i, 8);
        return;
    }
    if (distance == 1) {
        memset(out, *from, length);
        return;
    }
    // A short distance repeats a pattern: copy it in growing pieces that never overlap.
    size_t done = 0;
    while (done < length) {
        size_t piece = distance + done;  // bytes from `from` to the write position
        if (piece > length - done) piece = length - done;
        memcpy(out + done, from, piece);
        done += piece;
    }
}
}  // namespace

int64_t DecompressBlock(const void* block, size_t blockBytes, void* output, size_t outputCapacity) {
    if (!block || blockBytes < ARCHIVE_BLOCK_HEADER_BYTES) return -1;
    auto* bytes = static_cast<const unsigned char*>(block);
    uint32_t declared = ReadLittle32(bytes);
    uint32_t blockSize = ReadLittle32(bytes + 4);
    if (blockSize < ARCHIVE_BLOCK_HEADER_BYTES || blockSize > blockBytes) return -1;
    if (declared > MaxDecompressedSize(blockSize)) return -1;
    if (!output) return declared;
    if (declared > outputCapacity) return -1;

    const unsigned char escape = bytes[8];
    const unsigned char* in = bytes + ARCHIVE_BLOCK_HEADER_BYTES;
    const unsigned char* const inEnd = bytes + blockSize;
    auto* const start = static_cast<unsigned char*>(output);
    unsigned char* out = start;
    unsigned char* const outEnd = start + declared;
    bool haveDistance = false;
    size_t lastDistance = 0;

    while (in < inEnd) {
#if defined(__SSE2__)
        // Far from both ends: copy 16 bytes at a time and stop at the first escape among them.
        // Bytes stored past it are overwritten by what follows before anything reads them.
        const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
        bool found = false;
        while (inEnd - in >= 16 && outEnd - out >= 16) {
            __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes16);
            unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes16, escapes)));
            if (mask) {
                unsigned run = static_cast<unsigned>(__builtin_ctz(mask));
                in += run;
                out += run;
                found = true;
                break;
            }
            in += 16;
            out += 16;
        }
        if (!found)
#endif
        {
            // Near an end: find the escape with memchr and copy exactly what fits.
            const auto* next = static_cast<const unsigned char*>(memchr(in, escape, static_cast<size_t>(inEnd - in)));
            const unsigned char* runEnd = next ? next : inEnd;
            size_t run = static_cast<size_t>(runEnd - in);
            if (run > static_cast<size_t>(outEnd - out)) return -1;
            memcpy(out, in, run);
            out += run;
            in = runEnd;
            if (!next) break;
        }

        if (inEnd - in < 2) return -1;
        unsigned int code = in[1];
        in += 2;
        if (code == escape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        if (code > escape) --code;
        size_t length = code >> 3;
        if (code & 4) {
            if (in == inEnd) return -1;
            length |= static_cast<size_t>(*in++) << 5;
        }
        length += 4;
        size_t d;
        switch (code & 3) {
            case 0:
                if (inEnd - in < 1) return -1;
                d = in[0];
                in += 1;
                break;
            case 1:
                if (inEnd - in < 2) return -1;
                d = ReadLittle16(in);
                in += 2;
                break;
            case 2:
                if (inEnd - in < 3) return -1;
                d = ReadLittle16(in) | (static_cast<size_t>(in[2]) << 16);
                in += 3;
                break;
            default:
                // Distance 3 repeats the previous back-reference's; before the first one there is none.
                if (!haveDistance) return -1;
                d = lastDistance;
                break;
        }
        haveDistance = true;
        lastDistance = d;
        size_t distance = d + 1;
        if (distance > static_cast<size_t>(out - start) || length > static_cast<size_t>(outEnd - out)) return -1;
        CopyMatch(out, distance, length, static_cast<size_t>(outEnd - out) - length);
        out += length;
    }
    if (out != outEnd) return -1;
    return declared;
}
