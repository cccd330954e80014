// The POSIX calls the tests use that the Windows C library lacks or names otherwise (included into every test
// source there).
#pragma once

#include <direct.h>
#include <stdlib.h>

namespace zb {

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name)) return 0;
    return _putenv_s(name, value);
}

// An empty value removes the variable.
inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

// Windows folders have no mode bits.
inline int mkdir(const char* path, int /*mode*/) { return _mkdir(path); }

}  // namespace zb

using zb::mkdir;
using zb::setenv;
using zb::unsetenv;
