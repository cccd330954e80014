// GetLastErrorMessage after each kind of failure, and empty after a success;
// names in UTF-8 (one Shift-JIS has, one it lacks); the log in UTF-8 with LF.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/system_state.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {

namespace {
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The name is UTF-8, made into the system's own spelling of it (UTF-8 bytes on Linux, UTF-16 on Windows).
void WriteFile(const std::string& name, const Bytes& bytes) {
    std::u8string utf8(name.begin(), name.end());
    std::ofstream file(std::filesystem::path(utf8), std::ios::binary);
    ASSERT_TRUE(file.good());
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes SmallBmp() {
    BmpFixture bmp;
    bmp.width = 2;
    bmp.height = 2;
    bmp.pixels = PackBmpRows(2, 2, 24, false, [](int x, int y) { return x == y ? 0xFFFFFFu : 0u; });
    return MakeBmp(bmp);
}

// The log's last line that is not empty, without its indentation.
std::string LastLogLine() {
    std::vector<std::string> lines = ReadLogLines();
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        size_t start = line->find_first_not_of('\t');
        if (start != std::string::npos) return line->substr(start);
    }
    return "";
}

class LastError : public ::testing::Test {
protected:
    CoreSettings saved_{};
    void SetUp() override {
        saved_ = g_system.settings;
        ChangeWindowMode(1);
    }
    void TearDown() override {
        TerminateLibrary();
        g_system.settings = saved_;
        SetStringEncoding(ZB_ENCODING_SHIFT_JIS);  // native names back to bytes as they are
    }
};
}  // namespace

TEST_F(LastError, EachFailureLeavesItsLogLineAndASuccessEmptiesIt) {
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_STREQ(GetLastErrorMessage(), "") << "the start succeeded";
    WriteFile("small.bmp", SmallBmp());

    // A missing file, for each loader: the message is the line the failure logged.
    EXPECT_EQ(LoadGraphFromFile("missing.png", 0, 0, 0), -1);
    std::string graphFailure = GetLastErrorMessage();
    EXPECT_FALSE(graphFailure.empty());
    EXPECT_EQ(graphFailure, LastLogLine());
    EXPECT_NE(LoadGraphFromFile("small.bmp", 0, 0, 0), -1);
    EXPECT_STREQ(GetLastErrorMessage(), "");

    EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
    EXPECT_EQ(GetLastErrorMessage(), LastLogLine());
    EXPECT_NE(std::string(GetLastErrorMessage()), graphFailure);

    // A failure that logs nothing names the function; a setting refused after the start is one.
    EXPECT_EQ(SetWindowTitle("late"), -1);
    EXPECT_EQ(std::string(GetLastErrorMessage()).rfind("SetWindowTitle ", 0), 0u) << GetLastErrorMessage();
    int font = CreateFontToHandle(nullptr, 20, 4, 0);
    EXPECT_NE(font, -1);
    EXPECT_STREQ(GetLastErrorMessage(), "");

    // A stale handle.
    ASSERT_EQ(DeleteFontHandle(font), 0);
    EXPECT_EQ(DrawTextWithFont(0, 0, "A", 0xFFFFFF, font), -1);
    EXPECT_EQ(GetLastErrorMessage(), LastLogLine());
    EXPECT_NE(std::string(GetLastErrorMessage()), "");
    EXPECT_GT(DrawTextWithFont(0, 0, "A", 0xFFFFFF, GetStandardFontHandle()), 0);
    EXPECT_STREQ(GetLastErrorMessage(), "");

    // Each thread has its own.
    EXPECT_EQ(LoadGraphFromFile("missing.png", 0, 0, 0), -1);
    std::string otherThread = "unset";
    std::thread([&] { otherThread = GetLastErrorMessage(); }).join();
    EXPECT_EQ(otherThread, "");
    EXPECT_EQ(std::string(GetLastErrorMessage()), graphFailure);
}

TEST_F(LastError, Utf8NamesAreOpenedOrRefusedWithTheirMessage) {
    ASSERT_EQ(SetStringEncoding(ZB_ENCODING_UTF8), 0);
    ASSERT_EQ(SetWindowTitle(Utf8(u8"星を集める").c_str()), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    // The title became the library's Shift-JIS: 5 characters of 2 bytes.
    EXPECT_EQ(strlen(g_system.settings.windowTitle), 10u);

    // A name Shift-JIS has: the file of that UTF-8 name on the disk opens.
    WriteFile(Utf8(u8"星.bmp"), SmallBmp());
    EXPECT_NE(LoadGraphFromFile(Utf8(u8"星.bmp").c_str(), 0, 0, 0), -1);
    EXPECT_STREQ(GetLastErrorMessage(), "");

    // A name it lacks, or invalid UTF-8: a failed open with its message, in UTF-8.
    const std::string refused = Utf8(u8"文字列を Shift-JIS に変換できません in LoadGraphFromFile");
    WriteFile(Utf8(u8"caf\u00E9.bmp"), SmallBmp());
    EXPECT_EQ(LoadGraphFromFile(Utf8(u8"caf\u00E9.bmp").c_str(), 0, 0, 0), -1);
    EXPECT_EQ(std::string(GetLastErrorMessage()), refused);
    EXPECT_EQ(LoadGraphFromFile("bad\xC0\xAF.bmp", 0, 0, 0), -1);
    EXPECT_EQ(std::string(GetLastErrorMessage()), refused);
    EXPECT_EQ(LoadSoundFile("\xED\xA0\x80.wav", 1, -1), -1);
    EXPECT_EQ(std::string(GetLastErrorMessage()), Utf8(u8"文字列を Shift-JIS に変換できません in LoadSoundFile"));

    // The library's own Japanese messages come out in UTF-8 too.
    EXPECT_EQ(LoadSoundFile("missing.wav", 1, -1), -1);
    std::string message = GetLastErrorMessage();
    EXPECT_NE(message.find("missing.wav"), std::string::npos) << message;
    EXPECT_NE(message.find(Utf8(u8"ファイル")), std::string::npos) << message;
}

// The debug output of a UTF-8 log is that UTF-8 as it stands, in a run of this program with the output on.
TEST_F(LastError, TheDebugOutputOfAUtf8LogIsUtf8) {
    if (getenv("ZBLIB_DEBUG_OUTPUT")) GTEST_SKIP() << "the inner run";
#if defined(_WIN32)
    GTEST_SKIP() << "runs the test program again through /proc/self/exe and a POSIX shell";
#else
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    ToolRun run = RunToolCommand(std::string("ZBLIB_DEBUG_OUTPUT=1 ") + self,
                                 "--gtest_filter=LastError.TheLogCanBeUtf8WithLineFeeds");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(Utf8(u8"入力関連の初期化をしました\n")), std::string::npos) << run.output;
#endif
}

TEST_F(LastError, TheLogCanBeUtf8WithLineFeeds) {
    ASSERT_EQ(SetLogUtf8(1), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(SetLogUtf8(0), -1) << "only before the start";
    std::string log = ReadFileBytes("Log.txt");
    EXPECT_EQ(log.find('\r'), std::string::npos);
    EXPECT_NE(log.find(Utf8(u8"入力関連の初期化をしました\n")), std::string::npos);
}

}  // namespace zb
