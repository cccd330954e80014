// Helpers for the library's tests.
//
// Every test runs in a fresh empty folder (the current directory), so Log.txt
// and other files it writes are its own, and fails when memory-manager blocks
// allocated during the test are still live at its end.
#pragma once

#include <string>
#include <vector>

namespace zb {

// The whole file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);
// The log's lines without their CR LF and without the "<ms>:" time stamp.
std::vector<std::string> ReadLogLines(const std::string& path = "Log.txt");
// The folder the current test runs in.
std::string TestFolder();
// True when this build compiles the library's narrow literals into code page 932 (GCC); clang, which the
// sanitizer builds use, keeps them UTF-8, so tests of the bytes that reach a file skip themselves there.
bool LiteralsAreShiftJis();
// Tests that leave blocks on purpose (the memory manager's own) call this.
void AllowLeaksInThisTest();

// A tool's exit status (-1 when it did not exit normally) and what it wrote to standard output and error.
struct ToolRun {
    int status;
    std::string output;
};
// Runs `tool arguments` through the shell, as a user would type it.
ToolRun RunToolCommand(const std::string& tool, const std::string& arguments);

}  // namespace zb
