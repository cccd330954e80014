// The twelve operations on named files the library reads through (`FileOps`),
// the directory-entry record they list into, and the choice of back end.
//
// Two back ends exist: the archive front (the default), which looks a name up
// in ZBA archives before the file system and hands out handles
// slot | 0xF0000000, and the plain files alone (plain-files setting 1), whose
// handles are PlainFile records. The table is copied as a whole by users that
// keep their own (the movie decoder), so its order never changes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/clock.h"
#include "file/stream_ops.h"

namespace zb {

constexpr int FILE_INFO_NAME_BYTES = 260;

struct FileInfo {
    char name[FILE_INFO_NAME_BYTES];  // zero-terminated
    int isDirectory;
    int size;                // low 32 bits
    int sizeHigh;            // high 32 bits
    DateTime creationTime;   // local time
    DateTime lastWriteTime;  // local time
};

// A find handle: -1 when nothing matched.
using FindHandle = intptr_t;
constexpr FindHandle FIND_NONE = -1;

struct FileOps {
    // 0 on failure. The library's loaders pass use cache 0, reserved 1, asynchronous 0.
    StreamHandle (*open)(const char* fileName, int useCache, int reserved, int asynchronous);
    int (*close)(StreamHandle handle);
    int64_t (*tell)(StreamHandle handle);
    int (*seek)(StreamHandle handle, int64_t offset, int origin);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle handle);
    int (*endOfFile)(StreamHandle handle);
    int (*idleCheck)(StreamHandle handle);
    // 0 or -1.
    int (*setCurrentDirectory)(const char* path);
    int (*getCurrentDirectory)(char* buffer, size_t bufferSize);
    // FIND_NONE when nothing matches.
    FindHandle (*findFirst)(const char* pathPattern, FileInfo* info);
    // 0, or -1 when there is no further match.
    int (*findNext)(FindHandle find, FileInfo* info);
    int (*findClose)(FindHandle find);
};

// The operations now installed (the archive front until SelectFileBackend says otherwise).
const FileOps* GetFileOps();
// The two built-in back ends.
const FileOps* GetArchiveFrontFileOps();
const FileOps* GetPlainFileOps();

// Null installs the default chosen by the plain-files setting; a table is copied in. Returns 0.
int SelectFileBackend(const FileOps* table = nullptr);

}  // namespace zb
