// The replaced operator new (see failing_new.h). The non-throwing and array forms of the standard
// library call this one, so refusing here refuses them all.
#include "tests/out_of_memory/failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace zb {
namespace {
std::atomic<bool> g_armed{false};
std::atomic<int> g_granted{0};
std::atomic<int> g_refused{0};
}  // namespace

void RefuseAllocationsAfter(int granted) {
    g_granted.store(granted);
    g_refused.store(0);
    g_armed.store(true);
}

int StopRefusingAllocations() {
    g_armed.store(false);
    return g_refused.load();
}

}  // namespace zb

void* operator new(std::size_t size) {
    if (zb::g_armed.load() && zb::g_granted.fetch_sub(1) <= 0) {
        zb::g_refused.fetch_add(1);
        throw std::bad_alloc();
    }
    void* block = std::malloc(size ? size : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
