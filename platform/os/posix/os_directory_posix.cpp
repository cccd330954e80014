// Folder listing, file status, local file times and race-free temporary
// files on POSIX (opendir/readdir, statx for birth times, O_EXCL creation).
#include "platform/os/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

struct OsDirectory {
    DIR* stream;
};

namespace {
void FillStatus(int folder, const char* path, OsDirectoryEntry* out) {
    out->isDirectory = false;
    out->size = 0;
    out->creationTime = 0;
    out->lastWriteTime = 0;
    struct statx info;
    if (statx(folder, path, 0, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0) return;
    out->isDirectory = S_ISDIR(info.stx_mode);
    out->size = static_cast<int64_t>(info.stx_size);
    out->lastWriteTime = static_cast<int64_t>(info.stx_mtime.tv_sec);
    out->creationTime = (info.stx_mask & STATX_BTIME) ? static_cast<int64_t>(info.stx_btime.tv_sec) : out->lastWriteTime;
}

void CopyName(const char* name, OsDirectoryEntry* out) { snprintf(out->name, sizeof(out->name), "%s", name); }
}  // namespace

OsDirectory* OsOpenDirectory(const char* path) {
    char native[OS_MAX_PATH];
    if (!path || !OsNativePath(path[0] ? path : ".", native, sizeof(native))) return nullptr;
    DIR* stream = opendir(native);
    if (!stream) return nullptr;
    auto* directory = new (std::nothrow) OsDirectory{stream};
    if (!directory) closedir(stream);
    return directory;
}

bool OsReadDirectory(OsDirectory* directory, OsDirectoryEntry* out) {
    if (!directory) return false;
    for (;;) {
        errno = 0;
        dirent* entry = readdir(directory->stream);
        if (!entry) return false;
        // A name longer than the entry can hold is skipped rather than cut into another name.
        if (strlen(entry->d_name) >= sizeof(out->name)) continue;
        CopyName(entry->d_name, out);
        FillStatus(dirfd(directory->stream), entry->d_name, out);
        return true;
    }
}

void OsCloseDirectory(OsDirectory* directory) {
    if (!directory) return;
    closedir(directory->stream);
    delete directory;
}

bool OsGetFileStatus(const char* name, OsDirectoryEntry* out) {
    char native[OS_MAX_PATH];
    if (!name || !OsNativePath(name, native, sizeof(native))) return false;
    struct stat probe;
    if (stat(native, &probe) != 0) return false;
    size_t length = strlen(native);
    while (length > 1 && native[length - 1] == '/') native[--length] = 0;
    const char* slash = strrchr(native, '/');
    CopyName(slash && slash[1] ? slash + 1 : native, out);
    FillStatus(AT_FDCWD, native, out);
    return true;
}

namespace {
bool SameIgnoringAsciiCase(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The entry of `folder` spelled like `name` up to the case of ASCII letters; false when there is none.
bool FindEntryIgnoringCase(const char* folder, const char* name, size_t length, char* found) {
    DIR* stream = opendir(folder);
    if (!stream) return false;
    bool any = false;
    while (dirent* entry = readdir(stream)) {
        if (strlen(entry->d_name) != length || !SameIgnoringAsciiCase(entry->d_name, name, length)) continue;
        if (!any || strcmp(entry->d_name, found) < 0) memcpy(found, entry->d_name, length + 1);
        any = true;
    }
    closedir(stream);
    return any;
}
}  // namespace

bool OsResolveNameCase(const char* path, char* out, size_t outSize) {
    if (!path || !out || !OsNativePath(path, out, outSize)) return false;
    size_t position = 0;
    while (out[position] == '/') ++position;
    while (out[position]) {
        size_t end = position;
        while (out[end] && out[end] != '/') ++end;
        char separator = out[end];
        out[end] = 0;
        struct stat status;
        if (stat(out, &status) != 0) {
            char folder[OS_MAX_PATH];
            if (position == 0) {
                strcpy(folder, ".");
            } else {
                size_t folderLength = position - 1;
                while (folderLength > 0 && out[folderLength - 1] == '/') --folderLength;
                memcpy(folder, out, folderLength ? folderLength : 1);
                folder[folderLength ? folderLength : 1] = 0;
            }
            char found[OS_MAX_NAME];
            size_t length = end - position;
            bool matched = length < sizeof(found) && FindEntryIgnoringCase(folder, out + position, length, found);
            if (matched) memcpy(out + position, found, length);
            out[end] = separator;
            if (!matched) return true;  // nothing below a missing folder exists either
        } else {
            out[end] = separator;
        }
        if (!separator) break;
        position = end + 1;
        while (out[position] == '/') ++position;
    }
    return true;
}

void OsUnixTimeToLocalTime(int64_t seconds, OsLocalTime* out) {
    time_t value = static_cast<time_t>(seconds);
    tm local{};
    if (!localtime_r(&value, &local)) {
        *out = OsLocalTime{};
        return;
    }
    out->year = local.tm_year + 1900;
    out->month = local.tm_mon + 1;
    out->day = local.tm_mday;
    out->hour = local.tm_hour;
    out->minute = local.tm_min;
    out->second = local.tm_sec;
    out->milliseconds = 0;
}

bool OsGetTempFolder(char* out, size_t outSize) {
    const char* folder = getenv("TMPDIR");
    if (!folder || !folder[0]) folder = "/tmp";
    size_t length = strlen(folder);
    while (length > 1 && folder[length - 1] == '/') --length;
    if (length + 1 > outSize) return false;
    memcpy(out, folder, length);
    out[length] = 0;
    return true;
}

OsFile* OsCreateUniqueFile(const char* folder, const char* prefix, char* outName, size_t outSize) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    size_t folderLength = strlen(folder);
    bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\';
    // O_EXCL creation: a name someone else made in the meantime is never opened, only retried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) {
            uint64_t mix = static_cast<uint64_t>(clock()) * 2654435761u + static_cast<uint64_t>(getpid()) + attempt;
            for (unsigned char& byte : random) byte = static_cast<unsigned char>(mix >>= 5);
        }
        char suffix[7];
        for (int i = 0; i < 6; ++i) suffix[i] = letters[random[i] % (sizeof(letters) - 1)];
        suffix[6] = 0;
        int written = snprintf(outName, outSize, "%s%s%s%s", folder, needsSeparator ? "/" : "", prefix, suffix);
        if (written < 0 || static_cast<size_t>(written) >= outSize) return nullptr;
        OsFile* file = OsOpenFile(outName, OS_OPEN_CREATE_NEW, false);
        if (file) return file;
        if (!OsFileExists(outName)) return nullptr;  // not a name clash: the folder refuses us
    }
    return nullptr;
}
