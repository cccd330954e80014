// The table of open archive files (512 slots, reference-counted, kept open
// while unused until ReleaseUnusedArchives) and path resolution against it:
// a folder DATA is covered by an archive file DATA.<extension> beside it.
//
// Names are resolved against the file system without regard to the case of
// ASCII letters, as a program written for a file system without case expects:
// the archive DATA.ZBA covers data\x as it covers DATA\x. The lookup cache is
// keyed by the resolved path, so what a name opens never depends on what was
// opened before.
#include <cstdio>
#include <cstring>

#include "file/archive.h"
#include "file/file_settings.h"
#include "file/file_system.h"
#include "file/full_path.h"

namespace zb {

namespace {
struct ArchiveSlot {
    int references;
    ArchiveRecord* record;
    char fileName[OS_MAX_PATH];
};

ArchiveSlot g_archives[ARCHIVE_TABLE_SLOTS];

// The archive found last: the resolved prefix it stands for and its index.
struct ArchiveLookupCache {
    char fileName[OS_MAX_PATH];
    char prefix[OS_MAX_PATH];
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

bool IsArchiveOpen(const char* fileName) {
    for (const ArchiveSlot& slot : g_archives)
        if (slot.record && strcmp(slot.fileName, fileName) == 0) return true;
    return false;
}

// The slot already holding the archive file of this name, with one more reference; -1 when none does.
int ReferenceOpenArchive(const char* fileName, int indexHint) {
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
    return -1;
}

// Opens prefix + "." + extension, the name resolved against the file system whatever its case. An
// archive still open keeps serving after its file is gone, until the tidy-up.
int OpenArchiveBeside(const char* prefix, size_t prefixLength, char* openedName, size_t openedSize) {
    char name[OS_MAX_PATH];
    int written = snprintf(name, sizeof(name), "%.*s.%s", static_cast<int>(prefixLength), prefix,
                           g_fileSettings.archiveExtension);
    if (written < 0 || static_cast<size_t>(written) >= sizeof(name)) return -1;
    bool exists = false;
    if (!OsResolveNameCase(name, openedName, openedSize, &exists)) return -1;
    return exists ? OpenArchiveFile(openedName, -1) : ReferenceOpenArchive(openedName, -1);
}

// The rest of the path after the prefix and its separator, upper-cased as archive names compare.
int TakeEntryPath(const char* path, size_t prefixLength, char* entryPath, size_t entryPathSize) {
    const char* rest = path + prefixLength + 1;
    if (strlen(rest) + 1 > entryPathSize) return -1;
    strcpy(entryPath, rest);
    UpperCaseArchiveText(entryPath);
    return 0;
}
}  // namespace

int OpenArchiveFile(const char* fileName, int indexHint) {
    if (!fileName || strlen(fileName) >= OS_MAX_PATH) return -1;
    int open = ReferenceOpenArchive(fileName, indexHint);
    if (open >= 0) return open;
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
    char spelled[OS_MAX_PATH], resolved[OS_MAX_PATH];
    if (MakeFullPathAllowingNetwork(path, spelled, sizeof(spelled), nullptr) != 0) return -1;
    if (!OsResolveNameCase(spelled, resolved, sizeof(resolved))) return -1;

    ArchiveLookupCache& cache = g_lookupCache;
    if (cache.prefixLength > 0 && strncmp(resolved, cache.prefix, cache.prefixLength) == 0 &&
        IsSeparator(resolved[cache.prefixLength])) {
        int index = OpenArchiveFile(cache.fileName, cache.index);
        if (index >= 0) {
            if (TakeEntryPath(resolved, cache.prefixLength, entryPath, entryPathSize) != 0) {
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
    while (IsSeparator(resolved[position])) ++position;
    for (;;) {
        size_t end = position;
        while (resolved[end] && !IsSeparator(resolved[end]))
            end += PathCharacterBytes(reinterpret_cast<const unsigned char*>(resolved + end));
        // An empty component, or the file's own name: no archive covers the path.
        if (end == position || resolved[end] == 0) return -1;
        char opened[OS_MAX_PATH];
        int index = OpenArchiveBeside(resolved, end, opened, sizeof(opened));
        if (index >= 0) {
            if (TakeEntryPath(resolved, end, entryPath, entryPathSize) != 0) {
                ReleaseArchive(index);
                return -1;
            }
            strcpy(cache.fileName, opened);
            memcpy(cache.prefix, resolved, end);
            cache.prefix[end] = 0;
            cache.prefixLength = end;
            cache.index = index;
            *archiveIndex = index;
            return 0;
        }
        position = end + 1;
    }
}

bool FindUnreadableArchiveOnPath(const char* path, char* archiveName, size_t archiveNameSize) {
    if (!path || !archiveName || archiveNameSize == 0) return false;
    char spelled[OS_MAX_PATH], resolved[OS_MAX_PATH];
    if (MakeFullPathAllowingNetwork(path, spelled, sizeof(spelled), nullptr) != 0) return false;
    if (!OsResolveNameCase(spelled, resolved, sizeof(resolved))) return false;
    size_t position = 0;
    while (IsSeparator(resolved[position])) ++position;
    for (;;) {
        size_t end = position;
        while (resolved[end] && !IsSeparator(resolved[end]))
            end += PathCharacterBytes(reinterpret_cast<const unsigned char*>(resolved + end));
        if (end == position || resolved[end] == 0) return false;
        char name[OS_MAX_PATH], opened[OS_MAX_PATH];
        int written =
            snprintf(name, sizeof(name), "%.*s.%s", static_cast<int>(end), resolved, g_fileSettings.archiveExtension);
        bool exists = false;
        if (written > 0 && static_cast<size_t>(written) < sizeof(name) &&
            OsResolveNameCase(name, opened, sizeof(opened), &exists) && exists && !IsArchiveOpen(opened)) {
            ArchiveRecord* record = OpenArchiveRecordFromFile(opened);
            if (!record) {
                snprintf(archiveName, archiveNameSize, "%s", opened);
                return true;
            }
            CloseArchive(record);
        }
        position = end + 1;
    }
}
}  // namespace zb
