// Archive records: opening an archive file or image, checking its header and
// tables against the bytes present, and walking its directories.
#include <cstring>

#include "core/memory.h"
#include "file/archive.h"
#include "file/file_settings.h"
#include "platform/os/os.h"

namespace zb {

namespace {
// ---------------------------------------------------------------- bounded table access
const unsigned char* TableAt(const ArchiveRecord* record, uint64_t offset, uint64_t length) {
    // Testing offset first means the subtraction cannot wrap. With a table of 100 bytes, offset 96
    // and length 4 pass, while length 5 fails. Offset 100 with length 0 also passes and gives the
    // end of the block, which must not be read.
    if (offset > record->tableSize || length > record->tableSize - offset) return nullptr;
    return record->tableBlock + offset;
}

const unsigned char* DirectoryRecordAt(const ArchiveRecord* record, uint32_t directoryRecord) {
    // The sum is made in 64 bits: in 32 bits 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the
    // check.
    return TableAt(record, static_cast<uint64_t>(record->directoryTableOffset) + directoryRecord,
                   ARCHIVE_DIRECTORY_RECORD_BYTES);
}

// The directory's entries as one checked run of the file table; false when any lies outside.
bool DirectoryEntries(const ArchiveRecord* record, uint32_t directoryRecord, const unsigned char** first,
                      uint32_t* count) {
    const unsigned char* directory = DirectoryRecordAt(record, directoryRecord);
    if (!directory) return false;
    *count = ReadLittle32(directory + ARCHIVE_DIRECTORY_COUNT);
    uint64_t entryBytes = static_cast<uint64_t>(ArchiveFileEntryBytes(record->version));
    // The first-entry field is a byte offset into the file table, not an entry number. Three
    // entries of version 2 then need 3 * 44 = 132 bytes from there.
    uint64_t start = static_cast<uint64_t>(record->fileTableOffset) + ReadLittle32(directory + ARCHIVE_DIRECTORY_FIRST);
    *first = TableAt(record, start, entryBytes * *count);
    // An empty directory is valid wherever its start points; first may then be null, so callers
    // must look at count before using it.
    return *first != nullptr || *count == 0;
}

// Does no check of its own: index must be below the count that DirectoryEntries gave along with
// first. In version 1, entry 3 starts 120 bytes after the first.
const unsigned char* EntryAt(const ArchiveRecord* record, const unsigned char* first, uint32_t index) {
    return first + static_cast<size_t>(index) * static_cast<size_t>(ArchiveFileEntryBytes(record->version));
}

bool IsDirectoryEntry(const unsigned char* entry) {
    return (ReadLittle32(entry + ARCHIVE_ENTRY_ATTRIBUTES) & ARCHIVE_ATTRIBUTE_DIRECTORY) != 0;
}

// The name record of an entry: its units, checksum and upper-case bytes; null when it lies outside.
const unsigned char* NameRecordAt(const ArchiveRecord* record, const unsigned char* entry, uint16_t* units) {
    uint32_t offset = ReadLittle32(entry + ARCHIVE_ENTRY_NAME);
    // The record is 2 bytes of units, 2 of checksum, then units * 4 bytes of name. The head is
    // checked alone first, because the full length is known only after reading it; 2 units make 12
    // bytes.
    const unsigned char* head = TableAt(record, offset, 4);
    if (!head) return nullptr;
    *units = ReadLittle16(head);
    return TableAt(record, offset, 4 + 4 * static_cast<uint64_t>(*units));
}

bool NameEquals(const ArchiveRecord* record, const unsigned char* entry, const ArchiveNormalName& name) {
    uint16_t units = 0;
    const unsigned char* nameRecord = NameRecordAt(record, entry, &units);
    // Unit count and checksum rule out most names cheaply. Equal units also keep the memcmp within
    // both buffers.
    if (!nameRecord || units != name.units || ReadLittle16(nameRecord + 2) != name.checksum) return false;
    return memcmp(nameRecord + 4, name.bytes, static_cast<size_t>(units) * 4) == 0;
}

// The entry of the directory with this name and kind; null when there is none.
const unsigned char* FindInDirectory(const ArchiveRecord* record, uint32_t directoryRecord, const char* name,
                                     size_t length, bool wantDirectory) {
    ArchiveNormalName normal;
    // The name is normalised once, before the loop, which makes the search ignore ASCII case. A
    // name too long to normalise matches nothing.
    if (!NormaliseArchiveName(name, length, &normal)) return nullptr;
    const unsigned char* first = nullptr;
    uint32_t count = 0;
    if (!DirectoryEntries(record, directoryRecord, &first, &count)) return nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* entry = EntryAt(record, first, i);
        // The kind is part of the match, so a file and a directory of the same name do not hide
        // each other. Among equal entries the first in table order is returned.
        if (IsDirectoryEntry(entry) == wantDirectory && NameEquals(record, entry, normal)) return entry;
    }
    return nullptr;
}

bool IsPathSeparator(unsigned char c) { return c == '\\' || c == '/'; }

// The next component of a path: [*start, *end), *end at the separator or the end.
const char* NextComponent(const char* p, size_t* length) {
    // Unsigned bytes are needed for the lead and trail range tests. At a lead byte just before the
    // terminator the step is 1, so the walk cannot pass the end of the string.
    auto* q = reinterpret_cast<const unsigned char*>(p);
    while (*q && !IsPathSeparator(*q)) q += PathCharacterBytes(q);
    *length = static_cast<size_t>(reinterpret_cast<const char*>(q) - p);
    return reinterpret_cast<const char*>(q);
}

// Follows one component from a directory: "" to the root, "." stays, ".." to the parent, else a subdirectory.
bool StepInto(const ArchiveRecord* record, uint32_t* directory, const char* component, size_t length) {
    // A leading separator yields an empty first component, which is what makes a path start at the
    // root.
    if (length == 0) {
        *directory = 0;
        return true;
    }
    if (length == 1 && component[0] == '.') return true;
    // Fails at the root, whose record has no parent, so a path cannot climb out of the archive.
    if (length == 2 && component[0] == '.' && component[1] == '.')
        return GetArchiveParentDirectory(record, *directory, directory);
    const unsigned char* entry = FindInDirectory(record, *directory, component, length, true);
    if (!entry) return false;
    *directory = ReadLittle32(entry + ARCHIVE_ENTRY_DATA);
    // The record is checked before the directory is used further. On failure *directory may
    // already hold the new offset, so callers pass a local copy and drop it.
    return DirectoryRecordAt(record, *directory) != nullptr;
}

// ---------------------------------------------------------------- header and tables
bool HasSignature(const unsigned char* header) { return header[0] == 'Z' && header[1] == 'B'; }

// Descrambles a header copy with the first key, else the second; false when neither shows "ZB".
// The first key comes from the settings' key string, or from the given one.
bool DescrambleHeader(const unsigned char* raw, const char* keyString, bool useSettings, ArchiveRecord* record) {
    unsigned char first[ARCHIVE_KEY_BYTES], second[ARCHIVE_KEY_BYTES];
    MakeArchiveKeysFromSettings(first, second);
    // Only the first key is replaced; the second key from the settings is still tried for an
    // image.
    if (!useSettings) MakeArchiveKey(keyString, g_fileSettings.keyFillByte, first);
    const unsigned char* keys[2] = {first, second};
    for (const unsigned char* key : keys) {
        // Scrambling works in place, so each key needs a fresh copy of the raw header.
        memcpy(record->header, raw, ARCHIVE_HEADER_BYTES);
        ScrambleArchiveBytes(record->header, ARCHIVE_HEADER_BYTES, 0, key);
        if (HasSignature(record->header)) {
            // The key that fits is kept for everything read from this archive later.
            memcpy(record->key, key, ARCHIVE_KEY_BYTES);
            return true;
        }
    }
    return false;
}

// Checks the descrambled header against the archive's size; fills the table fields except the block pointer.
bool AcceptHeader(ArchiveRecord* record) {
    const unsigned char* h = record->header;
    record->version = ReadLittle16(h + ARCHIVE_HEADER_VERSION);
    if (record->version > ARCHIVE_NEWEST_VERSION) return false;
    record->tableSize = ReadLittle32(h + ARCHIVE_HEADER_TABLE_SIZE);
    record->dataOffset = ReadLittle32(h + ARCHIVE_HEADER_DATA_OFFSET);
    uint64_t tableOffset = ReadLittle32(h + ARCHIVE_HEADER_TABLE_OFFSET);
    record->fileTableOffset = ReadLittle32(h + ARCHIVE_HEADER_FILE_TABLE);
    record->directoryTableOffset = ReadLittle32(h + ARCHIVE_HEADER_DIRECTORY_TABLE);
    // tableOffset is 64 bits wide, so the sum of the two 32-bit header values cannot wrap. TableAt
    // relies on this check: it compares with tableSize alone.
    if (tableOffset + record->tableSize > record->archiveSize) return false;
    if (record->dataOffset > record->archiveSize) return false;
    if (record->fileTableOffset > record->tableSize || record->directoryTableOffset > record->tableSize) return false;
    // The root's record must be there: every lookup starts from it.
    if (static_cast<uint64_t>(record->directoryTableOffset) + ARCHIVE_DIRECTORY_RECORD_BYTES > record->tableSize)
        return false;
    record->currentDirectory = 0;
    return true;
}

// Reads size bytes at offset from the archive file: issued, waited for by polling, descrambled.
bool ReadArchiveFileBytes(ArchiveRecord* record, uint64_t offset, void* buffer, size_t size, bool descramble) {
    if (offset > record->archiveSize || size > record->archiveSize - offset) return false;
    if (size == 0) return true;
    // The file was opened for asynchronous reading, so the buffer may be filled only after
    // ReadPlainFile returns. Descrambling has to wait for the idle check, and it takes the
    // absolute offset to find the right place in the key.
    if (SeekPlainFile(record->file, static_cast<int64_t>(offset), STREAM_SEEK_SET) != 0) return false;
    if (ReadPlainFile(buffer, 1, size, record->file) != size) return false;
    while (!PlainFileIdleCheck(record->file)) OsSleep(0);
    if (descramble) ScrambleArchiveBytes(buffer, size, offset, record->key);
    return true;
}
}  // namespace

// Returns a record on the heap, which CloseArchive frees, or null on failure.
ArchiveRecord* OpenArchiveRecordFromFile(const char* fileName) {
    PlainFile* file = OpenPlainFile(fileName, 0, 0, 1);
    if (!file) return nullptr;
    auto* record = static_cast<ArchiveRecord*>(ZB_ALLOC_ZEROED(sizeof(ArchiveRecord)));
    if (!record) {
        ClosePlainFile(file);
        return nullptr;
    }
    // From here on the record owns the file, so one CloseArchive call cleans up after any later
    // failure.
    record->file = file;
    record->archiveSize = static_cast<uint64_t>(file->size);
    unsigned char raw[ARCHIVE_HEADER_BYTES];
    // The header is read raw because the key is not known yet. The order matters: DescrambleHeader
    // finds the key and AcceptHeader sets tableSize, and the table read below needs both.
    bool ok = ReadArchiveFileBytes(record, 0, raw, sizeof(raw), false) &&
              DescrambleHeader(raw, nullptr, true, record) && AcceptHeader(record);
    if (ok) {
        record->tableBlock = static_cast<unsigned char*>(ZB_ALLOC(record->tableSize ? record->tableSize : 1));
        ok = record->tableBlock &&
             ReadArchiveFileBytes(record, ReadLittle32(record->header + ARCHIVE_HEADER_TABLE_OFFSET),
                                  record->tableBlock, record->tableSize, true);
    }
    if (!ok) {
        // The record was allocated zeroed, so CloseArchive skips a table block that was never
        // allocated.
        CloseArchive(record);
        return nullptr;
    }
    record->nameTable = record->tableBlock;
    return record;
}

// Works on the caller's record and the caller's image without copying the image, so both must stay
// valid until CloseArchive. Returns 0 or -1.
int OpenArchiveImage(ArchiveRecord* record, void* image, size_t size, const char* keyString) {
    if (!record || !image) return -1;
    memset(record, 0, sizeof(*record));
    if (size < ARCHIVE_HEADER_BYTES) return -1;
    auto* bytes = static_cast<unsigned char*>(image);
    // Set before the header is examined, because AcceptHeader measures the offsets against it.
    record->archiveSize = size;
    // An image has its own key string (null: none, the fill byte is used), whatever the settings' one is.
    if (!DescrambleHeader(bytes, keyString, false, record) || !AcceptHeader(record)) {
        memset(record, 0, sizeof(*record));
        return -1;
    }
    // Up to here only the header copy in the record was descrambled, so a rejected image keeps its
    // bytes unchanged. Now the whole image is converted at once, and table and data can be read
    // directly.
    ScrambleArchiveBytes(bytes, size, 0, record->key);
    record->image = bytes;
    record->imageSize = size;
    record->memoryMode = 1;
    record->descrambledInPlace = 1;
    // AcceptHeader has already made sure that the table block lies inside the image.
    record->tableBlock = bytes + ReadLittle32(record->header + ARCHIVE_HEADER_TABLE_OFFSET);
    record->nameTable = record->tableBlock;
    return 0;
}

// While the archive is open these bytes are in descrambled form. A record made by
// OpenArchiveRecordFromFile gives null.
void* GetArchiveImage(const ArchiveRecord* record) { return record ? record->image : nullptr; }

int LocateInArchiveImage(const ArchiveRecord* record, const char* path, size_t* position, size_t* size) {
    if (!record || !record->memoryMode || !path) return -1;
    const unsigned char* entry = FindArchiveFile(record, path);
    if (!entry) return -1;
    ArchiveEntryInfo info;
    uint32_t dataPosition = ReadLittle32(entry + ARCHIVE_ENTRY_DATA);
    // The version is tested first: entries of versions 0 and 1 end at byte 40, so a read there
    // would fall into the next entry.
    info.compressed = record->version >= 2 && ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE) != ARCHIVE_STORED;
    uint64_t stored = info.compressed ? ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE)
                                      : ReadLittle32(entry + ARCHIVE_ENTRY_SIZE);
    uint64_t start = static_cast<uint64_t>(record->dataOffset) + dataPosition;
    // The size reported is the one the entry takes up in the image, which for a compressed entry
    // is the compressed size. With data offset 1000, position 200 and 50 stored bytes, the image
    // needs at least 1250 bytes.
    if (start > record->imageSize || stored > record->imageSize - start) return -1;
    if (position) *position = static_cast<size_t>(start);
    if (size) *size = static_cast<size_t>(stored);
    return 0;
}

void CloseArchive(ArchiveRecord* record) {
    if (!record) return;
    if (record->memoryMode) {
        // A second XOR with the same key gives the caller's image its scrambled bytes back. This
        // must come before the memset, which erases the key. Neither image nor record is freed, as
        // both belong to the caller.
        if (record->descrambledInPlace) ScrambleArchiveBytes(record->image, record->imageSize, 0, record->key);
        memset(record, 0, sizeof(*record));
        return;
    }
    if (record->file) ClosePlainFile(record->file);
    if (record->tableBlock) FreeMemory(record->tableBlock);
    FreeMemory(record);
}

const unsigned char* FindArchiveFile(const ArchiveRecord* record, const char* path) {
    if (!record || !path) return nullptr;
    // Relative paths start from the archive's current directory. For "DATA/A.PNG" the first round
    // steps into DATA, and the second reaches the end of the string and looks for the file A.PNG
    // there.
    uint32_t directory = record->currentDirectory;
    const char* p = path;
    for (;;) {
        size_t length = 0;
        const char* end = NextComponent(p, &length);
        if (*end == 0) {
            // The last component names a file; one naming a directory (or nothing) names no file.
            if (length == 0 || (length == 1 && p[0] == '.') || (length == 2 && p[0] == '.' && p[1] == '.'))
                return nullptr;
            return FindInDirectory(record, directory, p, length, false);
        }
        if (!StepInto(record, &directory, p, length)) return nullptr;
        p = end + 1;
    }
}

bool FindArchiveDirectory(const ArchiveRecord* record, const char* path, uint32_t* directoryRecord) {
    if (!record || !path) return false;
    uint32_t directory = record->currentDirectory;
    const char* p = path;
    // An empty path leaves the current directory, and "\" alone gives the root. A trailing
    // separator changes nothing, since the loop ends at the terminator after it. The result is
    // written only on success.
    while (*p) {
        size_t length = 0;
        const char* end = NextComponent(p, &length);
        if (!StepInto(record, &directory, p, length)) return false;
        if (*end == 0) break;
        p = end + 1;
    }
    *directoryRecord = directory;
    return true;
}

int GetArchiveDirectoryEntryCount(const ArchiveRecord* record, uint32_t directoryRecord) {
    const unsigned char* first = nullptr;
    uint32_t count = 0;
    // The limit keeps the count positive as an int. An empty directory gives 0, an unreadable one
    // -1.
    if (!record || !DirectoryEntries(record, directoryRecord, &first, &count) || count > 0x7FFFFFFF) return -1;
    return static_cast<int>(count);
}

int GetArchiveDirectoryEntry(const ArchiveRecord* record, uint32_t directoryRecord, int index, ArchiveEntryInfo* out) {
    const unsigned char* first = nullptr;
    uint32_t count = 0;
    // The order of the tests matters: count is set by DirectoryEntries before index is compared
    // with it.
    if (!record || !out || index < 0 || !DirectoryEntries(record, directoryRecord, &first, &count) ||
        static_cast<uint32_t>(index) >= count)
        return -1;
    const unsigned char* entry = EntryAt(record, first, static_cast<uint32_t>(index));
    uint16_t units = 0;
    const unsigned char* nameRecord = NameRecordAt(record, entry, &units);
    if (!nameRecord) return -1;
    // The written-case name follows the upper-case one and must end inside the table.
    uint64_t nameStart = static_cast<uint64_t>(nameRecord - record->tableBlock) + 4 + 4 * static_cast<uint64_t>(units);
    // Length 0 checks only that the start lies within the table; the search for the terminator is
    // bounded next.
    const unsigned char* written = TableAt(record, nameStart, 0);
    if (!written) return -1;
    size_t available = static_cast<size_t>(record->tableSize - nameStart);
    // Looking no further than the rest of the table keeps a name without a terminator from being
    // read past the block.
    const void* terminator = memchr(written, 0, available);
    if (!terminator) return -1;
    size_t length = static_cast<size_t>(static_cast<const unsigned char*>(terminator) - written);
    // A name too long for the output is cut to fit, not refused.
    if (length >= sizeof(out->name)) length = sizeof(out->name) - 1;
    memcpy(out->name, written, length);
    out->name[length] = 0;
    // Points into the archive's table block, so it is valid only while the archive stays open.
    out->entry = entry;
    out->isDirectory = IsDirectoryEntry(entry) ? 1 : 0;
    out->size = out->isDirectory ? 0 : ReadLittle32(entry + ARCHIVE_ENTRY_SIZE);
    out->compressed = !out->isDirectory && record->version >= 2 &&
                      ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE) != ARCHIVE_STORED;
    out->compressedSize = out->compressed ? ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE) : 0;
    // The same field holds a data position for a file, so it is passed on only for a directory,
    // where it can serve as a directoryRecord argument.
    out->directoryRecord = out->isDirectory ? ReadLittle32(entry + ARCHIVE_ENTRY_DATA) : 0;
    out->creationTime = ReadLittle64(entry + ARCHIVE_ENTRY_CREATION_TIME);
    out->lastWriteTime = ReadLittle64(entry + ARCHIVE_ENTRY_WRITE_TIME);
    return 0;
}

bool GetArchiveParentDirectory(const ArchiveRecord* record, uint32_t directoryRecord, uint32_t* parent) {
    const unsigned char* directory = DirectoryRecordAt(record, directoryRecord);
    if (!directory) return false;
    uint32_t up = ReadLittle32(directory + ARCHIVE_DIRECTORY_PARENT);
    // *parent is written only after this test. StepInto relies on that, as it passes the same
    // variable as input and output.
    if (up == ARCHIVE_NO_PARENT || !DirectoryRecordAt(record, up)) return false;
    *parent = up;
    return true;
}

void FileTimeToDateTime(uint64_t fileTime, DateTime* out) {
    // Zero means no time was recorded and gives an all-zero date instead of one in 1601.
    if (fileTime == 0) {
        *out = DateTime{};
        return;
    }
    constexpr int64_t SECONDS_FROM_1601_TO_1970 = 11644473600LL;
    // A file time counts 100-nanosecond steps, so 10,000,000 make a second. 116444736010000000
    // becomes 11644473601 and then 1, one second into 1970. Signed arithmetic lets earlier times
    // come out negative.
    int64_t seconds = static_cast<int64_t>(fileTime / 10000000ULL) - SECONDS_FROM_1601_TO_1970;
    OsLocalTime local;
    OsUnixTimeToLocalTime(seconds, &local);
    *out = DateTime{local.year, local.month, local.day, local.hour, local.minute, local.second};
}

}  // namespace zb
