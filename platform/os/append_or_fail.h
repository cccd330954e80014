// Growing a list in code that must not throw: the append that reports a lack of memory as false
// instead of letting std::bad_alloc out.
#pragma once

#include <vector>

namespace zb {

// Appends `item`; false, with the list unchanged, when memory runs out.
template <class T>
bool AppendOrFail(std::vector<T>& list, const T& item) noexcept {
    try {
        list.push_back(item);
        return true;
    } catch (...) {
        // Appending throws only when memory runs out. Catching std::bad_alloc by name would put a global
        // reference to its type information into the archive.
        return false;
    }
}

}  // namespace zb
