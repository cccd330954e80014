// Placeholder start and end steps until the stream-file layer is built:
// the current directory comes straight from the system.
#include "file/file_system.h"

#include "platform/os/os.h"

void ReleaseUnusedArchives() {}
void SelectFileBackend() {}
int FileGetCurrentDirectory(char* out, size_t outSize) { return OsGetCurrentDirectory(out, outSize) ? 0 : -1; }
int FileSetCurrentDirectory(const char* path) { return OsSetCurrentDirectory(path) ? 0 : -1; }
void InstallDefaultStreamOps() {}
