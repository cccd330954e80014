// The times and kind of a file on disk, as the archive stores them (Windows
// file times: 100-ns intervals since 1601), for packing and unpacking.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zb {

struct DiskEntryTimes {
    uint64_t creationTime;  // the last write time where the file system records no birth time
    uint64_t lastAccessTime;
    uint64_t lastWriteTime;
    bool isDirectory;
    bool isRegularFile;
};

// False when the entry's status cannot be read.
bool ReadDiskEntryTimes(const std::filesystem::path& path, DiskEntryTimes* out);
// Best effort: an unpacked file gets the archive's last write time.
void SetDiskLastWriteTime(const std::filesystem::path& path, uint64_t fileTime);

}  // namespace zb
