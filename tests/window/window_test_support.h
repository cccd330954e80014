// Shared by the main-window and input tests: settings restored after each
// test, a windowed start, and the log checked line by line in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/system_state.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {

// Each test starts from the settings and hooks it found and leaves the library ended.
class LibraryWindowTest : public ::testing::Test {
protected:
    CoreSettings savedSettings_{};
    InstalledHooks savedHooks_{};

    void SetUp() override {
        savedSettings_ = g_system.settings;
        savedHooks_ = g_hooks;
    }
    void TearDown() override {
        TerminateLibrary();
        g_system.settings = savedSettings_;
        g_hooks = savedHooks_;
    }
    int StartWindowed() {
        ChangeWindowMode(1);
        return InitializeLibrary();
    }
    // Pumps until the queue has nothing left for the window (bounded).
    void Settle() {
        for (int i = 0; i < 50; ++i) ProcessWindowMessages();
    }
};

// Finds each expected line start after the one before it; reports the first that is missing.
inline ::testing::AssertionResult LinesInOrder(const std::vector<std::string>& lines,
                                               const std::vector<std::string>& expectedStarts) {
    size_t at = 0;
    for (const std::string& expected : expectedStarts) {
        while (at < lines.size() && lines[at].rfind(expected, 0) != 0) ++at;
        if (at == lines.size())
            return ::testing::AssertionFailure() << "missing, or out of order: \"" << expected << "\"";
        ++at;
    }
    return ::testing::AssertionSuccess();
}

inline int CountLines(const std::vector<std::string>& lines, const std::string& start) {
    int count = 0;
    for (const std::string& line : lines) count += line.rfind(start, 0) == 0;
    return count;
}

}  // namespace zb
