// Fuzzes the archive reader on an archive in memory: open it, walk every
// folder, read every file (seeking about), list with patterns and look names
// up; then the image must come back exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "file/archive.h"

namespace zb {

namespace {
// Results after the open are ignored, since any outcome is acceptable as long as memory stays
// intact. An entry that can't be opened is skipped.
void ReadWholeEntry(ArchiveRecord* record, const ArchiveEntryInfo& info) {
    ArchiveEntryStream stream;
    if (OpenArchiveEntryAt(&stream, record, info.entry, 0) != 0) return;
    unsigned char buffer[1024];
    while (ReadArchiveEntry(&stream, buffer, sizeof(buffer)) > 0) {
    }
    // Three bytes before the end, 4 * 2 = 8 bytes are requested, so the read must stop short; an
    // entry under three bytes puts the seek before its start.
    SeekArchiveEntry(&stream, -3, STREAM_SEEK_END);
    ReadArchiveEntryElements(&stream, buffer, 4, 2);
    SeekArchiveEntry(&stream, 1, STREAM_SEEK_SET);
    ReadArchiveEntryElements(&stream, buffer, 3, 100);
    CloseArchiveEntry(&stream);
}

// Directory records come from the input and may point back to themselves or a parent. The visited
// set enters each record once, and the depth limit bounds recursion through long chains.
void Walk(ArchiveRecord* record, uint32_t directory, int depth, std::set<uint32_t>* visited) {
    if (depth > 32 || !visited->insert(directory).second) return;
    int count = GetArchiveDirectoryEntryCount(record, directory);
    // The count also comes from the input, so the cap keeps a huge one from stalling the run.
    for (int i = 0; i < count && i < 4096; ++i) {
        ArchiveEntryInfo info;
        if (GetArchiveDirectoryEntry(record, directory, i, &info) != 0) continue;
        if (info.isDirectory) {
            Walk(record, info.directoryRecord, depth + 1, visited);
        } else {
            ReadWholeEntry(record, info);
            size_t position = 0, size = 0;
            LocateInArchiveImage(record, info.name, &position, &size);
        }
    }
}

void List(ArchiveRecord* record, const char* pattern) {
    FileInfo info;
    ArchiveListing* listing = FindFirstInArchive(record, pattern, &info);
    if (!listing) return;
    // The cap ends a listing that would otherwise run very long; the listing is closed either way.
    for (int i = 0; i < 10000 && FindNextInArchive(listing, &info) == 0; ++i) {
    }
    CloseArchiveListing(listing);
}
}  // namespace

}  // namespace zb

using namespace zb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader gets a writable copy, leaving data untouched as the reference for both
    // comparisons.
    std::vector<unsigned char> image(data, data + size);
    ArchiveRecord record;
    if (OpenArchiveImage(&record, image.data(), image.size(), nullptr) != 0) {
        if (size && memcmp(image.data(), data, size) != 0) __builtin_trap();  // a refused image stays as it was
        return 0;
    }
    std::set<uint32_t> visited;
    Walk(&record, 0, 0, &visited);
    const char* patterns[] = {"*", "*.*", "?*", "A\\*", "A\\B\\..\\*", "..\\*", "\\*.BMP", "X:*"};
    for (const char* pattern : patterns) List(&record, pattern);
    // In the last name, 95 5C is one Shift-JIS character whose second byte equals a backslash, so
    // splitting the path bytewise would cut it in half.
    const char* names[] = {"A", "A\\B", "IMG\\A.BMP", "..\\A", ".", "A\\\\B", "\x95\x5c\\A"};
    for (const char* name : names) {
        ArchiveEntryStream stream;
        if (OpenArchiveEntry(&stream, &record, name, 0) == 0) CloseArchiveEntry(&stream);
    }
    CloseArchive(&record);
    if (size && memcmp(image.data(), data, size) != 0) __builtin_trap();  // closing scrambles the image back
    return 0;
}
