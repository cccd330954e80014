// The memory manager: every allocation of the library goes through here.
//
// Each block carries a header (MEMORY_HEADER_SIZE bytes) with the caller's
// source name and line, an ID, its size, the links of the list of live blocks
// and a guard copy of all of these, so damage to a header is found by
// CheckMemory and leaks are listed by DumpMemory at the end of the library.
// Any thread may call it; one critical section guards the tracker.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

struct MemoryBlockHeader {
    char sourceName[16];
    uint16_t id;
    uint16_t line;
    uint32_t size;
    MemoryBlockHeader* next;      // next older block, the end marker after the oldest
    MemoryBlockHeader* previous;  // next newer block, null for the newest
    // Byte copy of the fields above, refreshed whenever one of them changes.
    unsigned char guard[16 + 2 + 2 + 4 + 2 * sizeof(void*)];
};
constexpr size_t MEMORY_GUARDED_BYTES = sizeof(MemoryBlockHeader::guard);
constexpr size_t MEMORY_HEADER_SIZE = sizeof(MemoryBlockHeader);
static_assert(MEMORY_HEADER_SIZE % 16 == 0, "user blocks keep the heap's alignment");

struct MemorySettings {
    int logAll;
    int traceSize;  // negative: every operation; else operations on blocks of this size
    int totalsAfterEach;
    int checkAfterEach;
};
extern MemorySettings g_memorySettings;

void* AllocMemory(size_t size, const char* sourceName, int line);
void* AllocMemoryZeroed(size_t size, const char* sourceName, int line);
void* ReallocMemory(void* pointer, size_t size, const char* sourceName, int line);
void FreeMemory(void* pointer);
void DumpMemory();
int CheckMemory();

// Live-block figures, for tests and reports.
int GetMemoryBlockCount();
int64_t GetMemoryTotalSize();
// The ID the next allocation will get.
uint16_t GetMemoryIdCounter();
// Calls visit for every live block, newest first, inside the tracker's guard.
void ForEachMemoryBlock(void (*visit)(const MemoryBlockHeader* header, void* context), void* context);

// The library's allocations: each block records the base name of the file that allocated it and the line, so
// the dump at the end shows where a leaked block came from.
#define ZB_ALLOC(size) ::zb::AllocMemory((size), __FILE_NAME__, __LINE__)
#define ZB_ALLOC_ZEROED(size) ::zb::AllocMemoryZeroed((size), __FILE_NAME__, __LINE__)
#define ZB_REALLOC(pointer, size) ::zb::ReallocMemory((pointer), (size), __FILE_NAME__, __LINE__)

}  // namespace zb
