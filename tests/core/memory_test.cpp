// The memory manager: list order, info lines, damage detection, ID wrap, overflow.
#include <gtest/gtest.h>

#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "platform/os/os.h"
#include "tests/support/test_support.h"

namespace zb {
using namespace win32;

namespace {
// Points the log at the test folder without starting the library.
void StartTestLog() {
    OsGetCurrentDirectory(g_system.log.folder, sizeof(g_system.log.folder));
    // Without time stamps the lines have fixed bytes, so the tests can search for whole lines
    // including their line ends.
    g_system.settings.logNoTimeStamps = 1;
    StartLog();
}

// Reads the file afresh on each call, so text logged later needs a new call.
std::string LogText() { return ReadFileBytes("Log.txt"); }
}  // namespace

TEST(MemoryManager, DumpListsNewestFirstAndCountsTotals) {
    StartTestLog();
    void* a = AllocMemory(10, "first.cpp", 1);
    void* b = AllocMemory(20, "second.cpp", 2);
    void* c = AllocMemory(30, "third.cpp", 3);
    FreeMemory(b);
    // Taken after the free and just before the dump; it counts other live blocks too, so the test
    // does not depend on a fixed number.
    int before = GetMemoryBlockCount();
    DumpMemory();
    std::string log = LogText();
    size_t third = log.find("file:third.cpp");
    size_t first = log.find("file:first.cpp");
    ASSERT_NE(third, std::string::npos);
    ASSERT_NE(first, std::string::npos);
    // The offsets in the file stand for the list order: the newest block is written first.
    EXPECT_LT(third, first);
    EXPECT_EQ(log.find("second.cpp"), std::string::npos);
    EXPECT_NE(log.find("\r\nAlloc memory dump\r\n"), std::string::npos);
    EXPECT_NE(log.find("Alloc num:" + std::to_string(before) + "\r\n"), std::string::npos);
    FreeMemory(a);
    FreeMemory(c);
}

TEST(MemoryManager, InfoLineShowsPrintableBytesAndHex) {
    struct Case {
        std::vector<unsigned char> bytes;
        const char* expected;
    };
    // Bytes 0x01, 0x1F and 0x80 show as dots, while 0x7F is passed through as it is. A block of 0
    // bytes is expected without an opening bracket.
    const Case cases[] = {
        {{0x61, 0x62, 0x01, 0x63, 0x64}, "data:<ab.cd> [61 62 01 63 64]\r\n"},
        {{}, "data:<> ]\r\n"},
        {{0x41, 0x7F, 0x80, 0x1F}, "data:<A\x7f..> [41 7f 80 1f]\r\n"},
    };
    StartTestLog();
    for (const Case& c : cases) {
        void* block = AllocMemory(c.bytes.size(), "t", 7);
        // An empty vector may return a null data pointer, which memcpy must not be given.
        if (!c.bytes.empty()) memcpy(block, c.bytes.data(), c.bytes.size());
        DumpMemory();
        // The log keeps the dumps of earlier cases, so the expected texts have to differ from one
        // another.
        EXPECT_NE(LogText().find(c.expected), std::string::npos) << c.expected;
        FreeMemory(block);
    }
    // A full 20-byte block shows only its first 16 bytes.
    void* wide = AllocMemory(20, "wide", 1);
    // The size is shown in units of 1024 bytes: 20 / 1024 = 0.0195, printed as 0.020.
    memset(wide, 'x', 20);
    DumpMemory();
    EXPECT_NE(LogText().find("size:20(0.020kb)  file:wide  line:1"), std::string::npos);
    EXPECT_NE(LogText().find("data:<xxxxxxxxxxxxxxxx> [78 78 78 78 78 78 78 78 78 78 78 78 78 78 78 78]\r\n"),
              std::string::npos);
    FreeMemory(wide);
}

TEST(MemoryManager, TheAllocationMacrosRecordTheFileAndLine) {
    StartTestLog();
    // Each __LINE__ - 1 below means the macro call directly above it, so nothing, not even a
    // comment, may come between the two lines.
    void* block = ZB_ALLOC_ZEROED(4);
    const int allocated = __LINE__ - 1;
    block = ZB_REALLOC(block, 8);
    const int reallocated = __LINE__ - 1;
    void* other = ZB_ALLOC(2);
    const int otherLine = __LINE__ - 1;
    DumpMemory();
    std::string log = LogText();
    EXPECT_NE(log.find("file:memory_test.cpp  line:" + std::to_string(reallocated) + " "), std::string::npos) << log;
    EXPECT_NE(log.find("file:memory_test.cpp  line:" + std::to_string(otherLine) + " "), std::string::npos) << log;
    // The reallocation replaced the recorded line, so the first one is gone. The space after the
    // number keeps it from matching the start of a longer number.
    EXPECT_EQ(log.find("line:" + std::to_string(allocated) + " "), std::string::npos);
    FreeMemory(block);
    FreeMemory(other);
}

TEST(MemoryManager, SourceNameKeepsItsLastFifteenCharacters) {
    StartTestLog();
    void* block = AllocMemory(1, "a/very/long/path/to/source.cpp", 65537);
    // The header lies directly before the bytes that the caller gets, so stepping back by its size
    // reaches it.
    auto* header = reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(block) - MEMORY_HEADER_SIZE);
    EXPECT_STREQ(header->sourceName, "h/to/source.cpp");
    EXPECT_EQ(header->line, 1);  // low 16 bits
    FreeMemory(block);
}

TEST(MemoryManager, ReallocKeepsPlaceAndTakesNewId) {
    void* older = AllocMemory(8, "older", 0);
    void* middle = AllocMemory(8, "middle", 0);
    void* newer = AllocMemory(8, "newer", 0);
    // The counter holds the next ID to be given, so the reallocated block is expected to carry
    // exactly this value.
    uint16_t idBefore = GetMemoryIdCounter();
    int64_t total = GetMemoryTotalSize();
    // The block may move when it grows, so the returned pointer replaces the old one and the list
    // must still lead through the new place.
    middle = ReallocMemory(middle, 100000, "moved", 0);
    ASSERT_NE(middle, nullptr);
    EXPECT_EQ(GetMemoryTotalSize(), total - 8 + 100000);
    std::vector<std::string> order;
    ForEachMemoryBlock([](const MemoryBlockHeader* h,
                          void* ctx) { static_cast<std::vector<std::string>*>(ctx)->push_back(h->sourceName); },
                       &order);
    // Blocks from elsewhere may follow in the list; these three are the newest and so come first.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], "newer");
    EXPECT_EQ(order[1], "moved");
    EXPECT_EQ(order[2], "older");
    auto* header = reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(middle) - MEMORY_HEADER_SIZE);
    EXPECT_EQ(header->id, idBefore);
    // The grown part is zero-filled.
    EXPECT_EQ(static_cast<unsigned char*>(middle)[99999], 0);
    EXPECT_EQ(CheckMemory(), 0);
    FreeMemory(older);
    FreeMemory(middle);
    FreeMemory(newer);
}

TEST(MemoryManager, CheckFindsDamagedHeader) {
    StartTestLog();
    void* block = AllocMemory(12, "damaged", 5);
    memset(block, 'k', 12);
    auto* header = reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(block) - MEMORY_HEADER_SIZE);
    EXPECT_EQ(CheckMemory(), 0);
    // The true size is kept so that the header can be repaired before the block is freed.
    uint32_t size = header->size;
    header->size = 999;
    EXPECT_EQ(CheckMemory(), -1);
    EXPECT_NE(LogText().find("以下のメモリ確保情報が破損しました\tsize:999(0.976kb)  file:damaged  line:5"),
              std::string::npos);
    // The data part shows the 12 bytes the block really has, not the 16 the damaged size claims.
    EXPECT_NE(LogText().find("data:<kkkkkkkkkkkk> [6b 6b 6b 6b 6b 6b 6b 6b 6b 6b 6b 6b]\r\n"), std::string::npos);
    header->size = size;
    EXPECT_EQ(CheckMemory(), 0);
    FreeMemory(block);
}

TEST(MemoryManager, IdCounterWrapsAfter65536Operations) {
    uint16_t start = GetMemoryIdCounter();
    void* block = AllocMemory(4, "", 0);
    // One allocation and 65535 reallocations use 65536 IDs, a full turn of the 16-bit counter. The
    // sizes alternate between 4 and 5.
    for (int i = 0; i < 65535; ++i) block = ReallocMemory(block, 4 + (i & 1), "", 0);
    EXPECT_EQ(GetMemoryIdCounter(), start);
    FreeMemory(block);
}

TEST(MemoryManager, SizesThatOverflowTheHeaderAreRefused) {
    int blocks = GetMemoryBlockCount();
    EXPECT_EQ(AllocMemory(SIZE_MAX, "", 0), nullptr);
    // The smallest size that overflows: with the header added it is SIZE_MAX + 1, which wraps to
    // 0.
    EXPECT_EQ(AllocMemory(SIZE_MAX - MEMORY_HEADER_SIZE + 1, "", 0), nullptr);
    void* block = AllocMemory(16, "", 0);
    // The result is not assigned to block: a refused reallocation leaves the old block alive, and
    // it must still be freed below.
    EXPECT_EQ(ReallocMemory(block, SIZE_MAX - 10, "", 0), nullptr);
    EXPECT_EQ(CheckMemory(), 0);
    EXPECT_EQ(GetMemoryBlockCount(), blocks + 1);
    FreeMemory(block);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
}

TEST(MemoryManager, TraceSizeLogsOperationsOnThatSize) {
    StartTestLog();
    g_memorySettings.traceSize = 33;
    void* traced = AllocMemory(33, "traced", 0);
    void* quiet = AllocMemory(34, "quiet", 0);
    FreeMemory(traced);
    FreeMemory(quiet);
    // The setting is global, so it is switched off again for the tests that follow.
    g_memorySettings.traceSize = 0;
    std::string log = LogText();
    EXPECT_NE(log.find("mem alloc  \tsize:33"), std::string::npos);
    EXPECT_NE(log.find("mem free  \tsize:33"), std::string::npos);
    EXPECT_EQ(log.find("quiet"), std::string::npos);
}

}  // namespace zb
