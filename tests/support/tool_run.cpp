// Running a command-line tool from a test.
#include <sys/wait.h>

#include <cstdio>

#include "tests/support/test_support.h"

namespace zb {

ToolRun RunToolCommand(const std::string& tool, const std::string& arguments) {
#ifdef _WIN32
    // The command interpreter reads forward slashes as switches.
    std::string program = tool;
    for (char& c : program) c = c == '/' ? '\\' : c;
    std::string command = program + " " + arguments + " 2>&1";
#else
    std::string command = tool + " " + arguments + " 2>&1";
#endif
    ToolRun run{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) run.output.append(buffer, got);
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace zb
