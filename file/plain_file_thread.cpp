// The file thread of a threaded plain file: one command at a time, and the
// read-ahead into the cache while no command comes for 100 ms.
#include <cstring>

#include "file/plain_file.h"
#include "file/plain_file_internal.h"

namespace zb {

namespace {
// The cache's valid bytes move to its front so the free part follows them.
void CompactCache(PlainFile* file) {
    if (file->cacheStart == 0) return;
    // The ranges can overlap, hence memmove. cachePosition stays as it is, because the first valid
    // byte is still the same byte of the file.
    memmove(file->cache, file->cache + file->cacheStart, file->cacheFill);
    file->cacheStart = 0;
}

// Tops the cache up with one read. With cachePosition 4096 and 1000 valid bytes, it reads from
// 5096 into the space behind them.
void ReadAhead(PlainFile* file) {
    if (!file->threadFile || file->cacheFill >= PLAIN_FILE_CACHE_BYTES) return;
    CompactCache(file);
    int64_t from = file->cachePosition + static_cast<int64_t>(file->cacheFill);
    if (from >= file->size || OsSeekFile(file->threadFile, from, OS_SEEK_SET) < 0) return;
    int64_t got = OsReadFile(file->threadFile, file->cache + file->cacheFill, PLAIN_FILE_CACHE_BYTES - file->cacheFill);
    if (got > 0) file->cacheFill += static_cast<size_t>(got);
}

// The position is set even though nothing is cached: the next read-ahead starts there, and a read
// from there can then use the cache.
void EmptyCacheAt(PlainFile* file, int64_t position) {
    file->cachePosition = position;
    file->cacheStart = 0;
    file->cacheFill = 0;
}

// Serves a read from the cache first and from the file for the rest. For 300 bytes at 5000 with
// 100 cached, it copies 100, reads 200 at 5100 and restarts the empty cache at 5300.
void PerformRead(PlainFile* file) {
    unsigned char* destination = file->readDestination;
    size_t length = file->readLength;
    int64_t position = file->readPosition;
    // Only a read that starts exactly at the first cached byte can use the cache; another goes to
    // the file and moves the cache behind itself.
    if (file->cache && position == file->cachePosition && file->cacheFill > 0) {
        size_t taken = length < file->cacheFill ? length : file->cacheFill;
        memcpy(destination, file->cache + file->cacheStart, taken);
        destination += taken;
        position += static_cast<int64_t>(taken);
        length -= taken;
        file->cachePosition += static_cast<int64_t>(taken);
        file->cacheStart += taken;
        file->cacheFill -= taken;
        if (file->cacheFill == 0) file->cacheStart = 0;
    }
    // When the cache covered the whole request, its remaining bytes stay valid for the next read.
    if (length == 0) return;
    int64_t got = -1;
    if (file->threadFile && OsSeekFile(file->threadFile, position, OS_SEEK_SET) >= 0)
        got = OsReadFile(file->threadFile, destination, length);
    // The caller has counted the whole request as read: what the file no longer has reads as zeros.
    size_t filled = got > 0 ? static_cast<size_t>(got) : 0;
    if (filled < length) memset(destination + filled, 0, length - filled);
    if (file->cache) EmptyCacheAt(file, position + static_cast<int64_t>(length));
}
}  // namespace

// Runs until the open fails or the end command comes. Results are written before done is
// signalled, since the caller goes on from that moment.
uint32_t PlainFileThread(void* argument) {
    auto* file = static_cast<PlainFile*>(argument);
    for (;;) {
        // A nonzero result means the wait timed out, and each timeout allows one read-ahead. A
        // request arriving during it stays signalled and is seen by the next wait.
        if (file->cache) {
            while (OsWaitEvent(file->requestEvent, PLAIN_FILE_READ_AHEAD_IDLE_MS) != 0) ReadAhead(file);
        } else {
            OsWaitEvent(file->requestEvent, -1);
        }
        // The event is manual-reset, so without this the same command would run again. It must
        // come before done is signalled, or the caller's next request could be wiped out.
        OsResetEvent(file->requestEvent);
        OsResetEvent(file->doneEvent);
        switch (file->command) {
            case PLAIN_FILE_OPEN:
                file->threadFile = OsOpenFile(file->fileName, OS_OPEN_READ, false);
                if (!file->threadFile) {
                    // OpenThreaded looks at this flag after done, then joins the thread and
                    // releases its events and cache.
                    file->openFailed = 1;
                    file->threadEnded = 1;
                    OsSetEvent(file->doneEvent);
                    return 0;
                }
                if (file->cache) EmptyCacheAt(file, 0);
                break;
            case PLAIN_FILE_CLOSE_FILE:
                OsCloseFile(file->threadFile);
                file->threadFile = nullptr;
                break;
            case PLAIN_FILE_READ: PerformRead(file); break;
            case PLAIN_FILE_SEEK:
                if (file->threadFile) OsSeekFile(file->threadFile, file->seekPosition, OS_SEEK_SET);
                // Cached bytes are dropped even when the target lies among them.
                if (file->cache) EmptyCacheAt(file, file->seekPosition);
                break;
            case PLAIN_FILE_END_THREAD:
                if (file->threadFile) OsCloseFile(file->threadFile);
                file->threadFile = nullptr;
                file->threadEnded = 1;
                // ClosePlainFile waits for done before it joins the thread, so the signal is
                // needed on this way out too.
                OsSetEvent(file->doneEvent);
                return 0;
        }
        OsSetEvent(file->doneEvent);
    }
}

}  // namespace zb
