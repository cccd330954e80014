// LZ77 compression into the archive's block format (see zba_compress.h).
#include "tools/zbarc/zba_compress.h"

#include <cstdint>
#include <cstring>

#include "file/archive_format.h"

namespace zb {

namespace {
constexpr size_t MIN_MATCH = 4;
// A match must save this many bytes over its literals: fewer, longer tokens decode faster.
constexpr long MIN_SAVINGS = 4;
constexpr size_t MAX_MATCH = 8195;         // ((31 | 255 << 5) + 4)
constexpr size_t MAX_DISTANCE = 1u << 20;  // the window searched (the format reaches 16 MB)
constexpr int MAX_HASH_BITS = 17;
constexpr int MAX_CHAIN = 48;

uint32_t Hash4(const unsigned char* p, int bits) {
    uint32_t v;
    memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - bits);
}

// A table about twice the input's size, so small inputs do not pay for a large one.
int HashBitsFor(size_t size) {
    int bits = 8;
    while (bits < MAX_HASH_BITS && (size_t{1} << bits) < 2 * size) ++bits;
    return bits;
}

size_t MatchLength(const unsigned char* a, const unsigned char* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}

struct Encoder {
    const unsigned char* data;
    size_t size;
    unsigned char escape;
    std::vector<unsigned char>* out;
    bool haveDistance = false;
    size_t lastDistance = 0;  // d of the previous back-reference (the copy starts d + 1 back)

    // Selector 3 takes the previous back-reference's offset (its d + 1) as d, so the copy starts one further back.
    bool IsRepeat(size_t d) const { return haveDistance && d == lastDistance + 1; }
    size_t DistanceBytes(size_t d) const {
        if (IsRepeat(d)) return 0;
        return d <= 0xFF ? 1 : d <= 0xFFFF ? 2 : 3;
    }
    size_t TokenBytes(size_t length, size_t d) const { return 2 + (length - 4 >= 32 ? 1 : 0) + DistanceBytes(d); }
    // What a match saves over writing its bytes as literals (taken as one byte each).
    long Savings(size_t length, size_t d) const {
        return static_cast<long>(length) - static_cast<long>(TokenBytes(length, d));
    }

    void Literal(unsigned char b) {
        out->push_back(b);
        if (b == escape) out->push_back(escape);
    }

    void Match(size_t length, size_t d) {
        unsigned int selector;
        if (IsRepeat(d))
            selector = 3;
        else
            selector = d <= 0xFF ? 0 : d <= 0xFFFF ? 1 : 2;
        size_t code = length - 4;
        // Code 255 (length bits 31, extension, repeat) has no encoding next to the escape: one byte shorter.
        if (selector == 3 && code >= 32 && (code & 31) == 31) --code;
        unsigned int c = static_cast<unsigned int>(((code & 31) << 3) | (code >= 32 ? 4 : 0) | selector);
        out->push_back(escape);
        out->push_back(static_cast<unsigned char>(c >= escape ? c + 1 : c));
        if (code >= 32) out->push_back(static_cast<unsigned char>(code >> 5));
        if (selector == 0) out->push_back(static_cast<unsigned char>(d));
        if (selector == 1 || selector == 2) {
            out->push_back(static_cast<unsigned char>(d));
            out->push_back(static_cast<unsigned char>(d >> 8));
        }
        if (selector == 2) out->push_back(static_cast<unsigned char>(d >> 16));
        haveDistance = true;
        lastDistance = d;
        pendingLength = code + 4;
    }
    size_t pendingLength = 0;  // the length Match really wrote
};

struct MatchFinder {
    const unsigned char* data;
    size_t size;
    int hashBits;
    std::vector<int64_t> head;
    std::vector<int64_t> previous;  // a ring of MAX_DISTANCE positions

    MatchFinder(const unsigned char* d, size_t s)
        : data(d),
          size(s),
          hashBits(HashBitsFor(s)),
          head(size_t{1} << hashBits, -1),
          previous(s < MAX_DISTANCE ? (s ? s : 1) : MAX_DISTANCE, -1) {}

    void Insert(size_t position) {
        if (position + 4 > size) return;
        uint32_t h = Hash4(data + position, hashBits);
        previous[position % previous.size()] = head[h];
        head[h] = static_cast<int64_t>(position);
    }

    // The longest match at position among earlier positions (not inserted yet itself).
    void Find(size_t position, size_t* bestLength, size_t* bestDistance) const {
        *bestLength = 0;
        *bestDistance = 0;
        if (position + MIN_MATCH > size) return;
        size_t limit = size - position < MAX_MATCH ? size - position : MAX_MATCH;
        int64_t candidate = head[Hash4(data + position, hashBits)];
        for (int chain = 0; chain < MAX_CHAIN && candidate >= 0; ++chain) {
            size_t from = static_cast<size_t>(candidate);
            size_t distance = position - from;
            if (distance > MAX_DISTANCE || distance == 0) break;
            if (data[from + *bestLength] == data[position + *bestLength] || *bestLength == 0) {
                size_t length = MatchLength(data + from, data + position, limit);
                if (length > *bestLength) {
                    *bestLength = length;
                    *bestDistance = distance;
                    if (length == limit) break;
                }
            }
            int64_t next = previous[from % previous.size()];
            if (next >= candidate) break;
            candidate = next;
        }
    }
};
}  // namespace

bool CompressZbaBlock(const unsigned char* data, size_t size, std::vector<unsigned char>* out) {
    if (size > 0xFFFFFFF0u) return false;
    size_t counts[256] = {};
    for (size_t i = 0; i < size; ++i) ++counts[data[i]];
    unsigned char escape = 0;
    for (int b = 1; b < 256; ++b)
        if (counts[b] < counts[escape]) escape = static_cast<unsigned char>(b);

    size_t headerAt = out->size();
    out->resize(headerAt + ARCHIVE_BLOCK_HEADER_BYTES);
    Encoder encoder{data, size, escape, out};
    MatchFinder finder(data, size);

    size_t position = 0;
    while (position < size) {
        // The repeat distance first: it costs the least (d = the previous offset, so it starts lastDistance + 2 back).
        size_t length = 0, distance = 0;
        if (encoder.haveDistance && encoder.lastDistance + 2 <= position && position + MIN_MATCH <= size) {
            size_t limit = size - position < MAX_MATCH ? size - position : MAX_MATCH;
            length = MatchLength(data + position - encoder.lastDistance - 2, data + position, limit);
            distance = encoder.lastDistance + 2;
        }
        size_t foundLength, foundDistance;
        finder.Find(position, &foundLength, &foundDistance);
        if (foundLength >= MIN_MATCH && (length < MIN_MATCH || encoder.Savings(foundLength, foundDistance - 1) >
                                                                   encoder.Savings(length, distance - 1))) {
            length = foundLength;
            distance = foundDistance;
        }
        if (length < MIN_MATCH || encoder.Savings(length, distance - 1) < MIN_SAVINGS) {
            finder.Insert(position);
            encoder.Literal(data[position++]);
            continue;
        }
        // One step of lazy matching: a better match one byte on is worth a literal.
        finder.Insert(position);
        size_t nextLength, nextDistance;
        finder.Find(position + 1, &nextLength, &nextDistance);
        if (nextLength >= MIN_MATCH &&
            encoder.Savings(nextLength, nextDistance - 1) > encoder.Savings(length, distance - 1) + 1) {
            encoder.Literal(data[position++]);
            continue;
        }
        encoder.Match(length, distance - 1);
        size_t written = encoder.pendingLength;
        for (size_t i = 1; i < written; ++i) finder.Insert(position + i);
        position += written;
    }

    size_t blockSize = out->size() - headerAt;
    if (blockSize > 0xFFFFFFFFu) return false;
    unsigned char* header = out->data() + headerAt;
    WriteLittle32(header, static_cast<uint32_t>(size));
    WriteLittle32(header + 4, static_cast<uint32_t>(blockSize));
    header[8] = escape;
    return true;
}

}  // namespace zb
