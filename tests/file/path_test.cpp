// Full paths and their two variants, the name patterns of listings, and temporary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "file/file_system.h"
#include "file/full_path.h"
#include "file/name_pattern.h"
#include "platform/os/os.h"
#include "tests/file/file_test_support.h"
#include "tests/support/test_support.h"

namespace zb {

TEST(FullPath, ComponentsDotsAndSeparators) {
    struct Case {
        const char* path;
        const char* base;
        const char* plain;    // MakeFullPath; null: -1
        const char* network;  // the graphics variant; null: -1
    };
    // "表" is 0x95 0x5C in Shift-JIS: its second byte is a "\" that must not split the name.
    const Case cases[] = {
        {"a\\b.txt", "/base/dir", "/base/dir/a/b.txt", "/base/dir/a/b.txt"},
        {"a/b.txt", "/base/dir/", "/base/dir/a/b.txt", "/base/dir/a/b.txt"},
        {".\\a\\.\\b", "/base", "/base/a/b", "/base/a/b"},
        {"..\\x", "/base/dir", "/base/x", "/base/x"},
        {"..\\..\\..\\x", "/base/dir", "/x", "/x"},
#ifndef _WIN32  // Windows takes these from the current drive's root: see FullPath.DriveLetters
        {"\\abs\\file", "/base", "/abs/file", "/abs/file"},
        {"/abs/dir/", "/base", "/abs/dir", "/abs/dir"},
#endif
        {"a\\\\b", "/base", nullptr, "/base/a/b"},
        {"\\\\server\\share\\f", "/base", nullptr, "//server/share/f"},
        {"", "/base/dir", "/base/dir", "/base/dir"},
        {"..", "/", "/", "/"},
#ifdef _WIN32
        {"C:\\x", "/base", "C:/x", "C:/x"},
#else
        {"C:\\x", "/base", "/base/C:/x", "/base/C:/x"},
#endif
        {"\x95\x5c\\a", "/base", "/base/\x95\x5c/a", "/base/\x95\x5c/a"},
        {"dir\\\x95\x5c", "/base", "/base/dir/\x95\x5c", "/base/dir/\x95\x5c"},
        // "あ" in UTF-8 (as folder names on this system are) ends in 0x82, a lead byte; a "/" is no trail
        // byte, so it still separates.
        {"\xE3\x81\x82/../x", "/base", "/base/x", "/base/x"},
    };
    for (const Case& c : cases) {
        char out[OS_MAX_PATH];
        int plain = MakeFullPath(c.path, out, sizeof(out), c.base);
        EXPECT_EQ(plain, c.plain ? 0 : -1) << c.path;
        if (c.plain && plain == 0) {
            EXPECT_STREQ(out, c.plain) << c.path;
        }
        int network = MakeFullPathAllowingNetwork(c.path, out, sizeof(out), c.base);
        EXPECT_EQ(network, c.network ? 0 : -1) << c.path;
        if (c.network && network == 0) {
            EXPECT_STREQ(out, c.network) << c.path;
        }
    }
}

// The current directory in the library's form: "/" separators (the system's own may be "\\").
std::string CurrentDirectoryWithSlashes() {
    char current[OS_MAX_PATH];
    if (!OsGetCurrentDirectory(current, sizeof(current))) return "";
    std::string text = current;
    for (char& c : text) c = c == '\\' ? '/' : c;
    return text;
}

// The current drive ("Z:") on a system with drives, else nothing.
std::string CurrentDrive() {
    std::string current = CurrentDirectoryWithSlashes();
    return current.substr(0, OsDrivePrefixLength(current.c_str()));
}

TEST(FullPath, RelativeToTheCurrentDirectoryAndUpperCasedForLookups) {
    char out[OS_MAX_PATH];
    ASSERT_EQ(MakeFullPath("data\\img", out, sizeof(out), nullptr), 0);
    EXPECT_EQ(std::string(out), CurrentDirectoryWithSlashes() + "/data/img");

    ASSERT_EQ(MakeFullPathForArchiveLookup("/data/Img/\x82\x61z\x95\x61.bmp", out, sizeof(out)), 0);
    // ASCII letters go up; the second byte of a Shift-JIS pair ("a" here, 0x61) stays.
    EXPECT_EQ(std::string(out), CurrentDrive() + "/DATA/IMG/\x82\x61Z\x95\x61.BMP");
}

#ifdef _WIN32
TEST(FullPath, DriveLetters) {
    const std::string drive = CurrentDrive();
    ASSERT_EQ(drive.size(), 2u);
    struct Case {
        const char* path;
        const char* base;
        std::string plain;    // MakeFullPath; empty: -1
        std::string network;  // the graphics variant; empty: -1
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", "D:/base", "C:/a/b.txt", "C:/a/b.txt"},
        {"c:a\\b", "D:/base", "c:/a/b", "c:/a/b"},  // from the drive's root, not its own current folder
        {"d:\\x\\..\\y", "/base", "d:/y", "d:/y"},
        {"C:\\..\\..", "/base", "C:/", "C:/"},
        {"C:", "/base", "C:/", "C:/"},
        {"rel\\f", "D:\\games\\x\\", "D:/games/x/rel/f", "D:/games/x/rel/f"},
        {"..\\..\\..\\f", "D:\\games", "D:/f", "D:/f"},
        {"\\abs\\file", "D:/base", drive + "/abs/file", drive + "/abs/file"},
        {"/abs/dir/", "D:/base", drive + "/abs/dir", drive + "/abs/dir"},
        {"\\\\server\\share\\f", "D:/base", "", "//server/share/f"},
        {"C:\\\x95\x5c\\a", "/base", "C:/\x95\x5c/a", "C:/\x95\x5c/a"},
        {"1:\\x", "D:/base", "D:/base/1:/x", "D:/base/1:/x"},  // no drive letter: a name like any other
    };
    for (const Case& c : cases) {
        char out[OS_MAX_PATH];
        int plain = MakeFullPath(c.path, out, sizeof(out), c.base);
        EXPECT_EQ(plain, c.plain.empty() ? -1 : 0) << c.path;
        if (!c.plain.empty() && plain == 0) {
            EXPECT_EQ(std::string(out), c.plain) << c.path;
        }
        int network = MakeFullPathAllowingNetwork(c.path, out, sizeof(out), c.base);
        EXPECT_EQ(network, c.network.empty() ? -1 : 0) << c.path;
        if (!c.network.empty() && network == 0) {
            EXPECT_EQ(std::string(out), c.network) << c.path;
        }
    }
    char small[4];
    EXPECT_EQ(MakeFullPath("C:\\a", small, sizeof(small), nullptr), -1) << "C:/a and its end do not fit in 4";
    EXPECT_EQ(MakeFullPath("C:", small, sizeof(small), nullptr), 0);
    EXPECT_STREQ(small, "C:/");
}
#endif

TEST(FullPath, RefusesWhatDoesNotFit) {
    char small[8];
    EXPECT_EQ(MakeFullPath("abcdefgh", small, sizeof(small), "/"), -1);
    EXPECT_EQ(MakeFullPath("abc", small, sizeof(small), "/"), 0);
    EXPECT_STREQ(small, "/abc");
    EXPECT_EQ(MakeFullPath(nullptr, small, sizeof(small), "/"), -1);
}

TEST(NamePattern, StarsQuestionMarksAndShiftJisPairs) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.BMP", "A.BMP", true},
        {"*.BMP", "A.B.BMP", false},  // the star stops at the first full stop and never tries a later one
        {"*", ".", true},
        {"*.*", "A.TXT", true},
        {"*.*", "README", false},
        {"*.*", ".", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A**C", "ABBC", true},
        {"A*", "A", true},
        {"ABC", "ABCD", false},
        {"ABCD", "ABC", false},
        {"*A", "\x83\x41", false},  // "ア": its second byte is an "A" but not a character of its own
        {"*A",
         "\x83\x41"
         "A",
         true},
        {"?", "\x83\x41", true},  // a pair is one character
        {"\x83\x41*", "\x83\x41.TXT", true},
        {"", "", true},
        {"", "A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchNamePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

// Plain folders list as the operating system's own listing does: stars try every length, and a
// closing ".*" also matches a name without a dot.
TEST(NamePattern, SystemRulesForPlainFolders) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "README", true},
        {"*.*", "SUB", true},
        {"*.*", "A.TXT", true},
        {"*.*", ".", true},
        {"*.*", "..", true},
        {"*", "README", true},
        {"*.BMP", "A.B.BMP", true},
        {"*.BMP", "A.BMP.TXT", false},
        {"*.BMP", "BMP", false},
        {"A.*", "A", true},
        {"A.*", "A.", true},
        {"A.*", "AB", false},
        {"*A*B", "XAYAB", true},
        {"*A*B", "XAYABC", false},
        {"A?C", "AC", false},
        {"A?C", "ABC", true},
        {"A**C", "ABBC", true},
        {"*A", "\x83\x41", false},  // "ア": its second byte is an "A" but not a character of its own
        {"*A",
         "\x83\x41"
         "A",
         true},
        {"?", "\x83\x41", true},
        {"", "", true},
        {"", "A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchSystemNamePattern(c.pattern, c.name), c.matches) << c.pattern << " / " << c.name;
}

TEST(NamePattern, SplitsAtTheLastSeparator) {
    struct Case {
        const char* pattern;
        bool colon;
        const char* folder;
        const char* name;
        bool hasFolder;
    };
    const Case cases[] = {
        {"DATA\\IMG\\*.BMP", true, "DATA\\IMG", "*.BMP", true},
        {"*.BMP", true, "", "*.BMP", false},
        {"\\*", true, "", "*", true},
        {"A:B*", true, "A", "B*", true},
        {"A:B*", false, "", "A:B*", false},
        {"\x95\x5c*", true, "", "\x95\x5c*", false},
        {"\xE3\x81\x82/*", true, "\xE3\x81\x82", "*", true},
    };
    for (const Case& c : cases) {
        char folder[64], name[64];
        bool hasFolder = false;
        ASSERT_TRUE(SplitPathPattern(c.pattern, c.colon, folder, sizeof(folder), name, sizeof(name), &hasFolder));
        EXPECT_STREQ(folder, c.folder) << c.pattern;
        EXPECT_STREQ(name, c.name) << c.pattern;
        EXPECT_EQ(hasFolder, c.hasFolder) << c.pattern;
    }
}

#ifdef _WIN32
const char kTempFolderVariable[] = "TMP";  // the first that GetTempPath reads
#else
const char kTempFolderVariable[] = "TMPDIR";
#endif

TEST(TempFile, EachCallMakesANewFileInTheTemporaryFolder) {
    std::string folder = CurrentDirectoryWithSlashes();
    setenv(kTempFolderVariable, folder.c_str(), 1);
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        char name[OS_MAX_PATH];
        OsFile* file = CreateTempFile(name);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::string(name).rfind(folder + "/tmp", 0), 0u) << name;
        EXPECT_EQ(OsWriteFile(file, "x", 1), 1);
        OsCloseFile(file);
        EXPECT_EQ(ReadFileBytes(name), "x");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 5u);
    OsFile* unnamed = CreateTempFile(nullptr);
    EXPECT_NE(unnamed, nullptr);
    OsCloseFile(unnamed);

    setenv(kTempFolderVariable, (folder + "/absent").c_str(), 1);
    EXPECT_EQ(CreateTempFile(nullptr), nullptr);
    unsetenv(kTempFolderVariable);
}

// Names that must compare equal (the archive table's) come back spelled as on disk, with "/" separators.
TEST(NameCase, ExistingComponentsTakeTheirSpellingOnDisk) {
    std::filesystem::create_directories("Data/Sub");
    WriteBytes("Data/Sub/File.TXT", "x");
    struct Case {
        const char* path;
        const char* resolved;
        bool exists;
    };
    const Case cases[] = {
        {"data/SUB/file.txt", "Data/Sub/File.TXT", true},
        {"Data/Sub/File.TXT", "Data/Sub/File.TXT", true},
        {"data/sub", "Data/Sub", true},
        {"data/sub/Absent/x.TXT", "Data/Sub/Absent/x.TXT", false},  // from the first miss on, as given
        {"absent/sub", "absent/sub", false},
#ifdef _WIN32
        {"data\\sub\\FILE.txt", "Data/Sub/File.TXT", true},
#endif
    };
    for (const Case& c : cases) {
        char out[OS_MAX_PATH];
        bool exists = !c.exists;
        ASSERT_TRUE(OsResolveNameCase(c.path, out, sizeof(out), &exists)) << c.path;
        EXPECT_STREQ(out, c.resolved) << c.path;
        EXPECT_EQ(exists, c.exists) << c.path;
    }
    char small[8];
    EXPECT_FALSE(OsResolveNameCase("data/sub/file.txt", small, sizeof(small)));
}

}  // namespace zb
