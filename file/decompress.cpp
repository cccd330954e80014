// DecompressBlock: literal runs are copied in bulk up to the next escape byte
// (16 bytes at a time with SSE2 well inside the buffers, memchr near their
// ends), back-references 16 or 8 bytes at a time where source and destination
// do not overlap within a step; every read and write is checked against the
// block and the declared output size first.
#include "file/decompress.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "file/archive_format.h"

namespace zb {

namespace {
// Copies length bytes from distance bytes back. The caller has checked that
// [out - distance, out + length) lies inside the output; slack says how many
// bytes past out + length may be overwritten (they are written again later).
inline void CopyMatch(unsigned char* out, size_t distance, size_t length, size_t slack) {
    const unsigned char* from = out - distance;
    if (distance >= 16 && slack >= 16) {
        for (size_t i = 0; i < length; i += 16) memcpy(out + i, from + i, 16);
        return;
    }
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
// The literal bytes before the next escape byte are copied; in and out move past them.
enum class LiteralRun { EndsAtEscape, EndsTheBlock, TooLong };

inline LiteralRun CopyLiterals(const unsigned char*& in, const unsigned char* inEnd, unsigned char*& out,
                               unsigned char* outEnd, unsigned char escape) {
#if defined(__SSE2__)
    // Far from both ends: copy 16 bytes at a time and stop at the first escape among them.
    // Bytes stored past it are overwritten by what follows before anything reads them.
    const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape));
    while (inEnd - in >= 16 && outEnd - out >= 16) {
        __m128i bytes16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes16);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes16, escapes)));
        if (mask) {
            unsigned run = static_cast<unsigned>(__builtin_ctz(mask));
            in += run;
            out += run;
            return LiteralRun::EndsAtEscape;
        }
        in += 16;
        out += 16;
    }
#endif
    // Near an end: find the escape with memchr and copy exactly what fits.
    const auto* next = static_cast<const unsigned char*>(memchr(in, escape, static_cast<size_t>(inEnd - in)));
    const unsigned char* runEnd = next ? next : inEnd;
    size_t run = static_cast<size_t>(runEnd - in);
    if (run > static_cast<size_t>(outEnd - out)) return LiteralRun::TooLong;
    memcpy(out, in, run);
    out += run;
    in = runEnd;
    return next ? LiteralRun::EndsAtEscape : LiteralRun::EndsTheBlock;
}

// What follows an escape byte: the escape byte itself as a literal, or a back-reference of length bytes whose
// distance field d is read as selector says (3: none, the previous offset is used).
struct Code {
    bool literalEscape;
    size_t length;
    unsigned selector;
    size_t d;
};

// Well inside the block (at least 8 bytes left): the escape and its up to five following bytes in one load.
inline void ReadCodeInside(const unsigned char*& in, unsigned char escape, Code* code) {
    uint64_t word = ReadLittle64(in);
    unsigned c = static_cast<unsigned>(word >> 8) & 0xFF;
    if (c == escape) {
        *code = Code{true, 0, 0, 0};
        in += 2;
        return;
    }
    c -= c > escape;
    uint64_t rest = word >> 16;
    unsigned extended = (c >> 2) & 1;
    code->literalEscape = false;
    code->length = ((c >> 3) | ((static_cast<size_t>(rest & 0xFF) * extended) << 5)) + 4;
    rest >>= 8 * extended;
    code->selector = c & 3;
    static const uint32_t kDistanceMask[4] = {0xFF, 0xFFFF, 0xFFFFFF, 0};
    static const unsigned char kDistanceBytes[4] = {1, 2, 3, 0};
    code->d = static_cast<size_t>(rest & kDistanceMask[code->selector]);
    in += 2 + extended + kDistanceBytes[code->selector];
}

// Near the block's end: byte by byte, each byte checked; false when the code is cut short.
inline bool ReadCodeNearEnd(const unsigned char*& in, const unsigned char* inEnd, unsigned char escape, Code* code) {
    if (inEnd - in < 2) return false;
    unsigned c = in[1];
    in += 2;
    if (c == escape) {
        *code = Code{true, 0, 0, 0};
        return true;
    }
    if (c > escape) --c;
    size_t length = c >> 3;
    if (c & 4) {
        if (in == inEnd) return false;
        length |= static_cast<size_t>(*in++) << 5;
    }
    code->literalEscape = false;
    code->length = length + 4;
    code->selector = c & 3;
    size_t distanceBytes = code->selector == 3 ? 0 : code->selector + 1;
    if (static_cast<size_t>(inEnd - in) < distanceBytes) return false;
    code->d = 0;
    for (size_t i = 0; i < distanceBytes; ++i) code->d |= static_cast<size_t>(in[i]) << (8 * i);
    in += distanceBytes;
    return true;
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
        LiteralRun run = CopyLiterals(in, inEnd, out, outEnd, escape);
        if (run == LiteralRun::TooLong) return -1;
        if (run == LiteralRun::EndsTheBlock) break;

        Code code;
        if (inEnd - in >= 8)
            ReadCodeInside(in, escape, &code);
        else if (!ReadCodeNearEnd(in, inEnd, escape, &code))
            return -1;
        if (code.literalEscape) {
            if (out == outEnd) return -1;
            *out++ = escape;
            continue;
        }
        size_t d = code.d;
        if (code.selector == 3) {
            // Selector 3 takes the previous back-reference's offset (its d + 1) as d, so the new offset is
            // the previous one + 1; before the first back-reference there is none.
            if (!haveDistance) return -1;
            d = lastDistance + 1;
        }
        haveDistance = true;
        lastDistance = d;
        size_t distance = d + 1;
        if (distance > static_cast<size_t>(out - start) || code.length > static_cast<size_t>(outEnd - out)) return -1;
        CopyMatch(out, distance, code.length, static_cast<size_t>(outEnd - out) - code.length);
        out += code.length;
    }
    if (out != outEnd) return -1;
    return declared;
}

}  // namespace zb
