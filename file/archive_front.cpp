// The archive front: the default file operations. A name is resolved against
// the archives first and read from the archive that covers it, else opened as
// a plain file. Open files live in a table of 512 slots; a handle is the slot
// index OR 0xF0000000.
#include <cstring>

#include "core/log.h"
#include "core/memory.h"
#include "file/archive.h"
#include "file/file_ops.h"
#include "file/plain_file.h"

namespace zb {

namespace {
// Sends each file operation either to the archive reader or to the plain-file layer. FrontOpen
// makes that choice once and keeps it in inArchive; later calls fetch the record through SlotOf
// and branch on the flag. Listings work the same way with a FrontFind, but their handle is the
// record's own address instead of a slot number. Once ResolveArchivePath has succeeded,
// ReleaseArchive must follow exactly once, on a failed open or search as well as on close. The
// current-directory calls go straight to the system.
constexpr int FRONT_FILE_SLOTS = 512;
constexpr StreamHandle FRONT_HANDLE_TAG = 0xF0000000u;

// One open file. inArchive selects which members count: entry and archiveIndex when it is 1, plain
// when it is 0. The record is allocated zeroed, so a plain file needs no explicit flag.
struct FrontFile {
    int inArchive;
    PlainFile* plain;
    int archiveIndex;
    ArchiveEntryStream entry;
};

FrontFile* g_files[FRONT_FILE_SLOTS];
// Equals the number of non-null slots in g_files; FrontOpen and FrontClose change both together.
int g_openFileCount;

FrontFile* SlotOf(StreamHandle handle) {
    // All bits above the index must be the tag: a record pointer never passes for a slot.
    if ((handle & ~static_cast<StreamHandle>(0x0FFFFFFFu)) != FRONT_HANDLE_TAG) return nullptr;
    StreamHandle index = handle & 0x0FFFFFFFu;
    // The range test comes before the table access, and a free slot gives null too, so a handle
    // that was already closed is refused until its slot is reused.
    return index < FRONT_FILE_SLOTS ? g_files[index] : nullptr;
}

StreamHandle FrontOpen(const char* fileName, int useCache, int reserved, int asynchronous) {
    if (g_openFileCount >= FRONT_FILE_SLOTS) {
        WriteLog("同時に開けるファイルの数が限界を超えました\n");
        return 0;
    }
    // The lowest free slot is taken. It is only filled at the end of the function, so the failure
    // returns before that have no slot to give back.
    int slot = 0;
    while (slot < FRONT_FILE_SLOTS && g_files[slot]) ++slot;
    if (slot == FRONT_FILE_SLOTS || !fileName) return 0;
    auto* file = static_cast<FrontFile*>(ZB_ALLOC_ZEROED(sizeof(FrontFile)));
    if (!file) {
        WriteLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
        return 0;
    }
    int archiveIndex = -1;
    char entryPath[OS_MAX_PATH];
    // A result of 0 means an archive covers the name; anything else leads to the plain file.
    if (ResolveArchivePath(fileName, &archiveIndex, entryPath, sizeof(entryPath)) != 0) {
        file->plain = OpenPlainFile(fileName, useCache, reserved, asynchronous);
        if (!file->plain) {
            FreeMemory(file);
            return 0;
        }
    } else {
        // A path an archive covers is read from it or not at all: no plain file of the same name stands in.
        if (OpenArchiveEntry(&file->entry, GetArchiveRecord(archiveIndex), entryPath, asynchronous) != 0) {
            WriteLog("ＺＢＡファイルの中に指定のファイルは見つかりませんでした\n");
            // The resolve above succeeded, so the archive has to be released here; FrontClose will
            // not run for this file.
            ReleaseArchive(archiveIndex);
            FreeMemory(file);
            return 0;
        }
        file->entry.archiveIndex = archiveIndex;
        file->inArchive = 1;
        file->archiveIndex = archiveIndex;
    }
    g_files[slot] = file;
    ++g_openFileCount;
    // The tag keeps slot 0 apart from the failure value 0: slot 0 becomes 0xF0000000 and slot 5
    // becomes 0xF0000005.
    return static_cast<StreamHandle>(slot) | FRONT_HANDLE_TAG;
}

int FrontClose(StreamHandle handle) {
    FrontFile* file = SlotOf(handle);
    if (!file) return -1;
    int result = 0;
    if (file->inArchive) {
        // The entry is closed before its archive is released, because the entry reads through that
        // archive's record.
        CloseArchiveEntry(&file->entry);
        ReleaseArchive(file->archiveIndex);
    } else {
        result = ClosePlainFile(file->plain);
    }
    FreeMemory(file);
    // Clearing the slot both frees it for the next FrontOpen and makes SlotOf reject the old
    // handle.
    g_files[handle & 0x0FFFFFFFu] = nullptr;
    --g_openFileCount;
    return result;
}

int64_t FrontTell(StreamHandle handle) {
    FrontFile* file = SlotOf(handle);
    if (!file) return -1;
    return file->inArchive ? TellArchiveEntry(&file->entry) : TellPlainFile(file->plain);
}

int FrontSeek(StreamHandle handle, int64_t offset, int origin) {
    FrontFile* file = SlotOf(handle);
    if (!file) return -1;
    return file->inArchive ? SeekArchiveEntry(&file->entry, offset, origin)
                           : SeekPlainFile(file->plain, offset, origin);
}

// Whole elements from an archive entry as from a plain file, so a loader sees the same counts from both.
size_t FrontRead(void* buffer, size_t elementSize, size_t count, StreamHandle handle) {
    FrontFile* file = SlotOf(handle);
    if (!file || !buffer) return 0;
    if (file->inArchive) return ReadArchiveEntryElements(&file->entry, buffer, elementSize, count);
    return ReadPlainFile(buffer, elementSize, count, file->plain);
}

int FrontEndOfFile(StreamHandle handle) {
    FrontFile* file = SlotOf(handle);
    if (!file) return -1;
    return file->inArchive ? ArchiveEntryEndOfFile(&file->entry) : PlainFileEndOfFile(file->plain);
}

int FrontIdleCheck(StreamHandle handle) {
    FrontFile* file = SlotOf(handle);
    // A bad handle gives -1, which is not zero, so a loop that waits while the result is 0 ends
    // instead of spinning.
    if (!file) return -1;
    return file->inArchive ? ArchiveEntryIdleCheck(&file->entry) : PlainFileIdleCheck(file->plain);
}

int FrontSetCurrentDirectory(const char* path) { return path && OsSetCurrentDirectory(path) ? 0 : -1; }

int FrontGetCurrentDirectory(char* buffer, size_t bufferSize) {
    return buffer && OsGetCurrentDirectory(buffer, bufferSize) ? 0 : -1;
}

// ---------------------------------------------------------------- listings
struct FrontFind {
    // Chooses between listing (1) and plain (0), as in FrontFile.
    int inArchive;
    int archiveIndex;
    FindHandle plain;
    ArchiveListing* listing;
};

FindHandle FrontFindFirst(const char* pathPattern, FileInfo* info) {
    if (!pathPattern) return FIND_NONE;
    auto* find = static_cast<FrontFind*>(ZB_ALLOC_ZEROED(sizeof(FrontFind)));
    if (!find) return FIND_NONE;
    char entryPattern[OS_MAX_PATH];
    bool found;
    if (ResolveArchivePath(pathPattern, &find->archiveIndex, entryPattern, sizeof(entryPattern)) == 0) {
        find->inArchive = 1;
        find->listing = FindFirstInArchive(GetArchiveRecord(find->archiveIndex), entryPattern, info);
        found = find->listing != nullptr;
        // Without a match no handle reaches the caller, so the archive is released now; otherwise
        // FrontFindClose does it.
        if (!found) ReleaseArchive(find->archiveIndex);
    } else {
        find->plain = FindFirstPlainFile(pathPattern, info);
        found = find->plain != FIND_NONE;
    }
    if (!found) {
        FreeMemory(find);
        return FIND_NONE;
    }
    return reinterpret_cast<FindHandle>(find);
}

int FrontFindNext(FindHandle handle, FileInfo* info) {
    if (handle == FIND_NONE || handle == 0) return -1;
    // The handle is turned back into a pointer without a table lookup, so it must come from
    // FrontFindFirst and not have been closed yet.
    auto* find = reinterpret_cast<FrontFind*>(handle);
    return find->inArchive ? FindNextInArchive(find->listing, info) : FindNextPlainFile(find->plain, info);
}

int FrontFindClose(FindHandle handle) {
    if (handle == FIND_NONE || handle == 0) return -1;
    auto* find = reinterpret_cast<FrontFind*>(handle);
    int result = 0;
    if (find->inArchive) {
        CloseArchiveListing(find->listing);
        ReleaseArchive(find->archiveIndex);
    } else {
        result = FindClosePlainFile(find->plain);
    }
    FreeMemory(find);
    return result;
}

// The initialisers are matched by position, so their order must follow the members of FileOps.
const FileOps g_archiveFrontOps = {FrontOpen,
                                   FrontClose,
                                   FrontTell,
                                   FrontSeek,
                                   FrontRead,
                                   FrontEndOfFile,
                                   FrontIdleCheck,
                                   FrontSetCurrentDirectory,
                                   FrontGetCurrentDirectory,
                                   FrontFindFirst,
                                   FrontFindNext,
                                   FrontFindClose};
}  // namespace

const FileOps* GetArchiveFrontFileOps() { return &g_archiveFrontOps; }

}  // namespace zb
