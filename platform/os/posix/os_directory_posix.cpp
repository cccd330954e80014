// Folder listing, file status, local file times and the random bytes of temporary
// names on POSIX (opendir/readdir, statx for birth times, getrandom).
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
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace zb {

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
    out->creationTime =
        (info.stx_mask & STATX_BTIME) ? static_cast<int64_t>(info.stx_btime.tv_sec) : out->lastWriteTime;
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
        if (zb::NativeNamesAreUtf8()) {
            // A name Shift-JIS cannot spell could not be opened again: it is left out.
            if (!zb::NativeNameToLibrary(entry->d_name, out->name, sizeof(out->name))) continue;
        } else {
            CopyName(entry->d_name, out);
        }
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
std::string FoldAsciiCase(const char* text, size_t length) {
    std::string folded(text, length);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

// Folders listed for lookups without case, kept while the folder stays the same one with the same
// modification time: adding, removing or renaming an entry changes that time, so a repeated lookup
// costs one status query instead of a listing (an archive lookup asks beside every folder of a path).
// File systems stamp times coarsely (to a clock tick, at most 10 ms on Linux's own; the FAT family,
// coarser, has no case), so a change in the same tick as the listing could leave the time as it
// was: a listing is kept only when the folder's time is older than it by a safe margin.
struct FolderNames {
    std::string path;
    dev_t device;
    ino_t inode;
    timespec modified;
    uint64_t lastUse;
    std::unordered_map<std::string, std::string> byFoldedName;  // the first name in byte order per folded name
};
constexpr size_t kFolderNamesKept = 64;
constexpr int64_t kSettledNanoseconds = 100000000;
std::mutex g_folderNamesMutex;
std::vector<FolderNames> g_folderNames;
uint64_t g_folderNamesUses;

bool SameFolder(const FolderNames& names, const char* path, const struct stat& status) {
    return names.device == status.st_dev && names.inode == status.st_ino &&
           names.modified.tv_sec == status.st_mtim.tv_sec && names.modified.tv_nsec == status.st_mtim.tv_nsec &&
           names.path == path;
}

bool ListFolder(const char* folder, const struct stat& status, FolderNames* out) {
    DIR* stream = opendir(folder);
    if (!stream) return false;
    *out = FolderNames{folder, status.st_dev, status.st_ino, status.st_mtim, 0, {}};
    while (dirent* entry = readdir(stream)) {
        std::string folded = FoldAsciiCase(entry->d_name, strlen(entry->d_name));
        auto known = out->byFoldedName.find(folded);
        if (known == out->byFoldedName.end())
            out->byFoldedName.emplace(std::move(folded), entry->d_name);
        else if (strcmp(entry->d_name, known->second.c_str()) < 0)
            known->second = entry->d_name;
    }
    closedir(stream);
    return true;
}

// The entry of `folder` (whose status is given) spelled like name[0 .. length) up to the case of
// ASCII letters; false when there is none.
bool FindEntryIgnoringCase(const char* folder, const struct stat& status, const char* name, size_t length, char* found,
                           size_t foundSize) {
    if (!S_ISDIR(status.st_mode)) return false;
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t age = (static_cast<int64_t>(now.tv_sec) - status.st_mtim.tv_sec) * 1000000000 +
                  (now.tv_nsec - status.st_mtim.tv_nsec);
    bool settled = age >= kSettledNanoseconds;
    std::lock_guard<std::mutex> hold(g_folderNamesMutex);
    FolderNames* names = nullptr;
    FolderNames fresh;
    if (settled) {
        for (FolderNames& candidate : g_folderNames)
            if (SameFolder(candidate, folder, status)) names = &candidate;
    }
    if (!names) {
        if (!ListFolder(folder, status, &fresh)) return false;
        names = &fresh;
        if (settled && g_folderNames.size() < kFolderNamesKept) {
            g_folderNames.push_back(std::move(fresh));
            names = &g_folderNames.back();
        } else if (settled) {
            names = &g_folderNames[0];
            for (FolderNames& candidate : g_folderNames)
                if (candidate.lastUse < names->lastUse) names = &candidate;
            *names = std::move(fresh);
        }
    }
    names->lastUse = ++g_folderNamesUses;
    auto match = names->byFoldedName.find(FoldAsciiCase(name, length));
    if (match == names->byFoldedName.end() || match->second.size() + 1 > foundSize) return false;
    memcpy(found, match->second.c_str(), match->second.size() + 1);
    return true;
}

// OsResolveNameCase; *found tells whether the result exists.
bool ResolveNameCase(const char* path, char* out, size_t outSize, bool* found) {
    if (!path || !out || !OsNativePath(path, out, outSize)) return false;
    struct stat status;
    if (stat(out, &status) == 0) {
        *found = true;  // spelled as it stands
        return true;
    }
    // The longest leading part that exists as spelled (the folder, mostly): the rest is resolved from there.
    size_t start = strlen(out);
    struct stat folderStatus;
    bool folderKnown = false;
    while (start > 0 && !folderKnown) {
        while (start > 0 && out[start - 1] != '/') --start;  // start of the last component not yet known
        size_t folderEnd = start;
        while (folderEnd > 0 && out[folderEnd - 1] == '/') --folderEnd;
        if (folderEnd == 0) break;
        char saved = out[folderEnd];
        out[folderEnd] = 0;
        folderKnown = stat(out, &folderStatus) == 0;
        out[folderEnd] = saved;
        if (!folderKnown) start = folderEnd;
    }
    if (!folderKnown && stat(out[0] == '/' ? "/" : ".", &folderStatus) != 0) return true;
    while (out[start] == '/') ++start;

    // Each component from there: kept when it exists as spelled, else replaced by its match in the folder.
    for (size_t position = start; out[position];) {
        size_t end = position;
        while (out[end] && out[end] != '/') ++end;
        char separator = out[end];
        out[end] = 0;
        struct stat componentStatus;
        // The last component needs no query: the whole path is missing as spelled, and the folder's
        // listing finds it under its own spelling too.
        bool exists = separator != 0 && stat(out, &componentStatus) == 0;
        if (!exists) {
            char folder[OS_MAX_PATH];
            size_t folderLength = position;
            while (folderLength > 0 && out[folderLength - 1] == '/') --folderLength;
            if (position == 0) {
                strcpy(folder, ".");
            } else {
                memcpy(folder, out, folderLength ? folderLength : 1);
                folder[folderLength ? folderLength : 1] = 0;
            }
            char match[OS_MAX_NAME];
            size_t length = end - position;
            // Folding keeps the length, so the matching name replaces the component in place.
            exists = FindEntryIgnoringCase(folder, folderStatus, out + position, length, match, sizeof(match)) &&
                     strlen(match) == length;
            if (exists) {
                memcpy(out + position, match, length);
                exists = stat(out, &componentStatus) == 0;
            }
        }
        out[end] = separator;
        if (!exists) return true;  // nothing below a missing folder exists either
        if (!separator) {
            *found = true;
            break;
        }
        folderStatus = componentStatus;
        position = end + 1;
        while (out[position] == '/') ++position;
    }
    return true;
}

}  // namespace

bool OsResolveNameCase(const char* path, char* out, size_t outSize, bool* exists) {
    bool found = false;
    bool fits = ResolveNameCase(path, out, outSize, &found);
    if (exists) *exists = fits && found;
    return fits;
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
    if (!zb::NativeNamesAreUtf8()) return true;
    char native[OS_MAX_PATH];
    snprintf(native, sizeof(native), "%s", out);
    return zb::NativeNameToLibrary(native, out, outSize);
}

// The system's generator; a mix of the clock and the process id where it fails.
void OsRandomBytes(unsigned char* out, size_t size, int attempt) {
    if (getrandom(out, size, 0) == static_cast<ssize_t>(size)) return;
    uint64_t mix = static_cast<uint64_t>(clock()) * 2654435761u + static_cast<uint64_t>(getpid()) + attempt;
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(mix >>= 5);
}

}  // namespace zb
