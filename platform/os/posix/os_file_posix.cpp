// Files and the current directory on POSIX descriptors. Exclusive opens are
// kept in a process-wide list of open names, since POSIX has no share modes.
#include "platform/os/os.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

namespace zb {

// Opens, reads, writes, seeks and deletes files through POSIX descriptors, and gets and sets the
// current directory. Functions that take a name first pass it through OsNativePath, which fixes
// the separators and, when native names are UTF-8, converts the encoding. An exclusive open enters
// its key in a process-wide table under a mutex before it opens the descriptor; the handle keeps
// that key so that closing can take it out again.
struct OsFile {
    int descriptor;
    std::string exclusiveName;  // empty unless opened exclusively
};

namespace {
std::mutex g_exclusiveMutex;
// name -> number of opens; an exclusive open holds -1.
std::unordered_map<std::string, int>& OpenNames() {
    static std::unordered_map<std::string, int> names;
    return names;
}

// The gap between the two ranges holds the single-byte katakana (0xA1 to 0xDF), which must not
// swallow the byte after them.
bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
}  // namespace

size_t OsDrivePrefixLength(const char*) { return 0; }  // "/" alone is the root

bool OsNativePath(const char* name, char* out, size_t outSize) {
    size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        // A pair is copied whole, so in 0x83 0x5C the second byte stays and does not become "/". A
        // lead byte right before the terminator is copied alone, or the loop would step past the
        // end.
        if (IsShiftJisLead(*p) && p[1] != 0) {
            if (length + 2 >= outSize) return false;
            out[length++] = static_cast<char>(p[0]);
            out[length++] = static_cast<char>(p[1]);
            ++p;
            continue;
        }
        if (length + 1 >= outSize) return false;
        out[length++] = *p == '\\' ? '/' : static_cast<char>(*p);
    }
    // The checks in the loop already leave room for the zero; this one catches an empty name with
    // outSize 0.
    if (length >= outSize) return false;
    out[length] = 0;
    if (!zb::NativeNamesAreUtf8()) return true;
    char shiftJis[OS_MAX_PATH];
    if (length >= sizeof(shiftJis)) return false;
    // The conversion reads from a copy because its result, which may be longer, goes into the same
    // buffer.
    memcpy(shiftJis, out, length + 1);
    return zb::LibraryNameToNative(shiftJis, out, outSize);
}

OsFile* OsOpenFile(const char* name, OsOpenMode mode, bool exclusive) {
    char path[OS_MAX_PATH];
    if (!name || !OsNativePath(name, path, sizeof(path))) return nullptr;
    int flags = O_CLOEXEC;
    switch (mode) {
        case OS_OPEN_READ: flags |= O_RDONLY; break;
        // Without O_TRUNC, old bytes beyond what is written stay in the file.
        case OS_OPEN_WRITE_ALWAYS: flags |= O_RDWR | O_CREAT; break;
        // O_EXCL makes the test and the creation one step, which OsCreateUniqueFile needs to
        // detect a name clash.
        case OS_OPEN_CREATE_NEW: flags |= O_RDWR | O_CREAT | O_EXCL; break;
        case OS_OPEN_CREATE_ALWAYS: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    std::string key;
    if (exclusive) {
        char resolved[PATH_MAX];
        key = realpath(path, resolved) ? resolved : path;
        std::lock_guard<std::mutex> hold(g_exclusiveMutex);
        auto found = OpenNames().find(key);
        if (found != OpenNames().end() && found->second != 0) return nullptr;
        // Reserved before open(), so of two threads racing for one key the second is refused; a
        // failed open gives the key back.
        OpenNames()[key] = -1;
    }
    int descriptor = open(path, flags, 0644);
    if (descriptor < 0) {
        if (exclusive) {
            std::lock_guard<std::mutex> hold(g_exclusiveMutex);
            OpenNames().erase(key);
        }
        return nullptr;
    }
    auto* file = new (std::nothrow) OsFile{descriptor, key};
    if (!file) close(descriptor);
    return file;
}

void OsCloseFile(OsFile* file) {
    if (!file) return;
    // The descriptor goes first: the key is free for the next exclusive open only once this file
    // is closed.
    close(file->descriptor);
    if (!file->exclusiveName.empty()) {
        std::lock_guard<std::mutex> hold(g_exclusiveMutex);
        OpenNames().erase(file->exclusiveName);
    }
    delete file;
}

int64_t OsReadFile(OsFile* file, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(file->descriptor, static_cast<char*>(buffer) + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        // An error after some progress reports the bytes so far: if 6 of 10 arrived, the result is
        // 6, not -1.
        if (got < 0) return done ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t OsWriteFile(OsFile* file, const void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(file->descriptor, static_cast<const char*>(buffer) + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return done ? static_cast<int64_t>(done) : -1;
        done += static_cast<size_t>(put);
    }
    return static_cast<int64_t>(done);
}

int64_t OsSeekFile(OsFile* file, int64_t offset, OsSeekOrigin origin) {
    int whence = origin == OS_SEEK_SET ? SEEK_SET : origin == OS_SEEK_CURRENT ? SEEK_CUR : SEEK_END;
    off_t position = lseek(file->descriptor, static_cast<off_t>(offset), whence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t OsGetFileSize(OsFile* file) {
    struct stat info;
    if (fstat(file->descriptor, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool OsFileExists(const char* name) {
    char path[OS_MAX_PATH];
    if (!name || !OsNativePath(name, path, sizeof(path))) return false;
    struct stat info;
    // True for folders too; a link counts only if its target exists.
    return stat(path, &info) == 0;
}

bool OsDeleteFile(const char* name) {
    char path[OS_MAX_PATH];
    if (!name || !OsNativePath(name, path, sizeof(path))) return false;
    return unlink(path) == 0;
}

bool OsGetCurrentDirectory(char* out, size_t outSize) {
    if (!getcwd(out, outSize)) {
        if (outSize) out[0] = 0;
        return false;
    }
    if (!zb::NativeNamesAreUtf8()) return true;
    char native[OS_MAX_PATH];
    snprintf(native, sizeof(native), "%s", out);
    if (zb::NativeNameToLibrary(native, out, outSize)) return true;
    out[0] = 0;
    return false;
}

bool OsSetCurrentDirectory(const char* name) {
    char path[OS_MAX_PATH];
    if (!name || !OsNativePath(name, path, sizeof(path))) return false;
    // The directory belongs to the whole process, so relative names in every thread change their
    // meaning.
    return chdir(path) == 0;
}

}  // namespace zb
