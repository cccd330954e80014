// Archives through the archive front: lookup beside folders, case, keys,
// versions, damaged archives, entry streams (stored, compressed,
// asynchronous), listings, archives in memory and the archive table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "file/archive.h"
#include "file/decompress.h"
#include "file/file_ops.h"
#include "file/file_system.h"
#include "file/stream_ops.h"
#include "platform/os/os.h"
#include "tests/file/file_test_support.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {

namespace {
// The empty subclass only gives these tests their own suite name on top of the shared fixture.
class Archive : public FileLayerTest {};

// At 4096 bytes a read this needs at least 18 reads (17 × 4096 = 69632, then 368), so
// ReadThroughFront has to join many pieces.
const std::string kBitmap = GeneratedBytes(70000, 5);  // compresses
const std::string kNoise = NoiseBytes(3000, 6);        // stays stored

// The names mix upper and lower case for the look-up tests, and the order of the nodes is the
// order that the listing test expects. The tree holds a compressed, a stored, an empty and a
// nested file.
ZbaNode DataTree() {
    return RootNode({
        FolderNode("IMG", {FileNode("A.BMP", kBitmap), FileNode("b.txt", "small"),
                           FolderNode("SUB", {FileNode("deep.bin", kNoise)})}),
        FileNode("readme.txt", "read me"),
        FileNode("empty.txt", ""),
    });
}

// The whole file through the installed file operations; "<none>" when it does not open.
std::string ReadThroughFront(const char* name, int asynchronous = 0) {
    const StreamOps* ops = GetFileStreamOps();
    StreamHandle handle = OpenStreamFile(name, 0, 1, asynchronous);
    if (!handle) return "<none>";
    std::string out;
    char buffer[4096];
    for (;;) {
        // With an element size of 1 the result is a byte count. An asynchronous read may still be
        // filling the buffer when it returns, so the bytes are used only once idleCheck reports
        // that it is done.
        size_t got = ops->read(buffer, 1, sizeof(buffer), handle);
        while (!ops->idleCheck(handle)) OsSleep(1);
        if (got == 0) break;
        out.append(buffer, got);
    }
    // The end is reported as -1, not 1. EXPECT is used because ASSERT cannot leave a function that
    // returns a value.
    EXPECT_EQ(ops->endOfFile(handle), -1);
    EXPECT_EQ(ops->close(handle), 0);
    return out;
}

// A.BMP is also in the archive but with other contents, so the bytes read tell which source
// served. X.TXT exists only as a plain file.
void MakePlainData() {
    std::filesystem::create_directories("DATA/IMG");
    WriteBytes("DATA/IMG/A.BMP", "plain bitmap");
    WriteBytes("DATA/X.TXT", "plain only");
}

// Gives the names in the order found, folders marked with a "/". A missing folder and a pattern
// without a match both give an empty list.
std::vector<std::string> List(const char* pattern) {
    std::vector<std::string> names;
    FileInfo info;
    FindHandle find = GetFileOps()->findFirst(pattern, &info);
    if (find == FIND_NONE) return names;
    // findFirst has already filled info with the first entry, so it is stored before findNext is
    // asked for another.
    do names.push_back(info.name + std::string(info.isDirectory ? "/" : ""));
    while (GetFileOps()->findNext(find, &info) == 0);
    EXPECT_EQ(GetFileOps()->findClose(find), 0);
    return names;
}
}  // namespace

TEST_F(Archive, DataImgBitmapComesFromTheArchiveBesideTheFolder) {
    MakePlainData();
    WriteArchive("DATA.ZBA", DataTree());
    EXPECT_EQ(ReadThroughFront("DATA\\IMG\\A.BMP"), kBitmap);
    EXPECT_EQ(ReadThroughFront("DATA/IMG/SUB/deep.bin"), kNoise);
    // An absolute path has several folders in front of DATA; the archive must be found beside the
    // right one.
    std::string absolute = TestFolder() + "/DATA/readme.txt";
    EXPECT_EQ(ReadThroughFront(absolute.c_str()), "read me");
    // The ".." is resolved inside the archive: IMG\..\empty.txt is empty.txt at its root. The
    // empty result shows that the file did open.
    EXPECT_EQ(ReadThroughFront("DATA\\IMG\\..\\empty.txt"), "");
    // Without the archive the same name is the plain file.
    std::filesystem::remove("DATA.ZBA");
    // An archive stays open after its last file is closed, so removing it from the disk is not
    // enough for the plain file to show through.
    ReleaseUnusedArchives();
    EXPECT_EQ(ReadThroughFront("DATA\\IMG\\A.BMP"), "plain bitmap");
}

TEST_F(Archive, NamesDifferingOnlyInCaseNameTheSameEntry) {
    WriteArchive("DATA.ZBA", DataTree());
    const char* spellings[] = {"DATA\\IMG\\A.BMP", "DATA\\img\\a.bmp", "DATA\\Img\\A.bmp", "DATA/iMg/a.BMP"};
    for (const char* name : spellings) EXPECT_EQ(ReadThroughFront(name), kBitmap) << name;
    // The other direction: the stored name is in lower case and the request in upper case.
    EXPECT_EQ(ReadThroughFront("DATA\\IMG\\B.TXT"), "small");
}

TEST_F(Archive, AnEntryMissingFromTheArchiveFailsDespiteAPlainFile) {
    StartTestLog();
    MakePlainData();
    WriteArchive("DATA.ZBA", DataTree());
    // DATA.ZBA covers the whole folder DATA, so a name that it lacks fails even though the plain
    // file exists.
    EXPECT_EQ(ReadThroughFront("DATA\\X.TXT"), "<none>");
    EXPECT_TRUE(LogHasLine("ＺＢＡファイルの中に指定のファイルは見つかりませんでした"));
    // A folder, a file used as a folder, and dots name no file either.
    const char* notFiles[] = {"DATA\\IMG", "DATA\\IMG\\", "DATA\\readme.txt\\x", "DATA\\IMG\\.", "DATA\\..\\DATA\\x"};
    // The last name resolves back to DATA\x, which neither the archive nor the folder holds.
    for (const char* name : notFiles) EXPECT_EQ(ReadThroughFront(name), "<none>") << name;
}

TEST_F(Archive, TheArchiveFileIsFoundWhateverTheCaseOfItsName) {
    struct Case {
        const char* archiveFile;
        const char* extensionSetting;  // null: the default "ZBA"
        const char* path;
        bool fromArchive;
    };
    const Case cases[] = {
        {"Pack.ZBA", nullptr, "Pack\\readme.txt", true},
        {"Pack.zba", nullptr, "Pack\\readme.txt", true},
        {"Pack.ZBA", nullptr, "PACK\\readme.txt", true},
        {"pack.Zba", nullptr, "PACK\\readme.txt", true},
        {"Pack.DAT", "DAT", "Pack\\readme.txt", true},
        {"Pack.dat", "DAT", "Pack\\readme.txt", true},
        {"Pack.ZBA", "DAT", "Pack\\readme.txt", false},
#ifndef _WIN32  // Windows names are in its code page, not UTF-8
        // A UTF-8 name ending in a byte that looks like a Shift-JIS lead byte: the "/" after it still separates.
        {"\xE3\x81\x82.ZBA", nullptr, "\xE3\x81\x82/readme.txt", true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archiveFile);
        // Set on every turn, with null restoring the default, so that the extension of one case
        // does not reach the next.
        ASSERT_EQ(SetArchiveExtension(c.extensionSetting), 0);
        WriteArchive(c.archiveFile, DataTree());
        // There is no plain folder of this name, so a path that finds no archive opens nothing.
        EXPECT_EQ(ReadThroughFront(c.path), c.fromArchive ? "read me" : "<none>");
        std::filesystem::remove(c.archiveFile);
        // Both calls are needed: the next archive differs from this one only in case or extension,
        // and neither the open record nor a remembered look-up may answer for the removed file.
        ReleaseUnusedArchives();
        ForgetArchiveLookupCache();
    }
}

// Names resolve against the file system whatever their case, for archives and plain files alike, so
// each open gives the same result in any order: the lookup cache never changes what a name opens.
TEST_F(Archive, WhatAnOpenGivesNeverDependsOnWhatWasOpenedBefore) {
    // The archive ARC.ZBA and the folder arc differ in case and still belong together, so
    // only_plain.txt must stay hidden under any spelling.
    WriteArchive("ARC.ZBA", RootNode({FileNode("Stored.TXT", "in the archive")}));
    std::filesystem::create_directories("arc");
    WriteBytes("arc/only_plain.txt", "plain, but the archive covers the folder");
    std::filesystem::create_directories("Plain/Sub");
    WriteBytes("Plain/Sub/ReadMe.TXT", "plain file");
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"arc/Stored.TXT", "in the archive"},   {"ARC/Stored.TXT", "in the archive"},
        {"Arc\\stored.txt", "in the archive"},  {"arc/only_plain.txt", "<none>"},
        {"PLAIN/SUB/README.TXT", "plain file"}, {"plain\\sub\\readme.txt", "plain file"},
        {"Plain/Sub/ReadMe.TXT", "plain file"}, {"plain/sub/absent.txt", "<none>"},
    };
    const size_t count = sizeof(cases) / sizeof(cases[0]);
    std::vector<size_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = i;
    // Forward, backward, and each case alone after every other.
    std::vector<std::vector<size_t>> orders = {order, std::vector<size_t>(order.rbegin(), order.rend())};
    // Eight cases give 64 ordered pairs, a case after itself included; with the two full runs that
    // makes 66 sequences.
    for (size_t first = 0; first < count; ++first)
        for (size_t second = 0; second < count; ++second) orders.push_back({first, second});
    for (const std::vector<size_t>& sequence : orders) {
        // Each sequence starts with no archive open and no look-up remembered, so its first open
        // really is the first.
        ReleaseUnusedArchives();
        ForgetArchiveLookupCache();
        for (size_t i : sequence)
            EXPECT_EQ(ReadThroughFront(cases[i].name), cases[i].expected)
                << cases[i].name << " after " << (i == sequence[0] ? "nothing" : cases[sequence[0]].name);
    }
    // Listings resolve their folder the same way.
    EXPECT_EQ(List("PLAIN\\sub\\*.txt"), std::vector<std::string>{"ReadMe.TXT"});
}

TEST_F(Archive, KeysFromSettingsAndTheSecondKey) {
    struct Case {
        const char* name;
        ZbaPackOptions pack;
        const char* keySetting;
        const char* secondKeySetting;
        int fillSetting;
        bool opens;
    };
    // In the pack options -1 leaves the fill byte at its default. An archive opens when either the
    // key or the second key fits: "first" fails on the archive made with "second", then the second
    // key opens it. Key strings are brought to 12 bytes, by cutting or by repeating, so "abc"
    // equals "abcabcabcabc".
    const Case cases[] = {
        {"no key on either side", {}, nullptr, nullptr, -1, true},
        {"the same key string", {"secret", -1, false, 3}, "secret", nullptr, -1, true},
        {"a key string longer than 12 bytes counts its first 12",
         {"0123456789ABxyz", -1, false, 3},
         "0123456789AB",
         nullptr,
         -1,
         true},
        {"a short key string repeats", {"abcabcabcabc", -1, false, 3}, "abc", nullptr, -1, true},
        {"a different key string", {"secret", -1, false, 3}, "public", nullptr, -1, false},
        {"the second key string", {"second", -1, false, 3}, "first", "second", -1, true},
        {"the built-in second key", {"ZBLIB-KEY2nd", -1, false, 3}, "first", nullptr, -1, true},
        {"a fill byte of its own", {"", 0x11, false, 3}, nullptr, nullptr, 0x11, true},
        {"a different fill byte", {"", 0x11, false, 3}, nullptr, nullptr, 0x12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are global, so all three are set on every turn. A null second key brings
        // back the built-in one, and 0xA5 is the default fill byte.
        ASSERT_EQ(SetArchiveKeyString(c.keySetting), 0);
        ASSERT_EQ(SetArchiveSecondKeyString(c.secondKeySetting), 0);
        ASSERT_EQ(SetArchiveKeyFillByte(c.fillSetting >= 0 ? c.fillSetting : 0xA5), 0);
        WriteArchive("DATA.ZBA", DataTree(), c.pack);
        EXPECT_EQ(ReadThroughFront("DATA\\IMG\\A.BMP"), c.opens ? kBitmap : "<none>");
        ReleaseUnusedArchives();
        ForgetArchiveLookupCache();
    }
    // The fill value is a single byte, so 256 is the first value too large. An extension may be
    // neither overlong nor contain a path separator.
    EXPECT_EQ(SetArchiveKeyFillByte(256), -1);
    EXPECT_EQ(SetArchiveExtension("TOO-LONG-EXTENSION"), -1);
    EXPECT_EQ(SetArchiveExtension("A/B"), -1);
}

TEST_F(Archive, OlderVersionsAndStoredArchivesRead) {
    // Four versions, each compressed and stored, make eight archives under the same name. The
    // release at the end of each turn lets the next one be read from the disk.
    for (int version = 0; version <= 3; ++version) {
        for (bool storeOnly : {false, true}) {
            SCOPED_TRACE("version " + std::to_string(version) + (storeOnly ? ", stored" : ""));
            WriteArchive("DATA.ZBA", DataTree(), ZbaPackOptions{"", -1, storeOnly, version});
            EXPECT_EQ(ReadThroughFront("DATA\\IMG\\A.BMP"), kBitmap);
            EXPECT_EQ(ReadThroughFront("DATA\\IMG\\SUB\\DEEP.BIN"), kNoise);
            ReleaseUnusedArchives();
        }
    }
}

// A damaged archive does not open; the path is then a plain file path.
TEST_F(Archive, DamagedArchivesAreRefusedAndThePlainFileServes) {
    // The plain file serves as the sign of refusal: its text can only be read when the archive was
    // not accepted.
    MakePlainData();
    const std::vector<unsigned char> good = PackArchive(DataTree());
    unsigned char key[ARCHIVE_KEY_BYTES];
    // The default key, from no key string and the default fill byte, is the one PackArchive uses
    // without options.
    MakeArchiveKey(nullptr, 0xA5, key);
    // Returns a copy with one header field changed. Scrambling is its own inverse, so the first
    // call uncovers the header and the second covers it again. The value goes in low byte first:
    // 'Z' | ('X' << 8) with width 2 writes "ZX".
    auto header = [&](std::vector<unsigned char> bytes, int offset, uint32_t value, int width) {
        ScrambleArchiveBytes(bytes.data(), ARCHIVE_HEADER_BYTES, 0, key);
        for (int i = 0; i < width; ++i)
            bytes[static_cast<size_t>(offset + i)] = static_cast<unsigned char>(value >> (8 * i));
        ScrambleArchiveBytes(bytes.data(), ARCHIVE_HEADER_BYTES, 0, key);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // The cases damage one thing at a time and leave the rest as packed, so a refusal can be
    // traced to the named field or length.
    const Case cases[] = {
        {"empty", {}},
        {"a header cut short", std::vector<unsigned char>(good.begin(), good.begin() + 20)},
        {"the table cut short", std::vector<unsigned char>(good.begin(), good.end() - 5)},
        {"a wrong signature", header(good, 0, 'Z' | ('X' << 8), 2)},
        {"version 4", header(good, ARCHIVE_HEADER_VERSION, 4, 2)},
        {"a table beyond the file", header(good, ARCHIVE_HEADER_TABLE_OFFSET, 0xFFFFFF00u, 4)},
        {"a huge table size", header(good, ARCHIVE_HEADER_TABLE_SIZE, 0x7FFFFFFFu, 4)},
        {"a data offset beyond the file", header(good, ARCHIVE_HEADER_DATA_OFFSET, 0x10000000u, 4)},
        {"a directory table past the block", header(good, ARCHIVE_HEADER_DIRECTORY_TABLE, 0x10000000u, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("DATA.ZBA", std::string(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(ReadThroughFront("DATA\\IMG\\A.BMP"), "plain bitmap");
        ReleaseUnusedArchives();
    }
}

// Tables whose offsets and counts point outside: lookups and listings find nothing and read nothing outside.
TEST_F(Archive, DamagedTablesFindNothing) {
    std::vector<unsigned char> good = PackArchive(DataTree());
    ArchiveRecord probe;
    // Opening an image descrambles its buffer in place, so the probe gets a copy and good keeps
    // its scrambled bytes for patch.
    std::vector<unsigned char> plainCopy = good;
    ASSERT_EQ(OpenArchiveImage(&probe, plainCopy.data(), plainCopy.size(), nullptr), 0);
    // The header gives the table's place within the whole image, while the two offsets in the
    // record count from the start of that table. Adding them gives image positions, as patch
    // needs.
    const uint32_t tableOffset = ReadLittle32(probe.header + ARCHIVE_HEADER_TABLE_OFFSET);
    const uint32_t fileTable = tableOffset + probe.fileTableOffset;
    const uint32_t directoryTable = tableOffset + probe.directoryTableOffset;
    CloseArchive(&probe);
    unsigned char key[ARCHIVE_KEY_BYTES];
    MakeArchiveKey(nullptr, 0xA5, key);
    // Changes a 32-bit field of the descrambled archive.
    auto patch = [&](uint32_t offset, uint32_t value) {
        std::vector<unsigned char> bytes = good;
        // The whole image is descrambled, not just the header, because the patched fields lie in
        // the table. The positions count from 0, so the same call restores the scrambling
        // afterwards.
        ScrambleArchiveBytes(bytes.data(), bytes.size(), 0, key);
        WriteLittle32(&bytes[offset], value);
        ScrambleArchiveBytes(bytes.data(), bytes.size(), 0, key);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    // Values close to 2^32 test for wrap-around: in 32 bits 0xFFFFFFF0 + 0x20 gives 0x10, which
    // would look like a valid offset.
    const Case cases[] = {
        {"a root with a huge entry count", patch(directoryTable + ARCHIVE_DIRECTORY_COUNT, 0x0FFFFFFFu)},
        {"a root whose entries start outside", patch(directoryTable + ARCHIVE_DIRECTORY_FIRST, 0xFFFFFFF0u)},
        {"a name record outside", patch(fileTable + ARCHIVE_ENTRY_NAME, 0xFFFFFFFEu)},
        {"a folder record outside", patch(fileTable + ARCHIVE_ENTRY_DATA, 0x7FFFFFF0u)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> image = c.bytes;
        ArchiveRecord record;
        // The open is expected to succeed, since it does not refuse such table contents; the
        // look-up and the listing have to catch them.
        ASSERT_EQ(OpenArchiveImage(&record, image.data(), image.size(), nullptr), 0);
        EXPECT_EQ(FindArchiveFile(&record, "IMG\\A.BMP"), nullptr);
        FileInfo info;
        ArchiveListing* listing = FindFirstInArchive(&record, "IMG\\*", &info);
        EXPECT_EQ(listing, nullptr);
        // The listing is null when the line above holds, so this also shows that closing a null
        // listing is accepted.
        CloseArchiveListing(listing);
        CloseArchive(&record);
    }
    // A stored file whose data would run past the archive does not open.
    std::vector<unsigned char> image = good;
    ArchiveRecord record;
    ASSERT_EQ(OpenArchiveImage(&record, image.data(), image.size(), nullptr), 0);
    const unsigned char* entry = FindArchiveFile(&record, "readme.txt");
    ASSERT_NE(entry, nullptr);
    // The entry is a pointer into the descrambled image. Its distance from the start is the same
    // in any copy, so it can be used for patching after the archive is closed.
    uint32_t entryOffset = static_cast<uint32_t>(entry - record.image);
    CloseArchive(&record);
    // The first size wraps when added to a 32-bit offset. The second is the length of the whole
    // archive, too long for data that starts behind the header.
    for (uint32_t size : {0xFFFFFFF0u, static_cast<uint32_t>(good.size())}) {
        image = patch(entryOffset + ARCHIVE_ENTRY_SIZE, size);
        ASSERT_EQ(OpenArchiveImage(&record, image.data(), image.size(), nullptr), 0);
        ArchiveEntryStream stream;
        EXPECT_EQ(OpenArchiveEntry(&stream, &record, "readme.txt", 0), -1);
        CloseArchive(&record);
    }
}

TEST_F(Archive, EntryStreamsCountWholeElementsAndClampSeeks) {
    // Both files end in the same 14 bytes, and the run of 4000 equal characters makes the second
    // one compress. One set of checks thus covers stored and compressed entries.
    WriteArchive("DATA.ZBA", RootNode({FileNode("stored.bin", "0123456789ABCD"),
                                       FileNode("packed.bin", std::string(4000, 'z') + "0123456789ABCD")}));
    struct Case {
        const char* name;
        int64_t start;
    };
    // Each start lies 4 bytes into the common tail, so 10 bytes, "456789ABCD", are left to read.
    const Case cases[] = {{"DATA\\stored.bin", 4}, {"DATA\\packed.bin", 4004}};
    const StreamOps* ops = GetFileStreamOps();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamHandle handle = OpenStreamFile(c.name, 0, 1, 0);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(ops->seek(handle, c.start, STREAM_SEEK_SET), 0);
        char buffer[12];
        // Asks for 3 elements of 4 bytes with 10 bytes left: only 2 whole elements are delivered,
        // and the position moves by 8, not 10.
        EXPECT_EQ(ops->read(buffer, 4, 3, handle), 2u);
        EXPECT_EQ(std::string(buffer, 8), "456789AB");
        EXPECT_EQ(ops->tell(handle), c.start + 8);
        // The 2 bytes left do not fill an element, so nothing is read. The end of file is reported
        // although the position is still 2 short of it.
        EXPECT_EQ(ops->read(buffer, 4, 3, handle), 0u);
        EXPECT_EQ(ops->endOfFile(handle), -1);
        // Entries clamp their seeks to 0 … size.
        EXPECT_EQ(ops->seek(handle, -5, STREAM_SEEK_SET), 0);
        EXPECT_EQ(ops->tell(handle), 0);
        EXPECT_EQ(ops->endOfFile(handle), 0);
        // 100 past the end is clamped to the size: 4 + 10 = 14 for the stored file, 4004 + 10 =
        // 4014 for the packed one.
        EXPECT_EQ(ops->seek(handle, 100, STREAM_SEEK_END), 0);
        EXPECT_EQ(ops->tell(handle), c.start + 10);
        EXPECT_EQ(ops->read(buffer, 1, 1, handle), 0u);
        EXPECT_EQ(ops->endOfFile(handle), -1);
        EXPECT_EQ(ops->seek(handle, -2, STREAM_SEEK_CURRENT), 0);
        // An origin that is none of the three is refused and moves nothing.
        EXPECT_EQ(ops->seek(handle, 1, 3), -1);
        // The position is still 2 before the end, which shows that the refused seek left it alone:
        // 5 bytes are asked for and "CD" comes back.
        EXPECT_EQ(ops->read(buffer, 1, 5, handle), 2u);
        EXPECT_EQ(std::string(buffer, 2), "CD");
        EXPECT_EQ(ops->close(handle), 0);
    }
}

TEST_F(Archive, AsynchronousEntryReadsGiveTheSameBytes) {
    WriteArchive("DATA.ZBA", DataTree());
    // One compressed entry, one stored entry and one shorter than a single read buffer.
    const char* names[] = {"DATA\\IMG\\A.BMP", "DATA\\IMG\\SUB\\deep.bin", "DATA\\readme.txt"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string direct = ReadThroughFront(name, 0);
        ASSERT_NE(direct, "<none>");
        EXPECT_EQ(ReadThroughFront(name, 1), direct);
    }
    // A compressed entry opened asynchronously is being read until the idle check says it is done.
    StreamHandle handle = OpenStreamFile("DATA\\IMG\\A.BMP", 0, 1, 1);
    ASSERT_NE(handle, 0u);
    while (!GetFileStreamOps()->idleCheck(handle)) OsSleep(1);
    std::string first(100, '\0');
    EXPECT_EQ(GetFileStreamOps()->read(first.data(), 1, 100, handle), 100u);
    EXPECT_EQ(first, kBitmap.substr(0, 100));
    EXPECT_EQ(GetFileStreamOps()->close(handle), 0);
}

TEST_F(Archive, ListingsPutDotsFirstAndFollowTheTableOrder) {
    WriteArchive("DATA.ZBA", DataTree());
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // The root has no parent and so lists no "..". Inside an archive "*.*" asks for a real dot,
    // which leaves IMG out. readme.txt before empty.txt shows that nothing is sorted by name.
    const Case cases[] = {
        {"DATA\\*", {"./", "IMG/", "readme.txt", "empty.txt"}},
        {"DATA\\*.*", {"./", "readme.txt", "empty.txt"}},
        {"DATA\\IMG\\*", {"./", "../", "A.BMP", "b.txt", "SUB/"}},
        {"DATA\\img\\*.bmp", {"A.BMP"}},
        {"DATA\\IMG\\?.*", {"../", "A.BMP", "b.txt"}},  // "?" takes the first dot of ".."
        {"DATA\\IMG\\SUB\\*", {"./", "../", "deep.bin"}},
        {"DATA\\IMG\\*.PNG", {}},
        {"DATA\\NONE\\*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.names) << c.pattern;

    FileInfo info;
    FindHandle find = GetFileOps()->findFirst("DATA\\IMG\\*", &info);
    ASSERT_NE(find, FIND_NONE);
    EXPECT_STREQ(info.name, ".");
    EXPECT_EQ(info.isDirectory, 1);
    // The dot entries have no record in the archive to take values from, so their size and times
    // are zero.
    EXPECT_EQ(info.size, 0);
    EXPECT_EQ(info.creationTime.year, 0);
    // The first call gives "..", the second the first real entry.
    ASSERT_EQ(GetFileOps()->findNext(find, &info), 0);
    ASSERT_EQ(GetFileOps()->findNext(find, &info), 0);
    EXPECT_STREQ(info.name, "A.BMP");
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_EQ(info.size, static_cast<int>(kBitmap.size()));
    EXPECT_EQ(info.sizeHigh, 0);
    OsLocalTime expected;
    // The packed files are expected to carry this Unix time. Converting it here in the same way
    // keeps the test independent of the machine's time zone.
    OsUnixTimeToLocalTime(1700000000, &expected);
    EXPECT_EQ(info.lastWriteTime.year, expected.year);
    EXPECT_EQ(info.lastWriteTime.minute, expected.minute);
    EXPECT_EQ(GetFileOps()->findClose(find), 0);
    // Closing the listings gave their archive references back: the tidy-up closes the archive.
    std::filesystem::remove("DATA.ZBA");
    ReleaseUnusedArchives();
    EXPECT_EQ(List("DATA\\*"), std::vector<std::string>{});
}

TEST_F(Archive, PlainFolderListingsPutDotsFirstThenSortByName) {
    // The files are made out of order, so the expected order has to come from the listing itself.
    std::filesystem::create_directories("tree/sub");
    WriteBytes("tree/b.txt", "bb");
    WriteBytes("tree/A.txt", "a");
    WriteBytes("tree/c.bmp", "ccc");
    WriteBytes("tree/README", "r");
    WriteBytes("tree/x.y.txt", "xy");
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    // The sorting ignores case: by bytes README would come before b.txt. In "*.TXT" the star has
    // to take "x.y" as a whole, past the first dot. Unlike an archive's root, a plain folder
    // always shows "..".
    const Case cases[] = {
        {"tree\\*", {"./", "../", "A.txt", "b.txt", "c.bmp", "README", "sub/", "x.y.txt"}},
        // As the system lists: "*.*" takes names without a dot too, and stars try every length.
        {"tree/*.TXT", {"A.txt", "b.txt", "x.y.txt"}},
        {"tree\\*.*", {"./", "../", "A.txt", "b.txt", "c.bmp", "README", "sub/", "x.y.txt"}},
        {"TREE\\SUB\\*", {"./", "../"}},
        {"tree\\none*", {}},
        {"absent\\*", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(List(c.pattern), c.names) << c.pattern;
    FileInfo info;
    // A pattern without wildcards names one file, so findFirst gives it and findNext has nothing
    // more.
    FindHandle find = GetFileOps()->findFirst("tree\\c.bmp", &info);
    ASSERT_NE(find, FIND_NONE);
    EXPECT_EQ(info.size, 3);
    EXPECT_EQ(info.isDirectory, 0);
    EXPECT_GE(info.lastWriteTime.year, 2020);
    EXPECT_EQ(GetFileOps()->findNext(find, &info), -1);
    EXPECT_EQ(GetFileOps()->findClose(find), 0);
}

TEST_F(Archive, ArchivesInMemoryAreDescrambledInPlaceAndGivenBack) {
    // The original stays untouched for comparison, while image is the buffer that opening and
    // closing change.
    const std::vector<unsigned char> original = PackArchive(DataTree(), ZbaPackOptions{"image key", -1, false, 3});
    std::vector<unsigned char> image = original;
    ArchiveRecord record;
    // The key is found wrong only after descrambling, so the failed open has to put the caller's
    // bytes back; the next line checks that.
    EXPECT_EQ(OpenArchiveImage(&record, image.data(), image.size(), "wrong key"), -1);
    EXPECT_TRUE(image == original);
    ASSERT_EQ(OpenArchiveImage(&record, image.data(), image.size(), "image key"), 0);
    // The record works in the caller's buffer and makes no copy, so the buffer must stay in place
    // until the archive is closed.
    EXPECT_EQ(GetArchiveImage(&record), image.data());

    size_t position = 0, size = 0;
    ASSERT_EQ(LocateInArchiveImage(&record, "readme.txt", &position, &size), 0);
    // A stored file lies in the image as it is, so its bytes can be used without a copy once the
    // archive is open.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + position, size), "read me");
    // A compressed file is located as its block.
    ASSERT_EQ(LocateInArchiveImage(&record, "img\\a.bmp", &position, &size), 0);
    std::string decoded(kBitmap.size(), '\0');
    // For a compressed file the size found is that of the block, not of the file; the return value
    // is the decoded length.
    EXPECT_EQ(DecompressBlock(image.data() + position, size, decoded.data(), decoded.size()),
              static_cast<int64_t>(kBitmap.size()));
    EXPECT_EQ(decoded, kBitmap);
    EXPECT_EQ(LocateInArchiveImage(&record, "IMG\\none", &position, &size), -1);
    // A folder has an entry too but no data to locate, so it is refused like a missing name.
    EXPECT_EQ(LocateInArchiveImage(&record, "IMG", &position, &size), -1);

    ArchiveEntryStream stream;
    ASSERT_EQ(OpenArchiveEntry(&stream, &record, "IMG\\SUB\\deep.bin", 1), 0);
    std::string deep(kNoise.size(), '\0');
    EXPECT_EQ(ReadArchiveEntry(&stream, deep.data(), deep.size()), kNoise.size());
    EXPECT_EQ(deep, kNoise);
    EXPECT_EQ(CloseArchiveEntry(&stream), 0);

    CloseArchive(&record);
    // Closing scrambles the buffer again, so the caller gets back exactly the bytes that were
    // handed in.
    EXPECT_TRUE(image == original);
    std::vector<unsigned char> notAnArchive(100, 0x42);
    EXPECT_EQ(OpenArchiveImage(&record, notAnArchive.data(), notAnArchive.size(), nullptr), -1);
    EXPECT_EQ(notAnArchive, std::vector<unsigned char>(100, 0x42));
    // Ten bytes cannot hold a header, so the length has to be checked before anything is read.
    EXPECT_EQ(OpenArchiveImage(&record, notAnArchive.data(), 10, nullptr), -1);
}

TEST_F(Archive, ArchivesStayOpenUnreferencedUntilReleased) {
    WriteArchive("DATA.ZBA", DataTree());
    int index = -1;
    char entryPath[OS_MAX_PATH];
    ASSERT_EQ(ResolveArchivePath("DATA\\IMG\\A.BMP", &index, entryPath, sizeof(entryPath)), 0);
    // The path inside the archive comes back in one form, in upper case with "/" between the
    // parts: "img\b.txt" becomes "IMG/B.TXT".
    EXPECT_STREQ(entryPath, "IMG/A.BMP");
    int again = -1;
    ASSERT_EQ(ResolveArchivePath("data\\img\\b.txt", &again, entryPath, sizeof(entryPath)), 0);
    EXPECT_EQ(again, index);  // another spelling finds the same archive
    EXPECT_STREQ(entryPath, "IMG/B.TXT");
    // The two successful resolves each added a reference, so two releases succeed and a third is
    // refused.
    EXPECT_EQ(ReleaseArchive(index), 0);
    EXPECT_EQ(ReleaseArchive(index), 0);
    EXPECT_EQ(ReleaseArchive(index), -1);  // the count is already 0
    EXPECT_NE(GetArchiveRecord(index), nullptr);

    // Unreferenced but open: it still serves after its file is gone, until the tidy-up.
    std::filesystem::remove("DATA.ZBA");
    EXPECT_EQ(ReadThroughFront("DATA\\readme.txt"), "read me");
    ReleaseUnusedArchives();
    EXPECT_EQ(GetArchiveRecord(index), nullptr);
    EXPECT_EQ(ReadThroughFront("DATA\\readme.txt"), "<none>");
    // An emptied slot, an index below the table and the one just past it are all refused.
    EXPECT_EQ(ReleaseArchive(index), -1);
    EXPECT_EQ(ReleaseArchive(-1), -1);
    EXPECT_EQ(ReleaseArchive(ARCHIVE_TABLE_SLOTS), -1);

    // An open file holds its archive through the tidy-up.
    WriteArchive("DATA.ZBA", DataTree());
    StreamHandle handle = OpenStreamFile("DATA\\readme.txt", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    // The open stream still counts as a reference, so this tidy-up must leave the archive alone
    // and the read below still works.
    ReleaseUnusedArchives();
    char buffer[7];
    EXPECT_EQ(GetFileStreamOps()->read(buffer, 1, 7, handle), 7u);
    EXPECT_EQ(std::string(buffer, 7), "read me");
    EXPECT_EQ(GetFileStreamOps()->close(handle), 0);
}

TEST_F(Archive, NoArchiveCoversAFileOfItsOwnName) {
    // A file DATA.ZBA beside a file (not a folder) named in the path's last component is never tried.
    WriteArchive("readme.ZBA", DataTree());
    WriteBytes("readme", "just a file");
    EXPECT_EQ(ReadThroughFront("readme"), "just a file");
    int index = -1;
    char entryPath[OS_MAX_PATH];
    EXPECT_EQ(ResolveArchivePath("readme", &index, entryPath, sizeof(entryPath)), -1);
    // An empty part between two separators does not lead to an archive either.
    EXPECT_EQ(ResolveArchivePath("a\\\\b", &index, entryPath, sizeof(entryPath)), -1);
}

TEST_F(Archive, AtMostFiveHundredTwelveArchivesAreOpen) {
    const std::vector<unsigned char> bytes = PackArchive(RootNode({FileNode("a.txt", "a")}));
    auto name = [](int i) { return "A" + std::to_string(i) + ".ZBA"; };
    // Writes one file more than the table has slots, so that the last one meets a full table.
    for (int i = 0; i <= ARCHIVE_TABLE_SLOTS; ++i) WriteBytes(name(i), std::string(bytes.begin(), bytes.end()));
    std::vector<int> indices;
    for (int i = 0; i < ARCHIVE_TABLE_SLOTS; ++i) {
        indices.push_back(OpenArchiveFile(name(i).c_str(), -1));
        ASSERT_GE(indices.back(), 0) << name(i);
    }
    // Every slot is referenced: the tidy-up frees none.
    EXPECT_EQ(OpenArchiveFile(name(ARCHIVE_TABLE_SLOTS).c_str(), -1), -1);
    // The same file again only adds a reference.
    EXPECT_EQ(OpenArchiveFile(name(3).c_str(), -1), indices[3]);
    // With a known index as the second argument the result is the same as with -1, and again one
    // reference is added.
    EXPECT_EQ(OpenArchiveFile(name(3).c_str(), indices[3]), indices[3]);
    // Gives back the two extra references, leaving one, as the loop at the end releases each index
    // exactly once.
    ReleaseArchive(indices[3]);
    ReleaseArchive(indices[3]);
    // One unreferenced archive is closed to make room.
    ASSERT_EQ(ReleaseArchive(indices[7]), 0);
    // The new archive takes over the slot that was freed, so the final loop releases it through
    // indices[7].
    EXPECT_EQ(OpenArchiveFile(name(ARCHIVE_TABLE_SLOTS).c_str(), -1), indices[7]);
    for (int index : indices) EXPECT_EQ(ReleaseArchive(index), 0);
}

TEST_F(Archive, FoldersAreNoFiles) {
    std::filesystem::create_directories("DATA/IMG");
    // On some systems the C library can open a folder for reading, so the refusal has to be made
    // explicitly.
    EXPECT_EQ(OpenStreamFile("DATA\\IMG", 0, 1, 0), 0u);
    EXPECT_EQ(OpenStreamFile("DATA", 1, 1, 1), 0u);
    // A folder whose name looks like an archive's is not taken for one.
    std::filesystem::create_directories("PACK.ZBA");
    EXPECT_EQ(ReadThroughFront("PACK\\a.txt"), "<none>");
}

TEST_F(Archive, CurrentDirectoryGoesThroughTheFileOperations) {
    std::filesystem::create_directories("inner");
    char before[OS_MAX_PATH], now[OS_MAX_PATH];
    // The current directory belongs to the whole process, so it is saved here and restored at the
    // end for the tests that follow.
    ASSERT_EQ(GetCurrentDirectoryInto(before, sizeof(before)), 0);
    ASSERT_EQ(SetCurrentDirectoryFrom("inner"), 0);
    ASSERT_EQ(GetCurrentDirectoryInto(now, sizeof(now)), 0);
#ifdef _WIN32
    EXPECT_EQ(std::string(now), std::string(before) + "\\inner");  // the system's own form
#else
    EXPECT_EQ(std::string(now), std::string(before) + "/inner");
#endif
    EXPECT_EQ(SetCurrentDirectoryFrom("..\\absent"), -1);
    // Four bytes cannot hold the path and its terminator. The call fails instead of returning a
    // shortened path.
    char tiny[4];
    EXPECT_EQ(GetCurrentDirectoryInto(tiny, sizeof(tiny)), -1);
    ASSERT_EQ(SetCurrentDirectoryFrom(before), 0);
}

}  // namespace zb
