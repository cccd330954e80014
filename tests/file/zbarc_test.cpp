// The zbarc tool: pack then extract gives the same tree back, list reports
// what is stored and compressed, and the library reads what pack makes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "file/file_system.h"
#include "file/stream_ops.h"
#include "tests/file/file_test_support.h"
#include "tests/support/test_support.h"

namespace zb {

namespace {
class Zbarc : public FileLayerTest {};
namespace fs = std::filesystem;

// The output string is overwritten, not appended to, so one variable can serve several runs. Leave
// it null when the status alone matters.
int RunZbarc(const std::string& arguments, std::string* output = nullptr) {
    ToolRun run = RunToolCommand(ZBARC_PATH, arguments);
    if (output) *output = run.output;
    return run.status;
}

// Relative path -> contents ("/" for a folder).
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // Folders get an entry of their own, so an empty one lost on the way through the archive shows
    // as a difference. Keys are relative to the root, which lets trees under different roots
    // compare equal.
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(item.path(), root).string();
        tree[relative] = item.is_directory() ? "/" : ReadFileBytes(item.path().string());
    }
    return tree;
}

void MakeTree(const fs::path& root) {
    const std::string kHyou = "\x95\x5c";              // "表": its second byte is "\"
    const std::string kNihon = "\x93\xfa\x96\x7b";     // "日本"
    const std::string kNihongo = kNihon + "\x8c\xea";  // "日本語", whatever this build's literals are
    fs::create_directories(root / "IMG" / "deep" / "deeper");
    fs::create_directories(root / "empty folder");
    WriteBytes((root / "IMG" / "A.BMP").string(), GeneratedBytes(200000, 11));
    WriteBytes((root / "IMG" / "deep" / "deeper" / "leaf.txt").string(), "leaf");
    WriteBytes((root / "empty.txt").string(), "");
    WriteBytes((root / (kHyou + ".txt")).string(), "hyou");
#ifndef _WIN32
    // Windows folders hold no names that differ only in case, and its narrow file names are in the ANSI code
    // page, which need not be Shift-JIS (it is not under Wine here).
    WriteBytes((root / "IMG" / "a.bmp").string(), "lower-case twin");
    fs::create_directories(root / kNihongo);
    WriteBytes((root / kNihongo / (kNihon + ".dat")).string(), GeneratedBytes(5000, 12));
#else
    (void)kNihongo;
#endif
    WriteBytes((root / "noise.bin").string(), NoiseBytes(40000, 13));
}
}  // namespace

TEST_F(Zbarc, PackThenExtractGivesTheSameTree) {
    MakeTree("src");
    struct Case {
        const char* name;
        const char* options;
    };
    const Case cases[] = {
        {"compressed", ""}, {"stored only", "-s"}, {"with a key", "-k \"my key\""}, {"version 1", "-V 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all("out");
        ASSERT_EQ(RunZbarc(std::string("pack ") + c.options + " src pack.zba"), 0);
        std::string extractOptions = std::string(c.options).rfind("-k", 0) == 0 ? c.options : "";
        ASSERT_EQ(RunZbarc("extract " + extractOptions + " pack.zba out"), 0);
        EXPECT_EQ(Snapshot("out"), Snapshot("src"));
    }
    // The wrong key does not open the archive.
    ASSERT_EQ(RunZbarc("pack -k right src pack.zba"), 0);
    EXPECT_NE(RunZbarc("extract -k wrong pack.zba wrong"), 0);
    EXPECT_NE(RunZbarc("extract notthere.zba out"), 0);
}

TEST_F(Zbarc, ListShowsSizesAndHowEachFileIsKept) {
    MakeTree("src");
    ASSERT_EQ(RunZbarc("pack src pack.zba"), 0);
    std::string listing;
    ASSERT_EQ(RunZbarc("list pack.zba", &listing), 0);
    // The size is right-aligned in ten columns: four spaces before 200000 here, five before 40000
    // below. The spaces are part of the match.
    EXPECT_NE(listing.find("    200000  compressed"), std::string::npos) << listing;
    EXPECT_NE(listing.find("IMG/A.BMP\n"), std::string::npos) << listing;
    EXPECT_NE(listing.find("     40000  stored"), std::string::npos) << listing;  // noise does not shrink
    EXPECT_NE(listing.find("IMG/deep/deeper/leaf.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("empty folder/"), std::string::npos) << listing;
    ASSERT_EQ(RunZbarc("pack -s src stored.zba"), 0);
    // This replaces the earlier listing, so the word searched for next can't be left over from the
    // compressed archive.
    ASSERT_EQ(RunZbarc("list stored.zba", &listing), 0);
    EXPECT_EQ(listing.find("compressed"), std::string::npos) << listing;
}

TEST_F(Zbarc, RefusesWhatItCannotDo) {
    EXPECT_EQ(RunZbarc("unknown"), 2);
    EXPECT_EQ(RunZbarc("pack onlyone"), 2);
    EXPECT_NE(RunZbarc("pack notafolder out.zba"), 0);
#ifndef _WIN32  // Windows folders cannot hold a name with a star
    fs::create_directories("bad");
    WriteBytes("bad/a*b", "star");
    EXPECT_NE(RunZbarc("pack bad out.zba"), 0);
#endif
    WriteBytes("notarchive.zba", "ZB but not really an archive at all");
    EXPECT_NE(RunZbarc("list notarchive.zba"), 0);
}

// What a program sees: DATA\... read through DATA.ZBA made by zbarc, with the folder itself gone.
TEST_F(Zbarc, TheLibraryReadsDataThroughAnArchiveZbarcMade) {
    MakeTree("DATA");
    const std::string bitmap = ReadFileBytes("DATA/IMG/A.BMP");
    ASSERT_EQ(RunZbarc("pack DATA DATA.ZBA"), 0);
    fs::remove_all("DATA");
    const StreamOps* ops = GetFileStreamOps();
    StreamHandle handle = OpenStreamFile("DATA\\IMG\\A.BMP", 0, 1, 0);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(ops->seek(handle, 0, STREAM_SEEK_END), 0);
    ASSERT_EQ(ops->tell(handle), static_cast<int64_t>(bitmap.size()));
    ASSERT_EQ(ops->seek(handle, 0, STREAM_SEEK_SET), 0);
    std::string read(bitmap.size(), '\0');
    EXPECT_EQ(ops->read(read.data(), 1, read.size(), handle), bitmap.size());
    EXPECT_TRUE(read == bitmap);
    EXPECT_EQ(ops->close(handle), 0);
#ifndef _WIN32
    StreamHandle twin = OpenStreamFile("DATA\\\x93\xfa\x96\x7b\x8c\xea\\\x93\xfa\x96\x7b.DAT", 0, 1, 0);
    EXPECT_NE(twin, 0u);
    if (twin) ops->close(twin);
#endif
}

}  // namespace zb
