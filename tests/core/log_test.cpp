// The log file's bytes: stamps, tabs, CR LF, the mid-line rule, formats and names.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>

#include "core/log.h"
#include "core/system_state.h"
#include "platform/os/os.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// Sets every field before StartLog runs. The folder is the current directory and the dated name is
// off, so the tests can read the result back as plain "Log.txt". Calling it again starts an empty
// file, which the table tests use between cases.
void StartTestLog(int noTimeStamps) {
    OsGetCurrentDirectory(g_system.log.folder, sizeof(g_system.log.folder));
    g_system.settings.logNoTimeStamps = noTimeStamps;
    g_system.settings.logDatedName = 0;
    StartLog();
}
}  // namespace

TEST(Log, LinesGetTabsAndCrLfWithoutStamps) {
    struct Case {
        std::vector<const char*> writes;
        int tabs;
        std::string expected;
    };
    // In the first case the tabs come once for two writes, because the second write continues the
    // line the first left open. With "\nx" and one tab the tab goes before the line feed and x
    // gets none: indentation belongs to the start of a write, not to each line inside it.
    const Case cases[] = {
        {{"ＣＯＭの初期化... ", "成功しました\n"}, 2, "\t\tＣＯＭの初期化... 成功しました\r\n"},
        {{"a\nb\n"}, 0, "a\r\nb\r\n"},
        // From the first line feed that already has its CR on, the text is copied as it is.
        {{"a\nb\r\nc\nd\n"}, 0, "a\r\nb\r\nc\nd\n"},
        {{"\nx"}, 1, "\t\r\nx"},
        {{"", "y\n"}, 0, "y\r\n"},
    };
    for (const Case& c : cases) {
        StartTestLog(1);
        g_system.log.tabLevel = c.tabs;
        // WriteLog returns -1 here although the text arrives, so the return value cannot tell
        // success from failure and the file itself is compared.
        for (const char* text : c.writes) EXPECT_EQ(WriteLog(text), -1);
        EXPECT_EQ(ReadFileBytes("Log.txt"), c.expected);
    }
}

TEST(Log, ShiftJisBytesReachTheFile) {
    // The expected bytes hold only when the compiler stores string literals in code page 932;
    // other builds would write different, equally valid bytes.
    if (!LiteralsAreShiftJis()) GTEST_SKIP() << "this build keeps its literals in UTF-8";
    StartTestLog(1);
    WriteLog("ＣＯＭの初期化... ");
    WriteLog("成功しました\n");
    // "ＣＯＭ" and "成功" in code page 932.
    const std::string expected =
        "\x82\x62\x82\x6e\x82\x6c\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x2e\x2e\x2e\x20"
        "\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\r\n";
    EXPECT_EQ(ReadFileBytes("Log.txt"), expected);
}

TEST(Log, TimeStampOnlyAtLineStart) {
    StartTestLog(0);
    // Moves the start 1234 ms into the past so the stamp has a known beginning. Only "123" is
    // compared below, which leaves room for the few milliseconds the test itself takes.
    g_system.log.startTime = OsGetSystemMilliseconds() - 1234;
    g_system.log.tabLevel = 1;
    WriteLog("part one ");
    WriteLog("part two\n");
    WriteLog("next\n");
    std::string log = ReadFileBytes("Log.txt");
    EXPECT_EQ(log.rfind("123", 0), 0u) << log;
    size_t colon = log.find(':');
    ASSERT_NE(colon, std::string::npos);
    // The + 2 takes the CR LF into the substring. One stamp, one tab and both parts on one line
    // show that the second write added neither.
    EXPECT_EQ(log.substr(colon, log.find("\r\n") + 2 - colon), ":\tpart one part two\r\n");
    // ReadLogLines drops the stamps but keeps the tabs.
    EXPECT_EQ(ReadLogLines(), (std::vector<std::string>{"\tpart one part two", "\tnext"}));
}

TEST(Log, LongTextIsWrittenWhole) {
    StartTestLog(1);
    std::string text;
    // 60 lines of 5 bytes make 300 bytes of input and, with a CR for each line, 360 in the file.
    for (int i = 0; i < 60; ++i) text += "line\n";
    WriteLog(text.c_str());
    std::string expected;
    for (int i = 0; i < 60; ++i) expected += "line\r\n";
    EXPECT_EQ(ReadFileBytes("Log.txt"), expected);
}

TEST(Log, FormatAddsLineFeedAndTruncatesSafely) {
    StartTestLog(1);
    WriteLogFormat("value %d", 42);
    std::string huge(5000, 'z');
    WriteLogFormat("%s", huge.c_str());
    std::vector<std::string> lines = ReadLogLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "value 42");
    // The 5000 characters are cut to 1022. "value 42" standing on a line of its own shows that the
    // line feed was added after it.
    EXPECT_EQ(lines[1], std::string(1022, 'z'));
}

TEST(Log, UnindentStopsAtZero) {
    // The level is shared by all tests in the process, so it is set first and put back to 0 at the
    // end. It runs 0, 0, 1, 2, 1.
    g_system.log.tabLevel = 0;
    LogUnindent();
    EXPECT_EQ(g_system.log.tabLevel, 0);
    LogIndent();
    LogIndent();
    LogUnindent();
    EXPECT_EQ(g_system.log.tabLevel, 1);
    g_system.log.tabLevel = 0;
}

TEST(Log, StartReplacesOldFileAndDatedNameHasNoLeadingZeros) {
    StartTestLog(1);
    WriteLog("old\n");
    StartTestLog(1);
    EXPECT_EQ(ReadFileBytes("Log.txt"), "");

    g_system.settings.logDatedName = 1;
    StartLog();
    // The name is built during StartLog, so the setting can go back at once; fileName keeps the
    // dated name.
    g_system.settings.logDatedName = 0;
    OsLocalTime now;
    OsGetLocalTime(&now);
    std::string name = g_system.log.fileName;
    EXPECT_EQ(name.rfind("Log" + std::to_string(now.year) + "_" + std::to_string(now.month) + "_", 0), 0u) << name;
    EXPECT_TRUE(OsFileExists(name.c_str()));
    // A field that is really zero, as in "_0_", is allowed; only a digit after "_0", as in "_05",
    // fails. If "_0" ends the name, name[at + 2] reads the string's terminating zero, which is no
    // digit.
    for (size_t at = name.find("_0"); at != std::string::npos; at = name.find("_0", at + 1))
        EXPECT_FALSE(isdigit(static_cast<unsigned char>(name[at + 2]))) << name;  // no leading zeros
}

TEST(Log, TooLongFolderSkipsTheFile) {
    // The folder alone still fits its buffer, but with the 7 characters of "Log.txt" it exceeds
    // OS_MAX_PATH.
    std::string folder(OS_MAX_PATH - 4, 'd');
    snprintf(g_system.log.folder, sizeof(g_system.log.folder), "%s", folder.c_str());
    // StartLog is not called here, so the file name and the line state it would prepare are filled
    // in by hand.
    snprintf(g_system.log.fileName, sizeof(g_system.log.fileName), "%s", "Log.txt");
    g_system.log.midLine = 0;
    EXPECT_EQ(WriteLog("nowhere\n"), -1);
    EXPECT_FALSE(OsFileExists("Log.txt"));
    g_system.log.folder[0] = 0;
}

TEST(Log, FolderNamesWhoseLastByteLooksLikeALeadOrTrailByteKeepTheLogInside) {
    // Folder names are bytes: "あ" in UTF-8 ends in 0x82, a Shift-JIS lead byte that would swallow a "\"
    // after it; "表" in code page 932 ends in 0x5C, which is not a separator.
#ifdef _WIN32
    // Windows names are UTF-16: no UTF-8 one; "表" is made by its wide name (the C library's narrow calls take
    // the ANSI code page, which need not be 932).
    const char* const folders[] = {"\x95\x5C"};
#else
    const char* const folders[] = {"\xE3\x81\x82", "\x95\x5C"};
#endif
    char base[OS_MAX_PATH];
    OsGetCurrentDirectory(base, sizeof(base));
    for (const char* folder : folders) {
        std::string path = std::string(base) + "/" + folder;
#ifdef _WIN32
        ASSERT_TRUE(std::filesystem::create_directory(std::filesystem::path(base) / std::filesystem::path(u8"\u8868")));
#else
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
#endif
        ASSERT_TRUE(OsSetCurrentDirectory(path.c_str()));
        StartTestLog(1);
        WriteLog("inside\n");
        EXPECT_EQ(ReadFileBytes("Log.txt"), "inside\r\n") << path;
        ASSERT_TRUE(OsSetCurrentDirectory(base));
    }
    g_system.log.folder[0] = 0;
    // Nothing landed beside the folders.
    DIR* directory = opendir(base);
    ASSERT_NE(directory, nullptr);
    for (dirent* entry = readdir(directory); entry; entry = readdir(directory))
        EXPECT_EQ(std::string(entry->d_name).find("Log"), std::string::npos) << entry->d_name;
    closedir(directory);
}

TEST(Log, LogOffWritesNothing) {
    StartTestLog(1);
    // Switched off only after the start, so the file exists and its emptiness can be checked.
    g_system.settings.logOff = 1;
    WriteLog("hidden\n");
    g_system.settings.logOff = 0;
    EXPECT_EQ(ReadFileBytes("Log.txt"), "");
}

TEST(Log, FatalErrorLogsEndsTheLibraryAndExitsWithMinusOne) {
    // The child starts the library, fails fatally with an over-long text, and must leave a complete log.
    std::string huge(3000, 'q');
    // The statement runs in a child process, so this process sees nothing of its state; only the
    // file it leaves can be examined. An exit code of -1 arrives as its low 8 bits, 255.
    EXPECT_EXIT(
        {
            InitializeLibrary();
            FatalErrorFormat("致命的 %s", huge.c_str());
        },
        ::testing::ExitedWithCode(255), "");
    std::vector<std::string> lines = ReadLogLines();
    bool found = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("致命的 qqq", 0) != 0) continue;
        found = true;
        EXPECT_EQ(lines[i].size(), 1022u);
        // The end sequence ran after it: COM was ended, then the memory dump written.
        std::vector<std::string> after(lines.begin() + static_cast<long>(i) + 1, lines.end());
        auto com = std::find(after.begin(), after.end(), "ＣＯＭを終了... 完了");
        auto dump = std::find(after.begin(), after.end(), "Alloc memory dump");
        EXPECT_NE(com, after.end());
        EXPECT_NE(dump, after.end());
        EXPECT_LT(com - after.begin(), dump - after.begin());
    }
    // Without this the test would pass when no line matched, since the checks in the loop would
    // never run.
    EXPECT_TRUE(found);
}

}  // namespace zb
