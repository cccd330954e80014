// Live window classes across processes: one lock file per desktop and class.
#include "platform/window/window_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zb::win32 {

namespace {
// Letters, digits, '-' and '.' only, so a desktop name ("sdl-x11-:0") is one safe path component.
std::string SafeComponent(const char* text) {
    std::string out;
    for (const char* c = text; *c && out.size() < 64; ++c)
        out += isalnum(static_cast<unsigned char>(*c)) || *c == '-' || *c == '.' ? *c : '_';
    return out.empty() ? std::string("_") : out;
}

// Upper-cased class bytes in hexadecimal; long names by their 64-bit FNV-1a hash.
std::string ClassFileName(const char* className) {
    std::string upper;
    for (const char* c = className; *c; ++c) upper += static_cast<char>(toupper(static_cast<unsigned char>(*c)));
    char buffer[8];
    std::string name;
    if (upper.size() <= 60) {
        for (unsigned char c : upper) {
            snprintf(buffer, sizeof(buffer), "%02x", c);
            name += buffer;
        }
        return "c" + name;
    }
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : upper) hash = (hash ^ c) * 1099511628211ull;
    char hashText[24];
    snprintf(hashText, sizeof(hashText), "h%016llx", static_cast<unsigned long long>(hash));
    return hashText;
}

bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// The file's path, creating its folders; empty when they cannot be made.
std::string EntryPath(const char* desktop, const char* className) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat info;
    std::string base;
    if (runtime && *runtime && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode))
        base = std::string(runtime) + "/zblib-windows";
    else
        base = "/tmp/zblib-windows-" + std::to_string(getuid());
    std::string folder = base + "/" + SafeComponent(desktop);
    if (!MakeFolder(base) || !MakeFolder(folder)) return {};
    return folder + "/" + ClassFileName(className);
}
}  // namespace

int HoldLiveWindowClass(const char* desktop, const char* className) {
    std::string path = EntryPath(desktop, className);
    if (path.empty()) return -1;
    int handle = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0) return -1;
    if (flock(handle, LOCK_SH) != 0) {
        close(handle);
        return -1;
    }
    return handle;
}

void ReleaseLiveWindowClass(int handle) {
    if (handle >= 0) close(handle);  // closing drops the lock
}

bool IsWindowClassLiveElsewhere(const char* desktop, const char* className) {
    std::string path = EntryPath(desktop, className);
    if (path.empty()) return false;
    int handle = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) return false;
    // An exclusive lock is refused while any process holds its shared one.
    bool held = flock(handle, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(handle);
    return held;
}

}  // namespace zb::win32
