// Building an archive: files in breadth-first order into the data area
// (compressed when that is smaller), then the table block (names, file
// entries, directory records), then the header, and the whole scrambled.
#include "tools/zbarc/zba_writer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "file/archive_format.h"
#include "file/file_settings.h"
#include "tools/zbarc/file_times.h"
#include "tools/zbarc/zba_compress.h"

namespace zb {

namespace {
// File times count units of 100 ns, so one second is 10,000,000 of them.
constexpr uint64_t FILE_TIME_UNITS_PER_SECOND = 10000000ULL;
// The gap is 134,774 days of 86,400 seconds, leap days included.
constexpr int64_t SECONDS_FROM_1601_TO_1970 = 11644473600LL;

// Names are checked byte by byte, but a Shift-JIS pair is stepped over as a whole, because its
// second byte can equal a backslash: 0x83 0x5C is one katakana, not a separator. The length limit
// is strict since a zero byte follows each name in the table; with a limit of 260, 259 bytes still
// pass.
bool CheckName(const std::string& name, std::string* error) {
    if (name.empty() || name == "." || name == ".." || name.size() >= ARCHIVE_NAME_BYTES) {
        *error = "a name the archive cannot hold: '" + name + "'";
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A lead byte at the very end has no partner to skip, so it falls through to the ordinary
        // test.
        if (IsShiftJisLeadByte(c) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == 0) {
            *error = "a name with a separator or a pattern character: '" + name + "'";
            return false;
        }
    }
    return true;
}

// One row of the file table while its fields are still being found. The folder walk sets dataField
// for folders, the data pass sets it and compressedSize for files, and the name pass sets
// nameOffset. node points into the caller's tree, which must not change until the archive is
// built.
struct PendingEntry {
    const ZbaNode* node;
    uint32_t nameOffset;
    uint32_t dataField;  // data position or directory record
    // Stays ARCHIVE_STORED unless the data pass keeps a compressed block.
    uint32_t compressedSize;
};
}  // namespace

// Moments before 1601 become 0, and a remainder below 100 ns is dropped. 1970 itself (0, 0) gives
// 116444736000000000.
uint64_t UnixToFileTime(int64_t seconds, int64_t nanoseconds) {
    int64_t since1601 = seconds + SECONDS_FROM_1601_TO_1970;
    if (since1601 < 0) return 0;
    return static_cast<uint64_t>(since1601) * FILE_TIME_UNITS_PER_SECOND + static_cast<uint64_t>(nanoseconds / 100);
}

// The division drops the fraction of a second, so a round trip through UnixToFileTime keeps whole
// seconds only. File time 0 gives -11644473600.
int64_t FileTimeToUnixSeconds(uint64_t fileTime) {
    return static_cast<int64_t>(fileTime / FILE_TIME_UNITS_PER_SECOND) - SECONDS_FROM_1601_TO_1970;
}

// Works in passes, because each offset depends on what was laid out before it: number the folders
// and entries, append the file data, build the tables, then fill in the header and scramble. Only
// the children of root get entries; root's own name and times are not stored. On failure error is
// set and archive is left as it was.
bool BuildZbaArchive(const ZbaNode& root, const ZbaPackOptions& options, std::vector<unsigned char>* archive,
                     std::string* error) {
    if (options.version < 0 || options.version > ARCHIVE_NEWEST_VERSION) {
        *error = "versions 0 to 3 exist";
        return false;
    }
    // The compressed size is written to an entry only from version 2 on, so older versions could
    // not tell a compressed file from a stored one.
    const bool compress = options.version >= 2 && !options.storeOnly;
    const size_t entryBytes = static_cast<size_t>(ArchiveFileEntryBytes(options.version));

    // Breadth first: each folder's entries form one run of the file table.
    std::vector<const ZbaNode*> folders{&root};
    // The index in folders is also the index of the directory record, root being record 0. If root
    // holds folder A and file B, and A holds C, then folders is root, A; entries is A, B, C;
    // folderFirst is 0, 2 and folderCount is 2, 1.
    std::vector<uint32_t> folderParent{ARCHIVE_NO_PARENT};
    std::vector<size_t> folderFirst, folderCount;
    std::vector<PendingEntry> entries;
    // folders grows inside this loop, so it is walked by index and its size is read again on each
    // turn; a range loop over it would break when the vector reallocates.
    for (size_t f = 0; f < folders.size(); ++f) {
        folderFirst.push_back(entries.size());
        folderCount.push_back(folders[f]->children.size());
        for (const ZbaNode& child : folders[f]->children) {
            if (!CheckName(child.name, error)) return false;
            PendingEntry entry{&child, 0, 0, ARCHIVE_STORED};
            if (child.isDirectory) {
                // Must come before the push_back below: the current size is the index the child is
                // about to get. Links are byte offsets into the directory table, not indices.
                entry.dataField = static_cast<uint32_t>(folders.size() * ARCHIVE_DIRECTORY_RECORD_BYTES);
                folders.push_back(&child);
                folderParent.push_back(static_cast<uint32_t>(f * ARCHIVE_DIRECTORY_RECORD_BYTES));
            }
            entries.push_back(entry);
        }
    }

    // Space for the header is reserved now and filled in last, when the table offsets are known.
    std::vector<unsigned char> out(ARCHIVE_HEADER_BYTES, 0);
    for (PendingEntry& entry : entries) {
        if (entry.node->isDirectory) continue;
        const std::string& data = entry.node->data;
        // Both values are cast to 32 bits further down, where larger ones would lose their upper
        // part without notice.
        if (data.size() > 0xFFFFFFFFu || out.size() - ARCHIVE_HEADER_BYTES > 0xFFFFFFFFu) {
            *error = "the data is too large for the archive format";
            return false;
        }
        // Data positions count from the end of the header, so the first file is at 0.
        entry.dataField = static_cast<uint32_t>(out.size() - ARCHIVE_HEADER_BYTES);
        bool stored = true;
        // A block carries its own header, so data no longer than that header cannot shrink.
        if (compress && data.size() > ARCHIVE_BLOCK_HEADER_BYTES) {
            std::vector<unsigned char> block;
            // The block has to be strictly smaller, header included; on a tie, or when compression
            // fails, the plain bytes are stored.
            if (CompressZbaBlock(reinterpret_cast<const unsigned char*>(data.data()), data.size(), &block) &&
                block.size() < data.size()) {
                out.insert(out.end(), block.begin(), block.end());
                entry.compressedSize = static_cast<uint32_t>(block.size());
                stored = false;
            }
        }
        if (stored) out.insert(out.end(), data.begin(), data.end());
    }

    // The table block: names at its start, then the file table, then the directory table.
    std::vector<unsigned char> table;
    // Each name is written twice: two 16-bit fields (units and checksum), the normalised form of 4
    // bytes per unit, then the name as given with a closing zero. Entries refer to the start of
    // this group.
    for (PendingEntry& entry : entries) {
        const std::string& name = entry.node->name;
        ArchiveNormalName normal;
        NormaliseArchiveName(name.data(), name.size(), &normal);
        entry.nameOffset = static_cast<uint32_t>(table.size());
        unsigned char head[4];
        WriteLittle16(head, normal.units);
        WriteLittle16(head + 2, normal.checksum);
        table.insert(table.end(), head, head + 4);
        table.insert(table.end(), normal.bytes, normal.bytes + 4 * static_cast<size_t>(normal.units));
        table.insert(table.end(), name.begin(), name.end());
        table.push_back(0);
    }
    while (table.size() % 4) table.push_back(0);
    // Taken after the padding, so the file table starts at a multiple of 4 within the block.
    size_t fileTable = table.size();
    // The order of entries must stay that of the folder walk, since folderFirst holds indices into
    // it.
    for (const PendingEntry& entry : entries) {
        std::vector<unsigned char> record(entryBytes, 0);
        const ZbaNode& node = *entry.node;
        WriteLittle32(&record[ARCHIVE_ENTRY_NAME], entry.nameOffset);
        WriteLittle32(&record[ARCHIVE_ENTRY_ATTRIBUTES],
                      node.isDirectory ? ARCHIVE_ATTRIBUTE_DIRECTORY : ARCHIVE_ATTRIBUTE_ARCHIVE);
        WriteLittle64(&record[ARCHIVE_ENTRY_CREATION_TIME], node.creationTime);
        WriteLittle64(&record[ARCHIVE_ENTRY_ACCESS_TIME], node.lastAccessTime);
        WriteLittle64(&record[ARCHIVE_ENTRY_WRITE_TIME], node.lastWriteTime);
        WriteLittle32(&record[ARCHIVE_ENTRY_DATA], entry.dataField);
        WriteLittle32(&record[ARCHIVE_ENTRY_SIZE], node.isDirectory ? 0 : static_cast<uint32_t>(node.data.size()));
        if (options.version >= 2) WriteLittle32(&record[ARCHIVE_ENTRY_COMPRESSED_SIZE], entry.compressedSize);
        table.insert(table.end(), record.begin(), record.end());
    }
    size_t directoryTable = table.size();
    for (size_t f = 0; f < folders.size(); ++f) {
        unsigned char record[ARCHIVE_DIRECTORY_RECORD_BYTES] = {};
        WriteLittle32(record + ARCHIVE_DIRECTORY_PARENT, folderParent[f]);
        WriteLittle32(record + ARCHIVE_DIRECTORY_COUNT, static_cast<uint32_t>(folderCount[f]));
        // The entry index becomes a byte offset into the file table. An empty folder gets the
        // place where its entries would have begun, with a count of 0.
        WriteLittle32(record + ARCHIVE_DIRECTORY_FIRST, static_cast<uint32_t>(folderFirst[f] * entryBytes));
        table.insert(table.end(), record, record + sizeof(record));
    }

    // The table block follows the last file's data, and its end must also be reachable with 32
    // bits.
    size_t tableOffset = out.size();
    if (tableOffset > 0xFFFFFFFFu || table.size() > 0xFFFFFFFFu || tableOffset + table.size() > 0xFFFFFFFFu) {
        *error = "the archive is too large for the format";
        return false;
    }
    out.insert(out.end(), table.begin(), table.end());
    // Fetched after the insert above, which may have moved the buffer.
    unsigned char* header = out.data();
    header[0] = 'Z';
    header[1] = 'B';
    WriteLittle16(header + ARCHIVE_HEADER_VERSION, static_cast<uint16_t>(options.version));
    WriteLittle32(header + ARCHIVE_HEADER_TABLE_SIZE, static_cast<uint32_t>(table.size()));
    WriteLittle32(header + ARCHIVE_HEADER_DATA_OFFSET, ARCHIVE_HEADER_BYTES);
    // This offset counts from the start of the archive, while the two table offsets below count
    // from the start of the table block.
    WriteLittle32(header + ARCHIVE_HEADER_TABLE_OFFSET, static_cast<uint32_t>(tableOffset));
    WriteLittle32(header + ARCHIVE_HEADER_FILE_TABLE, static_cast<uint32_t>(fileTable));
    WriteLittle32(header + ARCHIVE_HEADER_DIRECTORY_TABLE, static_cast<uint32_t>(directoryTable));

    unsigned char key[ARCHIVE_KEY_BYTES];
    MakeArchiveKey(options.keyString.c_str(), options.fillByte >= 0 ? options.fillByte : DEFAULT_ARCHIVE_KEY_FILL_BYTE,
                   key);
    // Has to be the last step, because it covers the header as well; a field written afterwards
    // would be left unscrambled.
    ScrambleArchiveBytes(out.data(), out.size(), 0, key);
    *archive = std::move(out);
    return true;
}

namespace {
// Adds the contents of one folder to node, calling itself for subfolders. A child is appended only
// once it is complete, but after a failure node may still hold the siblings loaded before it. The
// starting folder has depth 0, so 64 levels below it are accepted.
bool LoadFolder(const std::filesystem::path& folder, ZbaNode* node, int depth, std::string* error) {
    if (depth > 64) {
        *error = "folders nested too deeply under " + folder.string();
        return false;
    }
    std::error_code failure;
    std::vector<std::filesystem::directory_entry> items;
    // increment with an error code is used instead of ++, which would throw; a failure ends the
    // loop and is reported below.
    for (std::filesystem::directory_iterator it(folder, failure), end; !failure && it != end; it.increment(failure))
        items.push_back(*it);
    if (failure) {
        *error = "cannot list " + folder.string() + ": " + failure.message();
        return false;
    }
    // The file system lists entries in no fixed order; sorting gives the same tree the same layout
    // every time. The comparison is by byte, so "B" comes before "a".
    std::sort(items.begin(), items.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& item : items) {
        ZbaNode child;
        child.name = item.path().filename().string();
        zb::DiskEntryTimes times;
        if (!zb::ReadDiskEntryTimes(item.path(), &times)) {
            *error = "cannot read the status of " + item.path().string();
            return false;
        }
        child.lastWriteTime = times.lastWriteTime;
        child.lastAccessTime = times.lastAccessTime;
        child.creationTime = times.creationTime;
        if (times.isDirectory) {
            child.isDirectory = true;
            if (!LoadFolder(item.path(), &child, depth + 1, error)) return false;
        } else if (times.isRegularFile) {
            std::ifstream in(item.path(), std::ios::binary);
            child.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            // A file that could not be opened has its fail bit set without end of file and is
            // caught here; an empty file passes.
            if (!in.good() && !in.eof()) {
                *error = "cannot read " + item.path().string();
                return false;
            }
        } else {
            continue;  // sockets, devices and the like have no place in an archive
        }
        node->children.push_back(std::move(child));
    }
    return true;
}
}  // namespace

// Whatever root held is discarded first, even if the folder then turns out not to exist. Its name
// and times stay empty, since BuildZbaArchive uses only the children.
bool LoadZbaTree(const std::string& folder, ZbaNode* root, std::string* error) {
    *root = ZbaNode{};
    root->isDirectory = true;
    std::error_code failure;
    if (!std::filesystem::is_directory(folder, failure)) {
        *error = folder + " is not a folder";
        return false;
    }
    return LoadFolder(folder, root, 0, error);
}

}  // namespace zb
