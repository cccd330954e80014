// Folder listing, file status, local file times and the random bytes of temporary
// names on Win32 (FindFirstFileW, GetFileAttributesExW, BCryptGenRandom).
#include <windows.h>

#include <bcrypt.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "platform/os/os.h"
#include "platform/os/win32/os_path_win32.h"

namespace zb {

namespace {
// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;

int64_t FileTimeToUnixSeconds(const FILETIME& time) {
    int64_t value = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return value ? (value - kUnixEpochInFileTime) / 10000000 : 0;
}

void FillEntry(const wchar_t* name, DWORD attributes, DWORD sizeHigh, DWORD sizeLow, const FILETIME& created,
               const FILETIME& written, OsDirectoryEntry* out) {
    if (!OsNarrowName(name, out->name, sizeof(out->name))) out->name[0] = 0;
    out->isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    out->size = (static_cast<int64_t>(sizeHigh) << 32) | sizeLow;
    out->creationTime = FileTimeToUnixSeconds(created);
    out->lastWriteTime = FileTimeToUnixSeconds(written);
}
}  // namespace

struct OsDirectory {
    HANDLE search;
    WIN32_FIND_DATAW pending;  // the entry FindFirstFileW returned, not yet read
    bool hasPending;
};

OsDirectory* OsOpenDirectory(const char* path) {
    wchar_t pattern[OS_MAX_PATH];
    if (!path || !OsWidePath(path[0] ? path : ".", pattern, OS_MAX_PATH - 3)) return nullptr;
    size_t length = wcslen(pattern);
    if (length && pattern[length - 1] != L'\\') pattern[length++] = L'\\';
    pattern[length++] = L'*';
    pattern[length] = 0;
    auto* directory = new (std::nothrow) OsDirectory{};
    if (!directory) return nullptr;
    directory->search = FindFirstFileW(pattern, &directory->pending);
    if (directory->search == INVALID_HANDLE_VALUE) {
        delete directory;
        return nullptr;
    }
    directory->hasPending = true;
    return directory;
}

bool OsReadDirectory(OsDirectory* directory, OsDirectoryEntry* out) {
    if (!directory) return false;
    for (;;) {
        if (!directory->hasPending && !FindNextFileW(directory->search, &directory->pending)) return false;
        directory->hasPending = false;
        const WIN32_FIND_DATAW& found = directory->pending;
        char probe[OS_MAX_NAME];
        // A name the library's encoding cannot spell, or too long for an entry, is skipped.
        if (!OsNarrowName(found.cFileName, probe, sizeof(probe))) continue;
        FillEntry(found.cFileName, found.dwFileAttributes, found.nFileSizeHigh, found.nFileSizeLow,
                  found.ftCreationTime, found.ftLastWriteTime, out);
        return true;
    }
}

void OsCloseDirectory(OsDirectory* directory) {
    if (!directory) return;
    FindClose(directory->search);
    delete directory;
}

bool OsGetFileStatus(const char* name, OsDirectoryEntry* out) {
    wchar_t path[OS_MAX_PATH];
    if (!OsWidePath(name, path, OS_MAX_PATH)) return false;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
    size_t length = wcslen(path);
    while (length > 1 && path[length - 1] == L'\\') path[--length] = 0;
    const wchar_t* last = wcsrchr(path, L'\\');
    FillEntry(last && last[1] ? last + 1 : path, data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
              data.ftCreationTime, data.ftLastWriteTime, out);
    return true;
}

namespace {
bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The end of the component starting at `position` ("/" separated, Shift-JIS pairs kept whole).
size_t ComponentEnd(const char* text, size_t position) {
    while (text[position] && text[position] != '/')
        position += IsShiftJisLead(static_cast<unsigned char>(text[position])) && text[position + 1] ? 2 : 1;
    return position;
}

// Replaces the last component of out[0, end) with its spelling on disk; false when nothing is there by that name.
bool TakeDiskSpelling(char* out, size_t start, size_t end) {
    char saved = out[end];
    out[end] = 0;
    wchar_t wide[OS_MAX_PATH];
    WIN32_FIND_DATAW found;
    HANDLE search = OsWidePath(out, wide, OS_MAX_PATH) ? FindFirstFileW(wide, &found) : INVALID_HANDLE_VALUE;
    out[end] = saved;
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    char name[OS_MAX_PATH];
    // A name that changes length in the library's encoding (a short 8.3 alias) keeps its spelling.
    if (OsNarrowName(found.cFileName, name, sizeof(name)) && strlen(name) == end - start)
        memcpy(out + start, name, end - start);
    return true;
}
}  // namespace

bool OsResolveNameCase(const char* path, char* out, size_t outSize, bool* exists) {
    // The file system ignores case: a name opens what it names whatever its case, but names that must compare
    // equal (the archive table's, the lookup cache's) take each existing component's spelling on disk, with "/"
    // separators.
    if (exists) *exists = false;
    if (!path || strlen(path) + 1 > outSize) return false;
    strcpy(out, path);
    for (size_t i = 0; out[i]; ++i) {
        if (zb::IsShiftJisLead(static_cast<unsigned char>(out[i])) && out[i + 1])
            ++i;
        else if (out[i] == '\\')
            out[i] = '/';
    }
    size_t position = OsDrivePrefixLength(out);
    size_t separators = 0;
    while (out[position] == '/') ++position, ++separators;
    // A network path's host and share are names of the network, not of a folder.
    for (int skipped = 0; separators >= 2 && skipped < 2 && out[position]; ++skipped) {
        position = zb::ComponentEnd(out, position);
        if (out[position] == '/') ++position;
    }
    bool allFound = true;
    while (out[position] && allFound) {
        size_t end = zb::ComponentEnd(out, position);
        size_t length = end - position;
        bool dots =
            (length == 1 && out[position] == '.') || (length == 2 && out[position] == '.' && out[position + 1] == '.');
        bool pattern = memchr(out + position, '*', length) || memchr(out + position, '?', length);
        if (length > 0 && !dots) allFound = !pattern && zb::TakeDiskSpelling(out, position, end);
        position = out[end] == '/' ? end + 1 : end;
    }
    if (exists) *exists = OsFileExists(out);
    return true;
}

void OsUnixTimeToLocalTime(int64_t seconds, OsLocalTime* out) {
    time_t value = static_cast<time_t>(seconds);
    tm local{};
    if (localtime_s(&local, &value) != 0) {
        *out = OsLocalTime{};
        return;
    }
    *out = OsLocalTime{
        local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, 0};
}

bool OsGetTempFolder(char* out, size_t outSize) {
    wchar_t folder[MAX_PATH + 2];
    DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return false;
    while (length > 3 && folder[length - 1] == L'\\') folder[--length] = 0;
    return OsNarrowName(folder, out, outSize);
}

// The system's generator; a mix of the clock and the process id where it fails.
void OsRandomBytes(unsigned char* out, size_t size, int attempt) {
    if (BCryptGenRandom(nullptr, out, static_cast<ULONG>(size), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0) return;
    uint64_t mix = GetTickCount64() * 2654435761u + GetCurrentProcessId() + attempt;
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(mix >>= 5);
}

}  // namespace zb
