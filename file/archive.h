// The ZBA archive reader: archive records over a file or an image in memory,
// entry lookup, entry streams, listings, and the table of open archives that
// the archive front of the stream-file layer resolves paths against.
//
// Everything read from an archive is input from outside: every offset, count,
// name length and data range is checked against the bytes actually present
// before it is used, and a bad archive simply does not open (-1).
// The archive table and the lookup cache belong to the thread that uses the
// library and take no lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/archive_format.h"
#include "file/file_ops.h"
#include "file/plain_file.h"

namespace zb {

constexpr int ARCHIVE_TABLE_SLOTS = 512;

struct ArchiveRecord {
    unsigned char header[ARCHIVE_HEADER_BYTES];  // descrambled
    int version;
    uint32_t dataOffset;
    PlainFile* file;       // file mode
    unsigned char* image;  // memory mode
    size_t imageSize;
    uint64_t archiveSize;       // bytes of the file or the image
    unsigned char* tableBlock;  // file mode: allocated; memory mode: inside the image
    uint32_t tableSize;
    const unsigned char* nameTable;
    uint32_t fileTableOffset;       // within the table block
    uint32_t directoryTableOffset;  // within the table block
    uint32_t currentDirectory;      // offset of a directory record; lookups start at the root
    unsigned char key[ARCHIVE_KEY_BYTES];
    int memoryMode;
    int descrambledInPlace;
};

// One file inside an archive being read.
struct ArchiveEntryStream {
    ArchiveRecord* archive;
    int archiveIndex;            // table slot, -1 for an archive in memory
    const unsigned char* entry;  // the file entry in the table block
    uint32_t size;
    uint32_t dataPosition;        // relative to the data offset
    unsigned char* decompressed;  // compressed entries: the whole file
    unsigned char* compressed;    // a compressed block still being read
    uint32_t compressedSize;
    int endFlag;
    uint32_t position;
    int asynchronous;
    int pendingState;  // 0 none, 1 compressed block being read, 2 plain read being read
    uint64_t pendingOffset;
    unsigned char* pendingDestination;
    uint32_t pendingLength;
};

// One entry of a directory, as a walk over the archive reports it.
struct ArchiveEntryInfo {
    char name[ARCHIVE_NAME_BYTES];  // in its written case
    int isDirectory;
    uint32_t size;
    int compressed;
    uint32_t compressedSize;
    uint32_t directoryRecord;  // directories: their record's offset
    uint64_t creationTime;     // Windows file times
    uint64_t lastWriteTime;
    const unsigned char* entry;
};

// ---------------------------------------------------------------- archive files and images
// Opens an archive file (threaded, asynchronous reads) into a new record; null when it is not a usable archive.
ArchiveRecord* OpenArchiveRecordFromFile(const char* fileName);
// Archives in memory: the image is descrambled in place while the record is open.
// 0, or -1 (image left unchanged) when it is not an archive.
int OpenArchiveImage(ArchiveRecord* record, void* image, size_t size, const char* keyString);
void* GetArchiveImage(const ArchiveRecord* record);
// Position (offset in the image) and size of the bytes stored for a file:
// the file itself when stored, its compressed block when compressed. 0 or -1.
int LocateInArchiveImage(const ArchiveRecord* record, const char* path, size_t* position, size_t* size);
// Memory mode: scrambles the image back; file mode: closes the file, frees the
// table block and the record itself.
void CloseArchive(ArchiveRecord* record);

// ---------------------------------------------------------------- lookups and walks
// The file entry a path names (components followed as directories; the file
// must be the last component); null when there is none.
const unsigned char* FindArchiveFile(const ArchiveRecord* record, const char* path);
// The directory record a path names ("" is the root); false when it names none.
bool FindArchiveDirectory(const ArchiveRecord* record, const char* path, uint32_t* directoryRecord);
// Entries of a directory record; -1 when the record is out of the table.
int GetArchiveDirectoryEntryCount(const ArchiveRecord* record, uint32_t directoryRecord);
int GetArchiveDirectoryEntry(const ArchiveRecord* record, uint32_t directoryRecord, int index, ArchiveEntryInfo* out);
// The directory record of a directory's parent; false at the root.
bool GetArchiveParentDirectory(const ArchiveRecord* record, uint32_t directoryRecord, uint32_t* parent);

// ---------------------------------------------------------------- entry streams
// 0, or -1 when there is no such file or its data lies outside the archive.
int OpenArchiveEntry(ArchiveEntryStream* stream, ArchiveRecord* archive, const char* entryPath, int asynchronous);
int OpenArchiveEntryAt(ArchiveEntryStream* stream, ArchiveRecord* archive, const unsigned char* entry,
                       int asynchronous);
int64_t TellArchiveEntry(ArchiveEntryStream* stream);
// The target is clamped to 0 … size.
int SeekArchiveEntry(ArchiveEntryStream* stream, int64_t offset, int origin);
// Bytes read.
size_t ReadArchiveEntry(ArchiveEntryStream* stream, void* buffer, size_t length);
// Whole elements, with the plain files' rule: fewer than one whole element
// left sets the end flag and reads nothing.
size_t ReadArchiveEntryElements(ArchiveEntryStream* stream, void* buffer, size_t elementSize, size_t count);
int ArchiveEntryEndOfFile(ArchiveEntryStream* stream);
int ArchiveEntryIdleCheck(ArchiveEntryStream* stream);
int CloseArchiveEntry(ArchiveEntryStream* stream);

// ---------------------------------------------------------------- listings
struct ArchiveListing;
// Lists the entries of the pattern's folder that match its name part ("."
// and ".." first, see name_pattern.h); null when nothing matches.
ArchiveListing* FindFirstInArchive(ArchiveRecord* archive, const char* pathPattern, FileInfo* info);
// 0, or -1 when there is no further match.
int FindNextInArchive(ArchiveListing* listing, FileInfo* info);
void CloseArchiveListing(ArchiveListing* listing);

// ---------------------------------------------------------------- the archive table
// An archive index (adds a reference), or -1.
int OpenArchiveFile(const char* fileName, int indexHint);
// 0, or -1 for an empty slot or a count already 0.
int ReleaseArchive(int index);
ArchiveRecord* GetArchiveRecord(int index);
// 0 when an archive covers the path: its index (a reference is held) and the
// path inside it; -1 otherwise.
int ResolveArchivePath(const char* path, int* archiveIndex, char* entryPath, size_t entryPathSize);

// For a file that could not be opened: true, with the archive file's name, when an archive file stands
// beside a folder on the path but does not open (not an archive, or scrambled with another key).
bool FindUnreadableArchiveOnPath(const char* path, char* archiveName, size_t archiveNameSize);
// Forgets the archive found last (after the file system changed under it).
void ForgetArchiveLookupCache();

// Windows file time (100 ns since 1601) to local DateTime; 0 gives all zeros.
void FileTimeToDateTime(uint64_t fileTime, DateTime* out);

}  // namespace zb
