// File times on Linux: statx for birth times, utimensat to set them.
#include <fcntl.h>
#include <sys/stat.h>

#include "tools/zbarc/file_times.h"
#include "tools/zbarc/zba_writer.h"

namespace zb {

// Converts between Linux timestamps, in seconds and nanoseconds, and the archive's 100-ns file
// times. Reading follows symbolic links, so times and kind are the target's.
bool ReadDiskEntryTimes(const std::filesystem::path& path, DiskEntryTimes* out) {
    struct statx info;
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info) != 0) return false;
    out->lastWriteTime = UnixToFileTime(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    out->lastAccessTime = UnixToFileTime(info.stx_atime.tv_sec, info.stx_atime.tv_nsec);
    // The mask tells whether the file system really supplied a birth time.
    out->creationTime = (info.stx_mask & STATX_BTIME) ? UnixToFileTime(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                                                      : out->lastWriteTime;
    out->isDirectory = S_ISDIR(info.stx_mode);
    out->isRegularFile = S_ISREG(info.stx_mode);
    return true;
}

void SetDiskLastWriteTime(const std::filesystem::path& path, uint64_t fileTime) {
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(FileTimeToUnixSeconds(fileTime));
    // The remainder below one second is in 100-ns units: 1234567 becomes 123456700 ns. The access
    // time gets the same value as the write time.
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((fileTime % 10000000ULL) * 100);
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace zb
