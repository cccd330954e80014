// Directory listing on the file system: the folder's entries that match the
// name pattern (the system's rules, see name_pattern.h), "." and ".." first, then
// by upper-cased name, so that a listing comes out the same on every file system.
#include <algorithm>
#include <cstring>

#include "core/memory.h"
#include "file/archive_format.h"
#include "file/name_pattern.h"
#include "file/plain_file.h"

namespace zb {

namespace {
// Takes a snapshot of a folder's matching entries and hands it out one by one. The first call
// reads the whole directory, filters and sorts the entries into a growing array, and returns the
// record holding them as the handle. Later calls only move an index through that array, so changes
// made to the folder meanwhile do not show. The record lives until the close call frees it.
struct PlainFind {
    FileInfo* entries;
    int count;
    int capacity;
    int next;
};

// Plain byte order would put a name such as "!a" ahead of ".", so the two dot entries get ranks of
// their own.
int DotRank(const char* name) {
    if (strcmp(name, ".") == 0) return 0;
    if (strcmp(name, "..") == 0) return 1;
    return 2;
}

bool ListsBefore(const FileInfo& a, const FileInfo& b) {
    int rankA = DotRank(a.name), rankB = DotRank(b.name);
    if (rankA != rankB) return rankA < rankB;
    // The upper-casing works in place, so it is done on copies and the entries keep their
    // spelling.
    char upperA[FILE_INFO_NAME_BYTES], upperB[FILE_INFO_NAME_BYTES];
    strcpy(upperA, a.name);
    strcpy(upperB, b.name);
    UpperCaseArchiveText(upperA);
    UpperCaseArchiveText(upperB);
    int order = strcmp(upperA, upperB);
    // Names that differ only in case, such as "a.txt" and "A.TXT", are ordered by their exact
    // bytes, so the result does not depend on the directory's order.
    return order != 0 ? order < 0 : strcmp(a.name, b.name) < 0;
}

// Capacity goes 16, 32, 64 and so on. When growing fails, entries still holds the old pointer for
// FreeFind to release.
bool Append(PlainFind* find, const OsDirectoryEntry& entry) {
    if (find->count == find->capacity) {
        int capacity = find->capacity ? find->capacity * 2 : 16;
        void* grown = ZB_REALLOC(find->entries, sizeof(FileInfo) * static_cast<size_t>(capacity));
        if (!grown) return false;
        find->entries = static_cast<FileInfo*>(grown);
        find->capacity = capacity;
    }
    FileInfo& info = find->entries[find->count++];
    // The grown part of the array is not cleared, so fields not set below would hold leftovers.
    memset(&info, 0, sizeof(info));
    static_assert(sizeof(entry.name) <= sizeof(info.name), "a directory entry's name fits a FileInfo");
    strcpy(info.name, entry.name);
    info.isDirectory = entry.isDirectory ? 1 : 0;
    info.size = static_cast<int>(static_cast<uint32_t>(entry.size));
    // The size is split into two 32-bit halves: 5368709120 bytes give sizeHigh 1 and size
    // 1073741824.
    info.sizeHigh = static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(entry.size) >> 32));
    SetFileInfoTime(&info.creationTime, entry.creationTime);
    SetFileInfoTime(&info.lastWriteTime, entry.lastWriteTime);
    return true;
}

void FreeFind(PlainFind* find) {
    if (find->entries) FreeMemory(find->entries);
    FreeMemory(find);
}
}  // namespace

void SetFileInfoTime(DateTime* out, int64_t unixSeconds) {
    OsLocalTime local;
    OsUnixTimeToLocalTime(unixSeconds, &local);
    *out = DateTime{local.year, local.month, local.day, local.hour, local.minute, local.second};
}

// No match and a failure both give FIND_NONE, so a returned handle has at least one entry.
FindHandle FindFirstPlainFile(const char* pathPattern, FileInfo* info) {
    if (!pathPattern || !info) return FIND_NONE;
    char folder[OS_MAX_PATH], pattern[OS_MAX_PATH];
    bool hasFolder = false;
    if (!SplitPathPattern(pathPattern, false, folder, sizeof(folder), pattern, sizeof(pattern), &hasFolder))
        return FIND_NONE;
    if (!hasFolder)
        strcpy(folder, ".");
    else if (folder[0] == 0)
        strcpy(folder, "/");
    char resolvedFolder[OS_MAX_PATH];
    if (!OsResolveNameCase(folder, resolvedFolder, sizeof(resolvedFolder))) return FIND_NONE;
    UpperCaseArchiveText(pattern);

    OsDirectory* directory = OsOpenDirectory(resolvedFolder);
    if (!directory) return FIND_NONE;
    auto* find = static_cast<PlainFind*>(ZB_ALLOC_ZEROED(sizeof(PlainFind)));
    // A failed allocation skips the loop but still reaches the call that closes the directory.
    bool failed = find == nullptr;
    OsDirectoryEntry entry;
    while (!failed && OsReadDirectory(directory, &entry)) {
        char upper[OS_MAX_NAME];
        strcpy(upper, entry.name);
        UpperCaseArchiveText(upper);
        // Pattern and name are both upper-cased by now; the entry is stored with its own spelling.
        if (MatchSystemNamePattern(pattern, upper) && !Append(find, entry)) failed = true;
    }
    OsCloseDirectory(directory);
    if (find && (failed || find->count == 0)) {
        FreeFind(find);
        return FIND_NONE;
    }
    if (!find) return FIND_NONE;
    std::sort(find->entries, find->entries + find->count, ListsBefore);
    *info = find->entries[0];
    // Entry 0 has just been delivered, so the next call starts at 1.
    find->next = 1;
    return reinterpret_cast<FindHandle>(find);
}

int FindNextPlainFile(FindHandle handle, FileInfo* info) {
    if (handle == FIND_NONE || handle == 0) return -1;
    auto* find = reinterpret_cast<PlainFind*>(handle);
    if (find->next >= find->count) return -1;
    // A null info skips the copy, yet the listing still moves on by one entry.
    if (info) *info = find->entries[find->next];
    ++find->next;
    return 0;
}

int FindClosePlainFile(FindHandle handle) {
    if (handle == FIND_NONE || handle == 0) return -1;
    FreeFind(reinterpret_cast<PlainFind*>(handle));
    return 0;
}

}  // namespace zb
