// The tests' main: a fresh folder per test and the leak check.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <direct.h>

#include <random>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

#include "core/memory.h"
#include "tests/support/test_support.h"

namespace zb {

namespace {
#ifdef _WIN32
// The Windows C library has no mkdtemp: a folder of a fresh random name, made here.
char* mkdtemp(char* pattern) {
    static std::random_device source;
    size_t length = strlen(pattern);
    if (length < 6) return nullptr;
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = length - 6; i < length; ++i) pattern[i] = letters[source() % 36];
        if (_mkdir(pattern) == 0) return pattern;
    }
    return nullptr;
}
#endif

std::string g_folder;
std::string g_previousFolder;
// Set back at each test's start, so the allowance covers one test; its blocks are still listed on
// stderr.
bool g_allowLeaks = false;

using BlockKey = std::pair<const void*, unsigned>;
// The id is part of the key because a freed block's address can be handed out again: a block there
// with another id counts as new.
std::set<BlockKey> LiveBlocks() {
    std::set<BlockKey> blocks;
    ForEachMemoryBlock(
        [](const MemoryBlockHeader* header, void* context) {
            static_cast<std::set<BlockKey>*>(context)->insert({header, header->id});
        },
        &blocks);
    return blocks;
}

class FolderAndLeakCheck : public ::testing::EmptyTestEventListener {
    std::set<BlockKey> before_;

    void OnTestStart(const ::testing::TestInfo&) override {
        char previous[4096];
        g_previousFolder = getcwd(previous, sizeof(previous)) ? previous : "/";
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zbtest-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        g_folder = mkdtemp(name.data()) ? name.data() : "/tmp";
        if (chdir(g_folder.c_str()) != 0) g_folder = g_previousFolder;
        // A death test's child on Windows is this program run again: it works in this folder too.
        setenv("ZB_TEST_FOLDER", g_folder.c_str(), 1);
        g_allowLeaks = false;
        before_ = LiveBlocks();
    }

    void OnTestEnd(const ::testing::TestInfo& info) override {
        std::set<BlockKey> after = LiveBlocks();
        int leaked = 0;
        for (const BlockKey& block : after) {
            if (before_.count(block)) continue;
            ++leaked;
            auto* header = static_cast<const MemoryBlockHeader*>(block.first);
            fprintf(stderr, "leaked block: size %u id %u name '%s' line %u\n", header->size, header->id,
                    header->sourceName, header->line);
        }
        // Raised before the result is read below, so a test that fails only by leaking also keeps
        // its folder.
        if (leaked && !g_allowLeaks) ADD_FAILURE() << leaked << " memory-manager block(s) leaked by this test";
        if (chdir(g_previousFolder.c_str()) != 0) return;
        // The previous folder and /tmp are the fallbacks from the test's start; they hold other
        // files, so they are left alone.
        if (info.result() && info.result()->Passed() && g_folder != g_previousFolder && g_folder != "/tmp") {
            std::error_code ignored;
            std::filesystem::remove_all(g_folder, ignored);
        } else {
            fprintf(stderr, "test folder kept: %s\n", g_folder.c_str());
        }
    }
};
}  // namespace

std::string TestFolder() { return g_folder; }
void AllowLeaksInThisTest() { g_allowLeaks = true; }

}  // namespace zb

// Sanitizer settings of the sanitizer builds: stop at the first report so that the test fails. They are
// compiled in because gtest_discover_tests hands a test only the first entry of a list-valued ENVIRONMENT.
// A run can still override them through ASAN_OPTIONS and the like.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:halt_on_error=1"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
extern "C" const char* __tsan_default_options() { return "halt_on_error=1:second_deadlock_stack=1"; }

using namespace zb;

int main(int argc, char** argv) {
    // The headless back ends, unless the run names others (see above for why not through ctest).
    setenv("ZBLIB_WINDOW", "headless", 0);
    setenv("ZBLIB_AUDIO", "headless", 0);
    setenv("ZBLIB_RENDER", "software", 0);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // GoogleTest sends a death test's child no test events: it moves into its parent's folder here.
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--gtest_internal_run_death_test", 31) != 0) continue;
        const char* parentFolder = getenv("ZB_TEST_FOLDER");
        if (parentFolder && chdir(parentFolder) == 0) g_folder = parentFolder;
    }
    ::testing::InitGoogleTest(&argc, argv);
    // A listener that raises failures must come before the printer.
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    auto* printer = listeners.Release(listeners.default_result_printer());
    listeners.Append(new FolderAndLeakCheck);
    if (printer) listeners.Append(printer);
    return RUN_ALL_TESTS();
}
