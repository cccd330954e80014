// Writing ZBA archives (the library itself only reads them): a tree of
// folders and files in memory becomes the bytes of one archive, scrambled
// with the same key the reader makes (file/archive_format.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zb {

struct ZbaNode {
    std::string name;  // one component, as written (Shift-JIS bytes allowed)
    bool isDirectory = false;
    std::string data;           // files
    uint64_t creationTime = 0;  // Windows file times (100 ns since 1601)
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
    std::vector<ZbaNode> children;  // folders
};

struct ZbaPackOptions {
    std::string keyString;  // empty: the fill byte
    int fillByte = -1;      // -1: the library's default
    bool storeOnly = false;
    int version = 3;  // 0 to 3; versions 0 and 1 store every file
};

// The archive's bytes for the children of root; false with a reason for a
// name the archive cannot hold (empty, ".", "..", separators, "*", "?", 260
// bytes or more) or a size beyond the format's 32-bit fields.
bool BuildZbaArchive(const ZbaNode& root, const ZbaPackOptions& options, std::vector<unsigned char>* archive,
                     std::string* error);

// Reads a folder of the file system into a tree (files, folders, times);
// entries are sorted by name. False with a reason when it cannot be read.
bool LoadZbaTree(const std::string& folder, ZbaNode* root, std::string* error);

// Seconds since 1970 and nanoseconds to a Windows file time, and back.
uint64_t UnixToFileTime(int64_t seconds, int64_t nanoseconds);
int64_t FileTimeToUnixSeconds(uint64_t fileTime);

}  // namespace zb
