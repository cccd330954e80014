// The file layer's steps in the library's start and end sequences, and the
// file utilities other subsystems use (temporary files).
#pragma once

#include <cstddef>

#include "file/file_ops.h"
#include "platform/os/os.h"

namespace zb {

// Closes every archive that nobody holds any more (start and end of the library).
void ReleaseUnusedArchives();
// The current directory through the installed file operations; 0 or -1.
int GetCurrentDirectoryInto(char* buffer, size_t bufferSize);
int SetCurrentDirectoryFrom(const char* path);
// Installs the stream operations the loaders read through (the file streams).
void InstallDefaultStreamOps();

// Creates a new, empty temporary file in TMPDIR (else /tmp) under a unique
// name, exclusively, and opens it for writing; the full name goes to outName
// (at least OS_MAX_PATH bytes) when given. Null when no file can be made.
OsFile* CreateTempFile(char* outName);

}  // namespace zb
