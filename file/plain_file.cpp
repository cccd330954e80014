// Plain-file operations, direct and threaded (the thread is plain_file_thread.cpp).
#include "file/plain_file.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "file/plain_file_internal.h"

namespace zb {

namespace {
// A hand-over: wait until the thread is idle, store the command's parameters,
// then SendCommand. Only one command is in flight at a time.
void WaitUntilIdle(PlainFile* file) { OsWaitEvent(file->doneEvent, -1); }

void SendCommand(PlainFile* file, int command) {
    file->command = command;
    OsResetEvent(file->doneEvent);
    OsSetEvent(file->requestEvent);
}

void HandOverCommand(PlainFile* file, int command) {
    WaitUntilIdle(file);
    SendCommand(file, command);
}

void ReleaseThreadResources(PlainFile* file) {
    if (file->cache) FreeMemory(file->cache);
    file->cache = nullptr;
    if (file->requestEvent) OsDestroyEvent(file->requestEvent);
    if (file->doneEvent) OsDestroyEvent(file->doneEvent);
    file->requestEvent = file->doneEvent = nullptr;
}

PlainFile* OpenThreaded(PlainFile* file, const char* fileName) {
    OsFile* probe = OsOpenFile(fileName, OS_OPEN_READ, false);
    if (!probe) return nullptr;
    file->size = OsGetFileSize(probe);
    OsCloseFile(probe);
    if (file->size < 0) return nullptr;
    if (file->useCache) {
        file->cache = static_cast<unsigned char*>(ZB_ALLOC(PLAIN_FILE_CACHE_BYTES));
        if (!file->cache) {
            WriteLog("ファイル読み込みキャッシュ用メモリの確保に失敗しました\n");
            return nullptr;
        }
    }
    file->requestEvent = OsCreateEvent(false);
    file->doneEvent = OsCreateEvent(true);
    file->thread = file->requestEvent && file->doneEvent ? OsCreateThread(PlainFileThread, file) : nullptr;
    if (!file->thread) {
        ReleaseThreadResources(file);
        WriteLog("ファイルアクセス専用スレッドの作成に失敗しました\n");
        return nullptr;
    }
    WaitUntilIdle(file);
    snprintf(file->fileName, sizeof(file->fileName), "%s", fileName);
    SendCommand(file, PLAIN_FILE_OPEN);
    WaitUntilIdle(file);
    if (file->openFailed) {
        OsWaitThread(file->thread, -1);
        OsCloseThread(file->thread);
        file->thread = nullptr;
        ReleaseThreadResources(file);
        WriteLog("ファイルのオープンに失敗しました\n");
        return nullptr;
    }
    return file;
}
}  // namespace

PlainFile* OpenPlainFile(const char* name, int useCache, int reserved, int asynchronous) {
    (void)reserved;
    if (!name || strlen(name) >= sizeof(PlainFile::fileName)) return nullptr;
    // Programs name their files as a file system without case would find them: a name that is not
    // there as spelled is looked up without case.
    char fileName[sizeof(PlainFile::fileName)];
    strcpy(fileName, name);
    OsDirectoryEntry status;
    bool found = OsGetFileStatus(fileName, &status);
    if (!found) {
        bool exists = false;
        if (!OsResolveNameCase(name, fileName, sizeof(fileName), &exists) || !exists) return nullptr;
        found = OsGetFileStatus(fileName, &status);
    }
    // A folder opens for reading on this system but reads nothing: it is no file.
    if (!found || status.isDirectory) return nullptr;
    auto* file = static_cast<PlainFile*>(ZB_ALLOC_ZEROED(sizeof(PlainFile)));
    if (!file) return nullptr;
    file->useCache = useCache != 0;
    file->asynchronous = asynchronous != 0;
    file->threaded = file->useCache || file->asynchronous;
    if (file->threaded) {
        if (!OpenThreaded(file, fileName)) {
            FreeMemory(file);
            return nullptr;
        }
    } else {
        file->systemFile = OsOpenFile(fileName, OS_OPEN_READ, false);
        file->size = file->systemFile ? OsGetFileSize(file->systemFile) : -1;
        if (file->size < 0) {
            if (file->systemFile) OsCloseFile(file->systemFile);
            FreeMemory(file);
            return nullptr;
        }
    }
    file->position = 0;
    file->endFlag = 0;
    return file;
}

int ClosePlainFile(PlainFile* file) {
    if (!file) return -1;
    if (!file->threaded) {
        OsCloseFile(file->systemFile);
    } else {
        HandOverCommand(file, PLAIN_FILE_END_THREAD);
        WaitUntilIdle(file);
        OsWaitThread(file->thread, -1);
        OsCloseThread(file->thread);
        ReleaseThreadResources(file);
    }
    FreeMemory(file);
    return 0;
}

int64_t TellPlainFile(PlainFile* file) { return file ? file->position : -1; }

int SeekPlainFile(PlainFile* file, int64_t offset, int origin) {
    if (!file) return -1;
    int64_t target;
    if (!SeekTarget(offset, origin, file->position, file->size, &target)) return -1;
    // Beyond the end is allowed (the next read finds the end); before the start is not.
    if (target < 0) return -1;
    if (file->threaded && file->cache) {
        // The cache starts anew at the target, so the read-ahead fills from there.
        WaitUntilIdle(file);
        file->seekPosition = target;
        SendCommand(file, PLAIN_FILE_SEEK);
    } else if (file->threaded) {
        // Without a cache the thread has nothing to move: every read command carries its own position.
    } else if (OsSeekFile(file->systemFile, target, OS_SEEK_SET) < 0) {
        return -1;
    }
    file->position = target;
    file->endFlag = 0;
    return 0;
}

size_t ReadPlainFile(void* buffer, size_t elementSize, size_t count, PlainFile* file) {
    if (!file || elementSize == 0) return 0;
    int64_t left = file->size - file->position;
    if (left <= 0 || static_cast<uint64_t>(left) < elementSize) {
        file->endFlag = 1;
        return 0;
    }
    uint64_t whole = static_cast<uint64_t>(left) / elementSize;
    if (count > whole) count = static_cast<size_t>(whole);
    size_t bytes = count * elementSize;
    if (bytes == 0) return 0;
    if (file->threaded) {
        WaitUntilIdle(file);
        file->readDestination = static_cast<unsigned char*>(buffer);
        file->readPosition = file->position;
        file->readLength = bytes;
        SendCommand(file, PLAIN_FILE_READ);
        if (!file->asynchronous) WaitUntilIdle(file);
        file->position += static_cast<int64_t>(bytes);
        return count;
    }
    int64_t got = OsReadFile(file->systemFile, buffer, bytes);
    if (got <= 0) return 0;
    file->position += got;
    return static_cast<size_t>(got) / elementSize;
}

int PlainFileEndOfFile(PlainFile* file) { return file && file->endFlag ? -1 : 0; }

int PlainFileIdleCheck(PlainFile* file) {
    if (!file) return 1;
    if (!file->threaded) return 1;
    return OsWaitEvent(file->doneEvent, 0) == 0 ? 1 : 0;
}

}  // namespace zb
