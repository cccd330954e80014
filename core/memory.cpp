// Memory manager: headers, the list of live blocks, totals, tracing, checks
// and the dump. The heap underneath is the C runtime's.
#include "core/memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "platform/os/os.h"

namespace zb {

// Hands out heap blocks with a header placed before the caller's bytes and keeps the live blocks
// in a doubly linked list, newest first, ending at a marker inside the tracker. Allocation,
// resizing and freeing change the links and totals under one guard, then refresh the byte copy in
// each header they touched. CheckMemory compares headers with those copies, so a link changed
// without a refresh would be reported as damage. These operations call the check and dump
// functions while already holding the guard, so the same thread must be able to enter it again.
MemorySettings g_memorySettings;

namespace {
struct Tracker {
    MemoryBlockHeader* head;
    // Sentinel after the oldest block. It gives that block a real neighbour, so linking and
    // unlinking can write next->previous without a special case.
    MemoryBlockHeader endMarker;
    // Wraps to 0 after 65535, so in a long run two live blocks can carry the same ID.
    uint16_t idCounter;
    int64_t totalSize;
    int blockCount;
    OsCriticalSection* guard;
};
Tracker g_tracker;

// The first memory operation may come from any thread; the guard is made once.
void EnsureGuard() {
    // Stored once, inside the static's thread-safe initialisation: threads that come later only read it.
    static OsCriticalSection* section = g_tracker.guard = OsCreateCriticalSection();
    (void)section;
}

// Holds the guard for the enclosing scope, so early returns release it too.
struct GuardHold {
    GuardHold() {
        EnsureGuard();
        OsEnterCriticalSection(g_tracker.guard);
    }
    ~GuardHold() { OsLeaveCriticalSection(g_tracker.guard); }
};

void RefreshGuardCopy(MemoryBlockHeader* header) {
    if (header) memcpy(header->guard, header, MEMORY_GUARDED_BYTES);
}

// Null counts as the end because head stays null until the first allocation puts the marker there.
bool IsEnd(const MemoryBlockHeader* header) { return header == nullptr || header == &g_tracker.endMarker; }

void StoreSourceName(MemoryBlockHeader* header, const char* name) {
    memset(header->sourceName, 0, sizeof(header->sourceName));
    if (!name) return;
    size_t length = strlen(name);
    // Keeps the last 15 characters, so the extension survives: "window_procedure.cpp" (20) is
    // stored as "w_procedure.cpp". The sixteenth byte stays zero as the terminator.
    const char* tail = length > 15 ? name + (length - 15) : name;
    memcpy(header->sourceName, tail, strlen(tail));
}

bool TraceHolds(uint32_t size) {
    // A traceSize of 0 selects blocks of size 0; it does not switch tracing off.
    return g_memorySettings.traceSize < 0 || static_cast<uint32_t>(g_memorySettings.traceSize) == size ||
           g_memorySettings.logAll == 1;
}

// The size as it was last stored by the manager: the header's own field may be damaged.
uint32_t GuardedSize(const MemoryBlockHeader* header) {
    // The guard is a plain byte array, so it is copied into a header object to read the size by
    // name. Only the guarded fields of this local are filled.
    MemoryBlockHeader copy;
    memcpy(&copy, header->guard, MEMORY_GUARDED_BYTES);
    return copy.size;
}

void WriteInfoLine(const MemoryBlockHeader* header) {
    const unsigned char* data = reinterpret_cast<const unsigned char*>(header) + MEMORY_HEADER_SIZE;
    char line[512];
    int length = snprintf(line, sizeof(line), "\tsize:%u(%.3fkb)  file:%s  line:%u  ID:%u  addr:%08llx  data:<",
                          header->size, header->size * 0.0009765625, header->sourceName, header->line, header->id,
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(data)));
    if (length < 0) return;
    // Show at most 16 bytes, and never more than the block really has.
    uint32_t n = header->size < 16 ? header->size : 16;
    if (n > GuardedSize(header)) n = GuardedSize(header);
    for (uint32_t i = 0; i < n; ++i)
        line[length++] = data[i] >= 0x20 && data[i] <= 0x7F ? static_cast<char>(data[i]) : '.';
    memcpy(line + length, "> [", 3);
    length += 3;
    // The limit of 4 is exactly two digits, a blank and the terminator; each byte therefore moves
    // length on by 3, at most 48 for 16 bytes.
    for (uint32_t i = 0; i < n; ++i) length += snprintf(line + length, 4, "%02x ", data[i]);
    // The last blank, or the "[" of an empty block, becomes "]\n".
    memcpy(line + length - 1, "]\n", 3);
    WriteLog(line);
}

void WriteTotalsLine() {
    WriteLogFormat("\tTotal size:%lld(%.3fkb)  Alloc num:%d", static_cast<long long>(g_tracker.totalSize),
                   g_tracker.totalSize * 0.0009765625, g_tracker.blockCount);
}

// The header stores a 32-bit size; larger requests, and those whose header would overflow, are refused.
bool SizeFits(size_t size) { return size <= 0xFFFFFFFFu - MEMORY_HEADER_SIZE; }
}  // namespace

// Returns the address just past the header, with the caller's bytes uncleared. Size 0 still yields
// a block of its own, because the header is always allocated.
void* AllocMemory(size_t size, const char* sourceName, int line) {
    GuardHold hold;
    if (!SizeFits(size)) return nullptr;
    auto* header = static_cast<MemoryBlockHeader*>(malloc(size + MEMORY_HEADER_SIZE));
    if (!header) {
        // Out of heap memory: the live blocks go to the log before the caller gets null.
        DumpMemory();
        CheckMemory();
        return nullptr;
    }
    header->size = static_cast<uint32_t>(size);
    StoreSourceName(header, sourceName);
    header->line = static_cast<uint16_t>(line);
    header->id = g_tracker.idCounter++;
    // The first allocation finds no head and starts the list at the end marker, so the next line
    // always has something to link to.
    if (!g_tracker.head) g_tracker.head = &g_tracker.endMarker;
    g_tracker.head->previous = header;
    header->next = g_tracker.head;
    header->previous = nullptr;
    g_tracker.head = header;
    RefreshGuardCopy(header);
    // The former head, or the marker, has just received a new previous link, so its copy is stale
    // as well.
    RefreshGuardCopy(header->next);
    g_tracker.totalSize += header->size;
    g_tracker.blockCount += 1;
    if (TraceHolds(header->size)) {
        WriteLog("mem alloc  ");
        WriteInfoLine(header);
    }
    if (g_memorySettings.totalsAfterEach) WriteTotalsLine();
    if (g_memorySettings.checkAfterEach) CheckMemory();
    return reinterpret_cast<char*>(header) + MEMORY_HEADER_SIZE;
}

void* AllocMemoryZeroed(size_t size, const char* sourceName, int line) {
    void* pointer = AllocMemory(size, sourceName, line);
    if (pointer) memset(pointer, 0, size);
    return pointer;
}

// Null acts as a plain allocation. Size 0 does not free the block but shrinks it to its header.
// When the heap refuses, null is returned and the old block stays valid and listed.
void* ReallocMemory(void* pointer, size_t size, const char* sourceName, int line) {
    if (!pointer) return AllocMemory(size, sourceName, line);
    GuardHold hold;
    if (!SizeFits(size)) return nullptr;
    auto* old = reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(pointer) - MEMORY_HEADER_SIZE);
    uint32_t oldSize = old->size;
    // Must be settled before realloc, since the old address may no longer be used afterwards.
    bool wasHead = old == g_tracker.head;
    auto* header = static_cast<MemoryBlockHeader*>(realloc(old, size + MEMORY_HEADER_SIZE));
    if (!header) {
        DumpMemory();
        return nullptr;
    }
    // Clears only the grown part: going from 100 to 160 bytes zeroes the 60 bytes from offset 100.
    if (size > oldSize) memset(reinterpret_cast<char*>(header) + MEMORY_HEADER_SIZE + oldSize, 0, size - oldSize);
    StoreSourceName(header, sourceName);
    header->line = static_cast<uint16_t>(line);
    header->id = g_tracker.idCounter++;
    // The block may have moved. Its own links came along with its contents, but both neighbours,
    // and head if it was the newest, still hold the old address.
    header->next->previous = header;
    if (header->previous) header->previous->next = header;
    if (wasHead) g_tracker.head = header;
    // The signed 64-bit cast lets a shrink lower the total: 40 after 100 adds -60.
    g_tracker.totalSize += static_cast<int64_t>(size) - oldSize;
    header->size = static_cast<uint32_t>(size);
    RefreshGuardCopy(header);
    RefreshGuardCopy(header->next);
    RefreshGuardCopy(header->previous);
    if (TraceHolds(header->size)) {
        WriteLog("mem realloc  ");
        WriteInfoLine(header);
    }
    if (g_memorySettings.totalsAfterEach) WriteTotalsLine();
    if (g_memorySettings.checkAfterEach) CheckMemory();
    return reinterpret_cast<char*>(header) + MEMORY_HEADER_SIZE;
}

// The pointer must come from this manager, because the header is found by stepping back a fixed
// distance. Null is ignored.
void FreeMemory(void* pointer) {
    if (!pointer) return;
    GuardHold hold;
    auto* header = reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(pointer) - MEMORY_HEADER_SIZE);
    g_tracker.totalSize -= header->size;
    g_tracker.blockCount -= 1;
    // Runs while the block is still linked, so its own header is checked too. The result does not
    // stop the release.
    if (g_memorySettings.checkAfterEach) CheckMemory();
    if (header->next) header->next->previous = header->previous;
    if (header->previous) header->previous->next = header->next;
    if (header == g_tracker.head) g_tracker.head = header->next;
    RefreshGuardCopy(header->previous);
    RefreshGuardCopy(header->next);
    if (TraceHolds(header->size)) {
        WriteLog("mem free  ");
        WriteInfoLine(header);
    }
    if (g_memorySettings.totalsAfterEach) WriteTotalsLine();
    // Comes last because the trace line above still reads the header and the data.
    free(header);
}

// Covers headers only, not the callers' bytes. It stops at the first mismatch with -1, before
// following a next link that may itself be damaged.
int CheckMemory() {
    GuardHold hold;
    for (MemoryBlockHeader* header = g_tracker.head; !IsEnd(header); header = header->next) {
        if (memcmp(header, header->guard, MEMORY_GUARDED_BYTES) != 0) {
            WriteLog("以下のメモリ確保情報が破損しました");
            WriteInfoLine(header);
            return -1;
        }
    }
    return 0;
}

void DumpMemory() {
    GuardHold hold;
    WriteLog("\n");
    WriteLog("Alloc memory dump\n");
    for (MemoryBlockHeader* header = g_tracker.head; !IsEnd(header); header = header->next) WriteInfoLine(header);
    WriteTotalsLine();
    WriteLog("\n");
}

int GetMemoryBlockCount() {
    GuardHold hold;
    return g_tracker.blockCount;
}

int64_t GetMemoryTotalSize() {
    GuardHold hold;
    return g_tracker.totalSize;
}

uint16_t GetMemoryIdCounter() {
    GuardHold hold;
    return g_tracker.idCounter;
}

// The next link is read after visit returns, so visit must not free or resize the block it is
// given.
void ForEachMemoryBlock(void (*visit)(const MemoryBlockHeader* header, void* context), void* context) {
    GuardHold hold;
    for (MemoryBlockHeader* header = g_tracker.head; !IsEnd(header); header = header->next) visit(header, context);
}

}  // namespace zb
