// The file layer's steps in the library's start and end sequences.
#pragma once

#include <cstddef>

// Closes archives that nobody holds any more.
void ReleaseUnusedArchives();
// Installs the threaded or the direct file back end.
void SelectFileBackend();
// The current directory through the installed file operations.
int FileGetCurrentDirectory(char* out, size_t outSize);
int FileSetCurrentDirectory(const char* path);
// Installs the stream operations the loaders read through.
void InstallDefaultStreamOps();
