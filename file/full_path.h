// Full-path normalisation of the names programs pass to the library.
//
// On this platform "/" is the root and there are no drive letters; "\" and
// "/" both separate components (programs written for the library use "\"),
// and the second byte of a Shift-JIS pair is never taken for a separator.
// Results are absolute paths joined with "/", without a trailing separator
// (the root itself is "/").
#pragma once

#include <cstddef>

namespace zb {

// A path starting with a separator is absolute; any other is relative to the
// base directory (the current directory when null). "." is skipped, ".."
// removes the last component (never the root), an empty component between two
// separators makes the result -1, a trailing separator is dropped.
// -1 also when the result does not fit outSize.
int MakeFullPath(const char* path, char* out, size_t outSize, const char* baseDirectory);
// The graphics variant: a leading pair of separators starts a network path
// (the result starts with "//"), and empty components are skipped.
int MakeFullPathAllowingNetwork(const char* path, char* out, size_t outSize, const char* baseDirectory);
// The archive-lookup variant: as the graphics one, always from the current
// directory, and with ASCII a-z upper-cased (Shift-JIS pairs left alone).
int MakeFullPathForArchiveLookup(const char* path, char* out, size_t outSize);

}  // namespace zb
