// Processor identification, system version and memory, environment,
// debugger output and process exit on Linux.
#include "platform/os/os.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace zb {

// The four registers are stored in the order eax, ebx, ecx, edx. On other processors the words are
// zeroed and false is returned, so a caller can tell that there is nothing to identify.
bool OsCpuId(uint32_t leaf, uint32_t words[4]) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
    return true;
#else
    words[0] = words[1] = words[2] = words[3] = 0;
    (void)leaf;
    return false;
#endif
}

uint64_t OsReadTimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // Without a counter each reading is 0, so the difference between two readings is 0 as well.
    return 0;
#endif
}

void OsGetSystemVersion(char* name, size_t nameSize, char* release, size_t releaseSize, int* build) {
    struct utsname info;
    if (uname(&info) != 0) {
        snprintf(name, nameSize, "%s", "Unknown");
        snprintf(release, releaseSize, "%s", "");
        *build = 0;
        return;
    }
    snprintf(name, nameSize, "%s", info.sysname);
    snprintf(release, releaseSize, "%s", info.release);
    // The build number is the first number in the version text ("#1 SMP ..." gives 1).
    *build = 0;
    // The scan stops at the first digit, and a text without one leaves the 0 set above.
    for (const char* p = info.version; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            *build = atoi(p);
            break;
        }
    }
}

// The counts are in units of mem_unit bytes and are widened to 64 bits before the multiplication.
// Available memory is free plus buffer memory.
void OsGetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
    struct sysinfo info;
    if (sysinfo(&info) != 0) {
        *totalBytes = *availableBytes = 0;
        return;
    }
    *totalBytes = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    *availableBytes = static_cast<uint64_t>(info.freeram + info.bufferram) * info.mem_unit;
}

[[noreturn]] void OsExitProcess(int code) {
    // _exit runs no exit handlers or static destructors and flushes no streams, so buffered output
    // would be lost without this.
    fflush(nullptr);
    // Only the low eight bits are passed on: -1 becomes 255 and 256 becomes 0.
    _exit(code & 0xFF);
}

void OsDebugOutput(const char* text) {
    static int enabled = -1;
    // The variable is read once and the answer kept in the static, so later changes to the
    // environment have no effect. "1" and "10" both enable output.
    if (enabled < 0) {
        const char* value = getenv("ZBLIB_DEBUG_OUTPUT");
        enabled = value && value[0] == '1';
    }
    if (enabled) fputs(text, stderr);
}

bool OsStandardErrorIsTerminal() { return isatty(2) == 1; }

const char* OsGetEnvironment(const char* name) { return getenv(name); }

int OsInitializeCom() { return 0; }
void OsUninitializeCom() {}

}  // namespace zb
