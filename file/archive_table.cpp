// The table of open archive files (512 slots, reference-counted, kept open
// while unused until ReleaseUnusedArchives) and path resolution against it:
// a folder DATA is covered by an archive file DATA.<extension> beside it.
//
// Paths are compared upper-cased, but on a case-sensitive file system the
// archive file is opened by the path's own spelling plus "." and the
// extension as set, then its lower-case form.
#include <cstdio>
#include <cstring>

#include "file/archive.h"
#include "file/file_settings.h"
#include "file/file_system.h"
#include "file/full_path.h"

namespace {
struct ArchiveSlot {
    int references;
    ArchiveRecord* record;
    char fileName[OS_MAX_PATH];
};

ArchiveSlot g_archives[ARCHIVE_TABLE_SLOTS];

// The archive found last: the upper-cased prefix it stands for and its index.
struct ArchiveLookupCache {
    char fileName[OS_MAX_PATH];
    char upperPrefix[OS_MAX_PATH];
    size_t prefixLength;
    int index;
};
ArchiveLookupCache g_lookupCache;

int FirstEmptySlot() {
    for (int i = 0; i < ARCHIVE_TABLE_SLOTS; ++i)
        if (!g_archives[i].record) return i;
    return -1;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Tries prefix + "." + extension, then the extension in lower case.
int OpenArchiveBeside(const char* spelledPrefix, size_t prefixLength, char* openedName, size_t openedSize) {
    char extension[ARCHIVE_EXTENSION_BYTES];
    snprintf(extension, sizeof(extension), "%s", g_fileSettings.archiveExtension);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (attempt == 1) {
            bool changed = false;
            for (char* c = extension; *c; ++c) {
                if (*c >= 'A' && *c <= 'Z') {
                    *c = static_cast<char>(*c - 'A' + 'a');
                    changed = true;
                }
            }
            if (!changed) break;
        }
        int written = snprintf(openedName, openedSize, "%.*s.%s", static_cast<int>(prefixLength), spelledPrefix, extension);
        if (written < 0 || static_cast<size_t>(written) >= openedSize) return -1;
        int index = OpenArchiveFile(openedName, -1);
        if (index >= 0) return index;
    }
    return -1;
}

int TakeEntryPath(const char* upper, size_t prefixLength, char* entryPath, size_t entryPathSize) {
    const char* rest = upper + prefixLength + 1;
    if (strlen(rest) + 1 > entryPathSize) return -1;
    strcpy(entryPath, rest);
    return 0;
}
}  // namespace

int OpenArchiveFile(const char* fileName, int indexHint) {
    if (!fileName || strlen(fileName) >= OS_MAX_PATH) return -1;
    if (indexHint >= 0 && indexHint < ARCHIVE_TABLE_SLOTS && g_archives[indexHint].record &&
        strcmp(g_archives[indexHint].fileName, fileName) == 0) {
        ++g_archives[indexHint].references;
        return indexHint;
    }
    for (int i = 0; i < ARCHIVE_TABLE_SLOTS; ++i) {
        if (g_archives[i].record && strcmp(g_archives[i].fileName, fileName) == 0) {
            ++g_archives[i].references;
            return i;
        }
    }
    int slot = FirstEmptySlot();
    if (slot < 0) {
        ReleaseUnusedArchives();
        slot = FirstEmptySlot();
        if (slot < 0) return -1;
    }
    ArchiveRecord* record = OpenArchiveRecordFromFile(fileName);
    if (!record) return -1;
    g_archives[slot].record = record;
    g_archives[slot].references = 1;
    strcpy(g_archives[slot].fileName, fileName);
    return slot;
}

int ReleaseArchive(int index) {
    if (index < 0 || index >= ARCHIVE_TABLE_SLOTS || !g_archives[index].record || g_archives[index].references <= 0)
        return -1;
    --g_archives[index].references;
    return 0;
}

ArchiveRecord* GetArchiveRecord(int index) {
    if (index < 0 || index >= ARCHIVE_TABLE_SLOTS) return nullptr;
    return g_archives[index].record;
}

void ReleaseUnusedArchives() {
    for (ArchiveSlot& slot : g_archives) {
        if (!slot.record || slot.references > 0) continue;
        CloseArchive(slot.record);
        slot.record = nullptr;
        slot.references = 0;
        slot.fileName[0] = 0;
    }
}

void ForgetArchiveLookupCache() { g_lookupCache = ArchiveLookupCache{}; }

int ResolveArchivePath(const char* path, int* archiveIndex, char* entryPath, size_t entryPathSize) {
    if (!path || !archiveIndex || !entryPath) return -1;
    char spelled[OS_MAX_PATH], upper[OS_MAX_PATH];
    if (MakeFullPathAllowingNetwork(path, spelled, sizeof(spelled), nullptr) != 0) return -1;
    strcpy(upper, spelled);
    UpperCaseArchiveText(upper);

    ArchiveLookupCache& cache = g_lookupCache;
    if (cache.prefixLength > 0 && strncmp(upper, cache.upperPrefix, cache.prefixLength) == 0 &&
        IsSeparator(upper[cache.prefixLength])) {
        int index = OpenArchiveFile(cache.fileName, cache.index);
        if (index >= 0) {
            if (TakeEntryPath(upper, cache.prefixLength, entryPath, entryPathSize) != 0) {
                ReleaseArchive(index);
                return -1;
            }
            cache.index = index;
            *archiveIndex = index;
            return 0;
        }
    }

    // Walk the components from the left; a leading pair of separators stays at the start of the prefix.
    size_t position = 0;
    while (IsSeparator(upper[position])) ++position;
    for (;;) {
        size_t end = position;
        while (upper[end] && !IsSeparator(upper[end]))
            end += PathCharacterBytes(reinterpret_cast<const unsigned char*>(upper + end));
        // An empty component, or the file's own name: no archive covers the path.
        if (end == position || upper[end] == 0) return -1;
        char opened[OS_MAX_PATH];
        int index = OpenArchiveBeside(spelled, end, opened, sizeof(opened));
        if (index >= 0) {
            if (TakeEntryPath(upper, end, entryPath, entryPathSize) != 0) {
                ReleaseArchive(index);
                return -1;
            }
            strcpy(cache.fileName, opened);
            memcpy(cache.upperPrefix, upper, end);
            cache.upperPrefix[end] = 0;
            cache.prefixLength = end;
            cache.index = index;
            *archiveIndex = index;
            return 0;
        }
        position = end + 1;
    }
}
