// The start and end sequences as the log records them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "core/memory.h"
#include "core/system_state.h"
#include "platform/os/os.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;

namespace {
// The log's lines from the first that starts with `from`.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines, const std::string& from) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(from, 0) == 0) return {lines.begin() + static_cast<long>(i), lines.end()};
    return {};
}

bool HasLine(const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
        if (line.rfind(start, 0) == 0) return true;
    return false;
}

// A call that hangs ends the test program with a message after some seconds, long before ctest's time-out.
// Windows has no alarm signal: there ctest's time-out ends it.
#ifdef _WIN32
class HangGuard {
public:
    explicit HangGuard(unsigned) {}
};
#else
class HangGuard {
public:
    explicit HangGuard(unsigned seconds) {
        signal(SIGALRM, [](int) {
            const char message[] = "\nthe library did not return: it hangs\n";
            ssize_t ignored = write(2, message, sizeof(message) - 1);
            (void)ignored;
            _exit(3);
        });
        alarm(seconds);
    }
    ~HangGuard() {
        alarm(0);
        signal(SIGALRM, SIG_DFL);
    }
};
#endif

// Moves the tick counter so that GetTickMilliseconds is `before` ms short of its wrap to 0.
void StartTicksBeforeTheWrap(uint32_t before) {
    OsSetSystemMillisecondsOffset(0);
    OsSetSystemMillisecondsOffset(0x7FFFFFFFu - before - OsGetSystemMilliseconds());
}
}  // namespace

// With the window kept on close, the clean-up of a start that fails after the window exists must
// still close it: the start returns -1 at once and the library can start again.
TEST(Lifecycle, AStartFailingAfterTheWindowExistsEndsPromptly) {
    SetKeepWindowOnClose(1);
    setenv("ZBLIB_RENDER", "no-such-renderer", 1);
    {
        HangGuard guard(20);
        EXPECT_EQ(InitializeLibrary(), -1);
    }
    EXPECT_EQ(g_system.window.mainWindow, nullptr);
    setenv("ZBLIB_RENDER", "software", 1);
    EXPECT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(TerminateLibrary(), 0);
    SetKeepWindowOnClose(0);
}

// The waits of the window creation and of a mode change measure time across the tick's wrap.
TEST(Lifecycle, WaitsEndAcrossTheTickWrap) {
    HangGuard guard(30);
    StartTicksBeforeTheWrap(50);
    int before = GetTickMilliseconds(0);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_LT(GetTickMilliseconds(0), before) << "the tick wrapped during the start";
    StartTicksBeforeTheWrap(50);
    EXPECT_EQ(ChangeWindowMode(1), 0);
    StartTicksBeforeTheWrap(50);
    EXPECT_EQ(ChangeWindowMode(0), 0);
    EXPECT_EQ(TerminateLibrary(), 0);
    OsSetSystemMillisecondsOffset(0);
}

TEST(Lifecycle, StartWritesItsLinesInOrder) {
    ASSERT_EQ(InitializeLibrary(), 0);
    std::vector<std::string> lines = ReadLogLines();
    const std::vector<std::string> expectedStarts = {
        "システムの情報を出力します",
        "\tＺＢライブラリ Ver3.01a",
#ifdef _WIN32
        "\tＯＳ  Windows ( Build ",
#else
        "\tＯＳ  Linux ( Build ",
#endif
    };
    ASSERT_GE(lines.size(), expectedStarts.size());
    for (size_t i = 0; i < expectedStarts.size(); ++i)
        EXPECT_EQ(lines[i].rfind(expectedStarts[i], 0), 0u) << "line " << i << ": " << lines[i];
    std::vector<std::string> fromCom = LinesFrom(lines, "ＣＯＭの初期化... ");
    ASSERT_GE(fromCom.size(), 2u);
    EXPECT_EQ(fromCom[0], "ＣＯＭの初期化... 成功しました");
    EXPECT_EQ(fromCom[1].rfind("メモリ総量:", 0), 0u);
    EXPECT_TRUE(HasLine(lines, "タイマーの精度を検査します"));
    EXPECT_TRUE(HasLine(lines, "精度結果 更新回数 マルチメディアタイマー："));
    bool characterBuffers = false;
    for (const std::string& line : lines)
        characterBuffers |= line.find("文字コードバッファの初期化を行います... 完了しました") != std::string::npos;
    EXPECT_TRUE(characterBuffers);
#if defined(__x86_64__)
    EXPECT_TRUE(HasLine(lines, "\tＣＰＵベンダ："));
    EXPECT_TRUE(HasLine(lines, "\tＣＰＵ名："));
    EXPECT_TRUE(HasLine(lines, "\tＳＳＥ２命令が使用可能です"));
#endif
    EXPECT_EQ(TerminateLibrary(), 0);
    lines = ReadLogLines();
    std::vector<std::string> end = LinesFrom(lines, "ＣＯＭを終了... 完了");
    ASSERT_GE(end.size(), 4u);
    EXPECT_EQ(end[1], "");
    EXPECT_EQ(end[2], "Alloc memory dump");
    EXPECT_EQ(end[3].rfind("\tTotal size:", 0), 0u) << end[3];
}

TEST(Lifecycle, TerminateTwiceAndStartAgain) {
    EXPECT_EQ(TerminateLibrary(), 0);  // not running: nothing
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(InitializeLibrary(), 0);  // already running
    EXPECT_EQ(TerminateLibrary(), 0);
    EXPECT_EQ(TerminateLibrary(), 0);
    EXPECT_EQ(g_system.lock.created, 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(g_system.lock.created, 1);
    // The second start replaced the log: it holds one report only.
    std::vector<std::string> lines = ReadLogLines();
    int reports = 0;
    for (const std::string& line : lines) reports += line == "システムの情報を出力します";
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(TerminateLibrary(), 0);
}

TEST(Lifecycle, SettingsAreRefusedWhileRunning) {
    EXPECT_EQ(SetNoSound(1), 0);
    ASSERT_EQ(InitializeLibrary(), 0);
    EXPECT_EQ(SetNoSound(0), -1);
    EXPECT_EQ(g_system.settings.noSound, 1);
    TerminateLibrary();
    EXPECT_EQ(SetNoSound(0), 0);
}

TEST(Lifecycle, LogOffLeavesNoFile) {
    SetLogDisabled(1);
    ASSERT_EQ(InitializeLibrary(), 0);
    TerminateLibrary();
    SetLogDisabled(0);
    EXPECT_EQ(ReadFileBytes("Log.txt"), "");
}

}  // namespace zb
