// Growing a list in code that must not throw: the append that reports a lack of memory as false
// instead of letting std::bad_alloc out.
#pragma once

#include <new>
#include <vector>

namespace zb {

// Appends `item`; false, with the list unchanged, when memory runs out.
template <class T>
bool AppendOrFail(std::vector<T>& list, const T& item) noexcept {
    try {
        list.push_back(item);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace zb
