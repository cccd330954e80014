// Listings inside an archive: "." (and ".." below the root) first, then the
// directory's entries in table order, each tested against the name pattern.
#include <cstring>

#include "core/memory.h"
#include "file/archive.h"
#include "file/name_pattern.h"

namespace zb {

// The state of one search through an archive directory. FindFirstInArchive splits the pattern,
// finds the directory and creates the state; NextMatch then advances index over the dot names and
// the table entries until one fits, for the first call and for FindNextInArchive alike. The
// pattern is stored upper-cased, so names are upper-cased for the test but reported as written.
// The archive is only borrowed and must stay open until the listing is closed.
struct ArchiveListing {
    ArchiveRecord* archive;
    // Offset of the directory's record within the directory table; 0 is the root.
    uint32_t directory;
    int atRoot;
    int index;  // the next candidate
    char pattern[ARCHIVE_NAME_BYTES];
};

namespace {
void FillDot(FileInfo* info, const char* name) {
    memset(info, 0, sizeof(*info));
    strcpy(info->name, name);
    info->isDirectory = 1;
}

// The upper-cased form of an entry's name, as the pattern is compared with it.
void UpperName(const ArchiveEntryInfo& entry, char* upper) {
    strcpy(upper, entry.name);
    UpperCaseArchiveText(upper);
}

// Tests candidates from listing->index on; fills info with the first match.
bool NextMatch(ArchiveListing* listing, FileInfo* info) {
    // Below the root, index 0 is ".", 1 is ".." and 2 is table entry 0; at the root, table entry 0
    // has index 1.
    int dots = listing->atRoot ? 1 : 2;
    int count = GetArchiveDirectoryEntryCount(listing->archive, listing->directory);
    if (count < 0) return false;
    while (listing->index < dots + count) {
        // The index advances before any test, so a skipped candidate is not tried again and the
        // next call resumes after the match.
        int i = listing->index++;
        if (i < dots) {
            const char* name = i == 0 ? "." : "..";
            if (!MatchNamePattern(listing->pattern, name)) continue;
            if (info) FillDot(info, name);
            return true;
        }
        ArchiveEntryInfo entry;
        // An entry that cannot be read is passed over, and the listing goes on with the next.
        if (GetArchiveDirectoryEntry(listing->archive, listing->directory, i - dots, &entry) != 0) continue;
        char upper[ARCHIVE_NAME_BYTES];
        UpperName(entry, upper);
        if (!MatchNamePattern(listing->pattern, upper)) continue;
        if (info) {
            memset(info, 0, sizeof(*info));
            static_assert(sizeof(entry.name) <= sizeof(info->name), "an archive name fits a FileInfo");
            strcpy(info->name, entry.name);
            info->isDirectory = entry.isDirectory;
            info->size = static_cast<int>(entry.size);
            info->sizeHigh = 0;
            FileTimeToDateTime(entry.creationTime, &info->creationTime);
            FileTimeToDateTime(entry.lastWriteTime, &info->lastWriteTime);
        }
        return true;
    }
    return false;
}
}  // namespace

ArchiveListing* FindFirstInArchive(ArchiveRecord* archive, const char* pathPattern, FileInfo* info) {
    if (!archive || !pathPattern) return nullptr;
    char folder[OS_MAX_PATH], pattern[ARCHIVE_NAME_BYTES];
    bool hasFolder = false;
    if (!SplitPathPattern(pathPattern, true, folder, sizeof(folder), pattern, sizeof(pattern), &hasFolder))
        return nullptr;
    UpperCaseArchiveText(folder);
    UpperCaseArchiveText(pattern);
    // Without a folder in the pattern, the search covers the archive's current directory.
    uint32_t directory = archive->currentDirectory;
    if (hasFolder && !FindArchiveDirectory(archive, folder, &directory)) return nullptr;
    auto* listing = static_cast<ArchiveListing*>(ZB_ALLOC_ZEROED(sizeof(ArchiveListing)));
    if (!listing) return nullptr;
    listing->archive = archive;
    listing->directory = directory;
    listing->atRoot = directory == 0;
    strcpy(listing->pattern, pattern);
    // The first match is taken here, so a returned listing has already filled info and
    // FindNextInArchive gives the second.
    if (!NextMatch(listing, info)) {
        FreeMemory(listing);
        return nullptr;
    }
    return listing;
}

int FindNextInArchive(ArchiveListing* listing, FileInfo* info) {
    if (!listing) return -1;
    return NextMatch(listing, info) ? 0 : -1;
}

void CloseArchiveListing(ArchiveListing* listing) {
    if (listing) FreeMemory(listing);
}

}  // namespace zb
