// Plain files: a file of the file system read either directly or through a
// thread of its own (when a read-ahead cache or asynchronous reads are asked
// for).
//
// The file thread takes one command at a time from its caller: the caller
// waits for the done event (signalled while the thread is idle), sets the
// command, resets done and signals the request event. With a cache, the
// thread fills up to PLAIN_FILE_CACHE_BYTES ahead of the last read whenever it
// has had no command for PLAIN_FILE_READ_AHEAD_IDLE_MS. Asynchronous reads
// return at once; the caller polls PlainFileIdleCheck. A file is used by one
// caller thread at a time; the layer takes no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/file_ops.h"
#include "platform/os/os.h"

namespace zb {

constexpr size_t PLAIN_FILE_CACHE_BYTES = 131072;
constexpr int PLAIN_FILE_READ_AHEAD_IDLE_MS = 100;

enum PlainFileCommand {
    PLAIN_FILE_OPEN = 0,
    PLAIN_FILE_CLOSE_FILE = 1,
    PLAIN_FILE_READ = 2,
    PLAIN_FILE_SEEK = 3,
    PLAIN_FILE_END_THREAD = 4
};

struct PlainFile {
    OsFile* systemFile;  // direct mode
    int threaded;        // use cache or asynchronous was asked for
    int useCache;
    int asynchronous;
    int endFlag;       // set when a read finds less than one whole element left
    int64_t position;  // logical read position
    int64_t size;      // file size at open

    // Threaded mode. The command fields are touched by the caller only while
    // the thread is idle (done signalled) and by the thread only while it
    // works on a command.
    OsThread* thread;
    OsFile* threadFile;
    OsEvent* requestEvent;  // manual-reset; signalled to hand a command over
    OsEvent* doneEvent;     // manual-reset; signalled while the thread is idle
    int command;
    int threadEnded;
    int openFailed;
    char fileName[OS_MAX_PATH];
    unsigned char* readDestination;
    int64_t readPosition;
    size_t readLength;
    int64_t seekPosition;

    // The read-ahead cache: bytes cache[cacheStart .. cacheStart + cacheFill)
    // hold the file from cachePosition on. Touched by the thread only.
    unsigned char* cache;
    int64_t cachePosition;
    size_t cacheStart;
    size_t cacheFill;
};

// Null on failure (logged for the cache, thread and threaded-open failures).
PlainFile* OpenPlainFile(const char* fileName, int useCache, int reserved, int asynchronous);
// 0, or -1 when closing the system file failed.
int ClosePlainFile(PlainFile* file);
int64_t TellPlainFile(PlainFile* file);
// target = offset from the start, the position or the end; a negative target is refused (-1).
// Threaded: handed to the thread without waiting.
int SeekPlainFile(PlainFile* file, int64_t offset, int origin);
// Whole elements only: fewer than one whole element left sets the end flag and reads nothing.
size_t ReadPlainFile(void* buffer, size_t elementSize, size_t count, PlainFile* file);
int PlainFileEndOfFile(PlainFile* file);
// 1 when not threaded or when the thread is idle.
int PlainFileIdleCheck(PlainFile* file);

// Directory listing over the file system with the archive pattern rules.
FindHandle FindFirstPlainFile(const char* pathPattern, FileInfo* info);
int FindNextPlainFile(FindHandle find, FileInfo* info);
int FindClosePlainFile(FindHandle find);

// Fills a FileInfo's times from seconds since 1970 (local time).
void SetFileInfoTime(DateTime* out, int64_t unixSeconds);

}  // namespace zb
