// What a program started without a display and without a sound card writes on standard error: nothing
// when it wants no window; the reason, once, when it does.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/test_support.h"

namespace zb {

namespace {
// The program run as on a machine with neither: no display for SDL, SDL's own choice of sound driver.
ToolRun RunWithoutDisplay(const std::string& mode, bool withErrorOutput) {
    std::string environment =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u ZBLIB_WINDOW -u ZBLIB_AUDIO -u ZBLIB_RENDER -u SDL_VIDEODRIVER "
        "-u SDL_AUDIODRIVER -u ZBLIB_DEBUG_OUTPUT "
        // The sanitizer build's leak check would list the suppressions it used (the system's font library).
        "LSAN_OPTIONS=print_suppressions=0 ";
    return RunToolCommand(environment + QUIET_START_PATH, mode + (withErrorOutput ? "" : " 2>/dev/null"));
}
}  // namespace

// At most the library's own line that the sound plays into the null output: nothing of a window, nothing
// of the sound libraries it tried.
TEST(QuietStart, AWindowlessProgramWritesNothingOnStandardErrorButTheSoundFallBack) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the program through env(1) with X11's and SDL's settings unset: the Linux start";
#endif
    ToolRun run = RunWithoutDisplay("windowless", true);
    EXPECT_EQ(run.status, 0);
    const std::string fallBack = "playing into the null output\n";
    bool onlyTheFallBack = run.output.rfind("zblib: no sound device found (", 0) == 0 &&
                           run.output.find('\n') == run.output.size() - 1 && run.output.size() > fallBack.size() &&
                           run.output.compare(run.output.size() - fallBack.size(), fallBack.size(), fallBack) == 0;
    EXPECT_TRUE(run.output.empty() || onlyTheFallBack) << run.output;
}

TEST(QuietStart, AProgramThatWantsAWindowIsToldWhyThereIsNone) {
#ifdef _WIN32
    GTEST_SKIP() << "the SDL window back end's message without a display: Windows always has its desktop";
#endif
    ToolRun run = RunWithoutDisplay("window", true);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("zblib: no display for the SDL window back end"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("no display", run.output.find("no display") + 1), std::string::npos)
        << "said once: " << run.output;
    EXPECT_EQ(run.output.find("ALSA lib"), std::string::npos) << run.output;
}

}  // namespace zb
