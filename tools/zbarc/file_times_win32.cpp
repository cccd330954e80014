// File times on Windows: the file system keeps them as the archive does.
#include <windows.h>

#include "tools/zbarc/file_times.h"

namespace zb {

namespace {
// Reads and sets file times through the Windows API, where the only conversion is between one
// 64-bit value and the two 32-bit halves of a FILETIME.
uint64_t ValueOf(const FILETIME& time) {
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
}  // namespace

bool ReadDiskEntryTimes(const std::filesystem::path& path, DiskEntryTimes* out) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    out->creationTime = ValueOf(data.ftCreationTime);
    out->lastAccessTime = ValueOf(data.ftLastAccessTime);
    out->lastWriteTime = ValueOf(data.ftLastWriteTime);
    out->isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // Windows has no flag for a regular file, so it is whatever is neither a directory nor a
    // device.
    out->isRegularFile = !out->isDirectory && !(data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE);
    return true;
}

void SetDiskLastWriteTime(const std::filesystem::path& path, uint64_t fileTime) {
    HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A file that cannot be opened keeps its times, and the caller is not told.
    if (file == INVALID_HANDLE_VALUE) return;
    FILETIME written = {static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
    // The null arguments leave the creation and access times unchanged.
    SetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
}

}  // namespace zb
