// DecompressBlock on hand-made blocks (every code, every refusal) and on what
// the archive writer's compressor makes of many kinds of data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file/decompress.h"
#include "tests/file/file_test_support.h"
#include "tools/zbarc/zba_compress.h"

namespace zb {

namespace {
// Builds a block by hand: a nine-byte header, then the code stream. The header holds the decoded
// size and the whole block's size, both four bytes with the lowest byte first, then the escape
// byte. Nothing checks that declared matches what the codes produce, so the refusal cases can make
// the two disagree.
std::vector<unsigned char> Block(uint32_t declared, unsigned char escape, const std::vector<int>& codes) {
    std::vector<unsigned char> block(9);
    // The stored size counts the header too, so a block with no codes says 9.
    uint32_t size = static_cast<uint32_t>(9 + codes.size());
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<unsigned char>(declared >> (8 * i));
        block[4 + i] = static_cast<unsigned char>(size >> (8 * i));
    }
    block[8] = escape;
    // Codes come as ints so that one list can mix characters, the escape and computed codes; each
    // is cut to its low byte here.
    for (int code : codes) block.push_back(static_cast<unsigned char>(code));
    return block;
}

// A back-reference code: length 4 + lengthBits, selector 0 to 3 (before the "> E" adjustment).
int Code(int lengthLow5, bool extended, int selector) { return (lengthLow5 << 3) | (extended ? 4 : 0) | selector; }

// Decodes into a buffer of exactly capacity bytes and trims it to the returned size. On a refusal
// (-1) out keeps its full capacity, so only the return value means anything then.
int64_t Decode(const std::vector<unsigned char>& block, std::string* out, size_t capacity = 4096) {
    out->assign(capacity, '\0');
    int64_t size = DecompressBlock(block.data(), block.size(), out->data(), out->size());
    if (size >= 0) out->resize(static_cast<size_t>(size));
    return size;
}
}  // namespace

TEST(DecompressBlock, DecodesEveryKindOfCode) {
    const int E = 0xFF;
    std::string literal300;
    for (int i = 0; i < 300; ++i) literal300.push_back(static_cast<char>('a' + i % 26));
    // These 300 letters are all below the escape 0xFF, so they stand as plain literals.
    std::vector<int> far(literal300.begin(), literal300.end());
    // Distances are stored one less than the offset. Here 299 means 300 back from position 300, so
    // four bytes from the start give "abcd"; the next code, from position 304, gives "efghi".
    far.insert(far.end(), {E, Code(0, false, 1), 299 & 0xFF, 299 >> 8});  // 16-bit distance
    far.insert(far.end(), {E, Code(1, false, 2), 0x2B, 0x01, 0x00});      // 24-bit distance 299
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
        std::string expected;
    };
    // The declared size must equal the expected length. For the extended length, the extra byte 1
    // counts 32: 4 + 8 + 32 = 44 copies after the one literal make 45. That byte comes before the
    // distance byte.
    const Case cases[] = {
        {"offset 1, length 10 repeats the last byte", Block(11, E, {'A', E, Code(6, false, 0), 0}),
         std::string(11, 'A')},
        {"an escaped literal", Block(3, E, {'x', E, E, 'y'}), "x\xFFy"},
        {"a code above the escape is one less", Block(12, 0x10, {'a', 'b', 0x10, Code(6, false, 0) + 1, 1}),
         "ab" + std::string("ababababab")},
        // Selector 3: d is the previous offset, so each repeat starts one byte further back (offset 3, 4, 5).
        {"the repeat distance",
         Block(16, E, {'a', 'b', 'c', E, Code(0, false, 0), 2, 'Z', E, Code(0, false, 3), E, Code(0, false, 3)}),
         "abcabcaZ"
         "bcaZ"
         "Zbca"},
        {"an extended length", Block(45, E, {'q', E, Code(8, true, 0), 1, 0}), std::string(45, 'q')},
        {"16 and 24-bit distances", Block(309, E, far), literal300 + "abcd" + "efghi"},
        {"an empty block", Block(0, E, {}), ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Decode(c.block, &out), static_cast<int64_t>(c.expected.size())) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        // A null output with no capacity asks only for the declared size.
        EXPECT_EQ(DecompressBlock(c.block.data(), c.block.size(), nullptr, 0), static_cast<int64_t>(c.expected.size()))
            << c.name;
    }
}

TEST(DecompressBlock, RefusesBlocksThatReachOutside) {
    const int E = 0xFF;
    struct Case {
        const char* name;
        std::vector<unsigned char> block;
    };
    std::vector<unsigned char> lyingSize = Block(1, E, {'a'});
    // Byte 4 is the low byte of the block size, so the header now claims 200 bytes where 10 exist.
    lyingSize[4] = 200;  // claims more bytes than there are
    std::vector<unsigned char> tooShortSize = Block(1, E, {'a'});
    // One less than the nine bytes of the header itself.
    tooShortSize[4] = 8;
    // The cut-off distance cases declare 5, which is the literal plus a shortest match of 4, so
    // the missing bytes are what is wrong with them.
    const Case cases[] = {
        {"distance 3 before any back-reference", Block(8, E, {'a', E, Code(0, false, 3)})},
        {"a back-reference before the start", Block(8, E, {'a', 'b', E, Code(0, false, 0), 2})},
        {"a back-reference past the declared size", Block(5, E, {'a', E, Code(6, false, 0), 0})},
        {"a literal past the declared size", Block(1, E, {'a', 'b'})},
        {"an escaped literal past the declared size", Block(1, E, {'a', E, E})},
        {"an escape at the end", Block(2, E, {'a', E})},
        {"a missing length byte", Block(40, E, {'a', E, Code(3, true, 0)})},
        {"a missing distance byte", Block(5, E, {'a', E, Code(0, false, 0)})},
        {"a short 16-bit distance", Block(5, E, {'a', E, Code(0, false, 1), 0})},
        {"a short 24-bit distance", Block(5, E, {'a', E, Code(0, false, 2), 0, 0})},
        {"a code stream that ends short", Block(5, E, {'a', 'b'})},
        {"a block size beyond the bytes given", lyingSize},
        {"a block size below its header", tooShortSize},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(Decode(c.block, &out), -1) << c.name;
    }
    // The header itself must be there, and the output must hold the declared size.
    std::vector<unsigned char> fine = Block(4, E, {'a', 'b', 'c', 'd'});
    unsigned char small[3];
    // Eight bytes are one short of a header. The next call passes the whole block but has room for
    // only 3 of its 4 decoded bytes.
    EXPECT_EQ(DecompressBlock(fine.data(), 8, small, sizeof(small)), -1);
    EXPECT_EQ(DecompressBlock(fine.data(), fine.size(), small, sizeof(small)), -1);
    EXPECT_EQ(DecompressBlock(nullptr, 20, small, sizeof(small)), -1);
}

TEST(DecompressBlock, ReadsWhatTheArchiveWriterCompresses) {
    // Each value occurs 50 times, so any escape byte the compressor picks also occurs in the data.
    std::string allBytes;
    for (int round = 0; round < 50; ++round)
        for (int b = 0; b < 256; ++b) allBytes.push_back(static_cast<char>(b));
    std::string noise = NoiseBytes(50000, 3);
    struct Case {
        const char* name;
        std::string data;
        // When false, the size goes unchecked and only the round trip counts.
        bool shrinks;
    };
    // One back-reference reaches at most 4 + 31 + 255 * 32 = 8195 bytes, so the run of 20000 needs
    // several.
    const Case cases[] = {
        {"empty", "", false},
        {"one byte", "z", false},
        {"zeros", std::string(100000, '\0'), true},
        {"a long match beyond 8195 bytes", std::string(20000, 'x') + "tail", true},
        {"text and noise", GeneratedBytes(300000, 9), true},
        {"every byte value, so the escape is common", allBytes, true},
        {"noise", noise, false},
        {"a run, then text", std::string(5000, '\x7f') + GeneratedBytes(20000, 4), true},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> block;
        // A failure here ends the whole test, leaving the later cases unrun.
        ASSERT_TRUE(CompressZbaBlock(reinterpret_cast<const unsigned char*>(c.data.data()), c.data.size(), &block));
        if (c.shrinks) {
            EXPECT_LT(block.size(), c.data.size() * 3 / 4) << c.name;
        }
        std::string out;
        // The capacity is exactly the original size, so decoding has no spare room.
        EXPECT_EQ(Decode(block, &out, c.data.size()), static_cast<int64_t>(c.data.size())) << c.name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both strings, which can be
        // 300000 bytes long.
        EXPECT_TRUE(out == c.data) << c.name;
    }
}

}  // namespace zb
