// Library paths (Shift-JIS, "\" or "/" separated) to and from the UTF-16 the
// wide Win32 file functions take.
#pragma once

#include <cstddef>

namespace zb {

// The path in UTF-16 with "\" separators; false when it does not fit or is not valid.
bool OsWidePath(const char* name, wchar_t* out, size_t outCount);
// A UTF-16 name back in the library's encoding; false when it does not fit or cannot be represented.
bool OsNarrowName(const wchar_t* name, char* out, size_t outSize);

}  // namespace zb
