// The plain-files back end: the PlainFile operations as a FileOps table
// (installed when the plain-files setting is 1). Handles are PlainFile records.
#include "file/file_ops.h"
#include "file/plain_file.h"

namespace zb {

namespace {
// Adapts the plain-file functions to the signatures of the FileOps table. A stream handle is the
// PlainFile pointer itself, cast on the way out of open and back in each later call, so no lookup
// table is needed. The directory functions go straight to the system, and the listing functions
// are entered as they are.
PlainFile* AsPlain(StreamHandle handle) { return reinterpret_cast<PlainFile*>(handle); }

StreamHandle PlainOpen(const char* fileName, int useCache, int reserved, int asynchronous) {
    return reinterpret_cast<StreamHandle>(OpenPlainFile(fileName, useCache, reserved, asynchronous));
}
int PlainClose(StreamHandle handle) { return ClosePlainFile(AsPlain(handle)); }
int64_t PlainTell(StreamHandle handle) { return TellPlainFile(AsPlain(handle)); }
int PlainSeek(StreamHandle handle, int64_t offset, int origin) {
    return SeekPlainFile(AsPlain(handle), offset, origin);
}
size_t PlainRead(void* buffer, size_t elementSize, size_t count, StreamHandle handle) {
    // ReadPlainFile passes its buffer on unchecked, so a null one is stopped here and counts as
    // nothing read.
    return buffer ? ReadPlainFile(buffer, elementSize, count, AsPlain(handle)) : 0;
}
int PlainEndOfFile(StreamHandle handle) { return PlainFileEndOfFile(AsPlain(handle)); }
int PlainIdleCheck(StreamHandle handle) { return PlainFileIdleCheck(AsPlain(handle)); }
// The system call's true or false becomes the table's 0 or -1.
int PlainSetCurrentDirectory(const char* path) { return path && OsSetCurrentDirectory(path) ? 0 : -1; }
int PlainGetCurrentDirectory(char* buffer, size_t bufferSize) {
    return buffer && OsGetCurrentDirectory(buffer, bufferSize) ? 0 : -1;
}

// The entries are matched to the FileOps members by position, so their order must follow that
// structure.
const FileOps g_plainOps = {PlainOpen,
                            PlainClose,
                            PlainTell,
                            PlainSeek,
                            PlainRead,
                            PlainEndOfFile,
                            PlainIdleCheck,
                            PlainSetCurrentDirectory,
                            PlainGetCurrentDirectory,
                            FindFirstPlainFile,
                            FindNextPlainFile,
                            FindClosePlainFile};
}  // namespace

const FileOps* GetPlainFileOps() { return &g_plainOps; }

}  // namespace zb
