// Live window classes across processes on Windows: one named mutex per desktop
// and class, held open while the process has windows of the class. The kernel
// drops the name with the last handle, however the process ends.
#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/window/window_registry.h"

namespace zb::win32 {

namespace {
constexpr int kMaxHeld = 64;
std::mutex g_heldLock;
HANDLE g_held[kMaxHeld];

// The object's name: the desktop's safe letters and the upper-cased class bytes in hexadecimal (long names by
// their 64-bit FNV-1a hash), in the session's namespace.
std::wstring ObjectName(const char* desktop, const char* className) {
    std::wstring name = L"Local\\zblib-window-";
    for (const char* c = desktop; *c && name.size() < 96; ++c)
        name += isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? static_cast<wchar_t>(*c) : L'_';
    name += L'-';
    std::string upper;
    for (const char* c = className; *c; ++c) upper += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    char text[24];
    if (upper.size() <= 60) {
        for (unsigned char c : upper) {
            snprintf(text, sizeof(text), "%02x", c);
            name += static_cast<wchar_t>(text[0]);
            name += static_cast<wchar_t>(text[1]);
        }
        return name;
    }
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : upper) hash = (hash ^ c) * 1099511628211ull;
    snprintf(text, sizeof(text), "h%016llx", static_cast<unsigned long long>(hash));
    for (const char* c = text; *c; ++c) name += static_cast<wchar_t>(*c);
    return name;
}
}  // namespace

int HoldLiveWindowClass(const char* desktop, const char* className) {
    HANDLE object = CreateMutexW(nullptr, FALSE, ObjectName(desktop, className).c_str());
    if (!object) return -1;
    std::lock_guard<std::mutex> hold(g_heldLock);
    for (int i = 0; i < kMaxHeld; ++i) {
        if (g_held[i]) continue;
        g_held[i] = object;
        return i;
    }
    CloseHandle(object);
    return -1;
}

void ReleaseLiveWindowClass(int handle) {
    if (handle < 0 || handle >= kMaxHeld) return;
    std::lock_guard<std::mutex> hold(g_heldLock);
    if (g_held[handle]) CloseHandle(g_held[handle]);
    g_held[handle] = nullptr;
}

bool IsWindowClassLiveElsewhere(const char* desktop, const char* className) {
    HANDLE object = OpenMutexW(SYNCHRONIZE, FALSE, ObjectName(desktop, className).c_str());
    if (!object) return false;
    CloseHandle(object);
    return true;
}

}  // namespace zb::win32
