// Core costs: the uncontended library lock and the memory manager against malloc.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "core/library_lock.h"
#include "core/memory.h"

namespace zb {

// The enter and leave pair runs on the one benchmark thread, so the time is that of both calls
// together with nobody waiting.
static void BM_LibraryLockEnterLeave(benchmark::State& state) {
    for (auto _ : state) {
        EnterLibraryLock();
        LeaveLibraryLock();
    }
}
BENCHMARK(BM_LibraryLockEnterLeave);

static void BM_AllocFree(benchmark::State& state) {
    // Block size in bytes from the Arg values at registration: 64, then 4096.
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = ZB_ALLOC(size);
        benchmark::DoNotOptimize(block);
        FreeMemory(block);
    }
}
BENCHMARK(BM_AllocFree)->Arg(64)->Arg(4096);

static void BM_AllocFree_Malloc(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* block = malloc(size);
        // Makes the pointer count as used; otherwise the compiler may drop a malloc and free pair
        // whose block is never touched.
        benchmark::DoNotOptimize(block);
        free(block);
    }
}
BENCHMARK(BM_AllocFree_Malloc)->Arg(64)->Arg(4096);

}  // namespace zb
