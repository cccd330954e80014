/*
 * These helpers give the file tests repeatable input and a known starting state. The byte makers
 * produce contents that depend only on size and seed, and the node makers wrap such contents into
 * a tree that is packed in memory and then written to disk as an archive. The log helpers go
 * together: the start routine turns time stamps off so that a whole line can be looked up later.
 * The fixture puts the file layer's process-wide settings back around each test, so one test's
 * key, extension or backend does not reach the next.
 */
#include "tests/file/file_test_support.h"

#include <cstdio>
#include <fstream>

#include "core/log.h"
#include "core/system_state.h"
#include "file/archive.h"
#include "file/file_settings.h"
#include "file/file_system.h"
#include "platform/os/os.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;

// Mixes repeated words with short random runs, so the result compresses, but not to nothing. The
// added 1 makes seed 0 start at state 1, because an xorshift generator never leaves 0.
std::string GeneratedBytes(size_t size, uint32_t seed) {
    static const char* words[] = {"archive ", "stream ", "file ", "thread ", "cache ", "\n", "zblib ", "read "};
    std::string out;
    out.reserve(size);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    while (out.size() < size) {
        uint32_t r = next();
        // One draw decides both the kind of piece and the word: r = 10 gives 10 % 3 = 1, so a
        // word, and 10 % 8 = 2 picks "file ".
        if (r % 3 == 0) {
            for (int i = 0; i < 16; ++i) out.push_back(static_cast<char>(next()));
        } else {
            out += words[r % 8];
        }
    }
    // The last piece can run past the requested size, by up to 15 bytes for a random run, so the
    // excess is cut off.
    out.resize(size);
    return out;
}

// A 64-bit xorshift with no repeated material, for data that compression should not shrink.
std::string NoiseBytes(size_t size, uint32_t seed) {
    std::string out(size, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    for (char& c : out) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return out;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ZbaNode FileNode(const std::string& name, const std::string& data) {
    ZbaNode node;
    node.name = name;
    node.data = data;
    // Fixed times keep packed archives independent of when the test runs, and the two differ so
    // that they can be told apart.
    node.creationTime = UnixToFileTime(1600000000, 0);
    node.lastWriteTime = UnixToFileTime(1700000000, 0);
    return node;
}

ZbaNode FolderNode(const std::string& name, std::vector<ZbaNode> children) {
    ZbaNode node;
    node.name = name;
    node.isDirectory = true;
    node.children = std::move(children);
    return node;
}

ZbaNode RootNode(std::vector<ZbaNode> children) { return FolderNode("", std::move(children)); }

std::vector<unsigned char> PackArchive(const ZbaNode& root, const ZbaPackOptions& options) {
    std::vector<unsigned char> bytes;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros cannot be used in a function that
    // returns a value; a failed build marks the test and execution goes on.
    EXPECT_TRUE(BuildZbaArchive(root, options, &bytes, &error)) << error;
    return bytes;
}

void WriteArchive(const std::string& path, const ZbaNode& root, const ZbaPackOptions& options) {
    std::vector<unsigned char> bytes = PackArchive(root, options);
    WriteBytes(path, std::string(bytes.begin(), bytes.end()));
}

void StartTestLog() {
    OsGetCurrentDirectory(g_system.log.folder, sizeof(g_system.log.folder));
    g_system.settings.logNoTimeStamps = 1;
    g_system.settings.logDatedName = 0;
    StartLog();
}

bool LogHasLine(const std::string& line) {
    for (const std::string& l : ReadLogLines())
        if (l == line) return true;
    return false;
}

void FileLayerTest::SetUp() {
    SetUsePlainFilesOnly(0);
    SetArchiveExtension(nullptr);
    SetArchiveKeyString(nullptr);
    SetArchiveKeyFillByte(DEFAULT_ARCHIVE_KEY_FILL_BYTE);
    SetArchiveSecondKeyString(nullptr);
    ForgetArchiveLookupCache();
    // Comes after the plain-files setting, because a null table makes the selection follow that
    // setting.
    SelectFileBackend(nullptr);
}

void FileLayerTest::TearDown() {
    ReleaseUnusedArchives();
    ForgetArchiveLookupCache();
    SetArchiveKeyString(nullptr);
    SetArchiveSecondKeyString(nullptr);
    SetArchiveExtension(nullptr);
    SetUsePlainFilesOnly(0);
    SelectFileBackend(nullptr);
}

}  // namespace zb
