// Processor identification, system version and memory, environment,
// debugger output, COM and process exit on Windows.
#include <windows.h>

#include <objbase.h>

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"

namespace zb {

bool OsCpuId(uint32_t leaf, uint32_t words[4]) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(leaf, a, b, c, d);
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
    return true;
}

uint64_t OsReadTimeStampCounter() { return __rdtsc(); }

void OsGetSystemVersion(char* name, size_t nameSize, char* release, size_t releaseSize, int* build) {
    // GetVersionEx lies to programs without a manifest; ntdll's RtlGetVersion tells the truth.
    using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) {
        snprintf(name, nameSize, "%s", "Windows");
        snprintf(release, releaseSize, "%s", "");
        *build = 0;
        return;
    }
    snprintf(name, nameSize, "%s", "Windows");
    snprintf(release, releaseSize, "%lu.%lu", info.dwMajorVersion, info.dwMinorVersion);
    *build = static_cast<int>(info.dwBuildNumber);
}

void OsGetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof(status);
    if (!GlobalMemoryStatusEx(&status)) {
        *totalBytes = *availableBytes = 0;
        return;
    }
    *totalBytes = status.ullTotalPhys;
    *availableBytes = status.ullAvailPhys;
}

[[noreturn]] void OsExitProcess(int code) {
    fflush(nullptr);
    ExitProcess(static_cast<UINT>(code & 0xFF));
}

void OsDebugOutput(const char* text) {
    static int enabled = -1;
    if (enabled < 0) {
        const char* value = getenv("ZBLIB_DEBUG_OUTPUT");
        enabled = value && value[0] == '1';
    }
    // The debugger always hears it, as on Windows it should; standard error only when asked.
    OutputDebugStringA(text);
    if (enabled) fputs(text, stderr);
}

// A console window (a character device): a pipe or a file is not one.
bool OsStandardErrorIsTerminal() {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error && error != INVALID_HANDLE_VALUE && GetFileType(error) == FILE_TYPE_CHAR;
}

const char* OsGetEnvironment(const char* name) { return getenv(name); }

int OsInitializeCom() {
    HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    return SUCCEEDED(result) ? 0 : -1;
}

void OsUninitializeCom() { CoUninitialize(); }

}  // namespace zb
