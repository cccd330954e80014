// Full paths (see full_path.h).
#include "file/full_path.h"

#include <cstring>

#include "file/archive_format.h"
#include "platform/os/os.h"

namespace zb {

namespace {
struct PathOptions {
    bool allowNetwork;
    bool skipEmpty;
};

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

struct PathBuilder {
    char* out;
    size_t size;
    size_t length;
    size_t rootLength;
    bool failed;

    void Append(const char* component, size_t componentLength) {
        if (length + 1 + componentLength + 1 > size) {
            failed = true;
            return;
        }
        out[length++] = '/';
        memcpy(out + length, component, componentLength);
        length += componentLength;
        out[length] = 0;
    }

    // Components never contain "/": it is not a Shift-JIS trail byte.
    void RemoveLast() {
        while (length > rootLength && out[length - 1] != '/') --length;
        if (length > rootLength) --length;
        out[length] = 0;
    }
};

// Walks the components of text; false when an empty component is not allowed.
bool AddComponents(const char* text, bool skipEmpty, PathBuilder* builder) {
    auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        const unsigned char* start = p;
        while (*p && !IsSeparator(*p)) p += PathCharacterBytes(p);
        size_t length = static_cast<size_t>(p - start);
        bool separatorFollows = *p != 0;
        if (separatorFollows) ++p;
        if (length == 0) {
            // "a//b" is an empty component; a lone trailing separator ends the path.
            if (!separatorFollows) break;
            if (skipEmpty) continue;
            return false;
        }
        const char* component = reinterpret_cast<const char*>(start);
        if (length == 1 && component[0] == '.') continue;
        if (length == 2 && component[0] == '.' && component[1] == '.')
            builder->RemoveLast();
        else
            builder->Append(component, length);
        if (builder->failed) return false;
    }
    return true;
}

// Starts the result with the drive of `text` ("C:") where the system has drives; false when it has none.
bool StartAtDrive(const char* text, PathBuilder* builder) {
    size_t drive = OsDrivePrefixLength(text);
    if (drive == 0 || drive + 1 > builder->size) return false;
    memcpy(builder->out, text, drive);
    builder->out[drive] = 0;
    builder->length = builder->rootLength = drive;
    return true;
}

int BuildFullPath(const char* path, char* out, size_t outSize, const char* baseDirectory, PathOptions options) {
    if (!path || !out || outSize < 2) return -1;
    PathBuilder builder{out, outSize, 0, 0, false};
    out[0] = 0;
    auto* text = reinterpret_cast<const unsigned char*>(path);
    if (StartAtDrive(path, &builder)) {
        // "C:\a" and "C:a" alike are taken from the drive's root: the separator after the drive is not an empty
        // component.
        path += builder.length;
        if (IsSeparator(static_cast<unsigned char>(path[0]))) ++path;
    } else if (options.allowNetwork && IsSeparator(text[0]) && IsSeparator(text[1])) {
        // A network path: the root part is one separator, the host its first component.
        out[0] = '/';
        out[1] = 0;
        builder.length = builder.rootLength = 1;
        path += 2;
    } else if (IsSeparator(text[0])) {
        // The root of the current drive where the system has drives.
        char current[OS_MAX_PATH];
        bool hasDrives = OsDrivePrefixLength("C:") != 0;
        if (hasDrives && OsGetCurrentDirectory(current, sizeof(current))) StartAtDrive(current, &builder);
        ++path;
    } else {
        char current[OS_MAX_PATH];
        if (!baseDirectory) {
            if (!OsGetCurrentDirectory(current, sizeof(current))) return -1;
            baseDirectory = current;
        }
        // The base is already a directory; its own empty components and trailing separator carry no meaning.
        if (StartAtDrive(baseDirectory, &builder)) baseDirectory += builder.length;
        if (!AddComponents(baseDirectory, true, &builder)) return -1;
    }
    if (!AddComponents(path, options.skipEmpty, &builder)) return -1;
    bool bareRoot = builder.length == builder.rootLength && (builder.length == 0 || out[builder.length - 1] != '/');
    if (bareRoot) {
        if (builder.length + 2 > outSize) return -1;
        out[builder.length] = '/';
        out[builder.length + 1] = 0;
    }
    return 0;
}
}  // namespace

int MakeFullPath(const char* path, char* out, size_t outSize, const char* baseDirectory) {
    return BuildFullPath(path, out, outSize, baseDirectory, PathOptions{false, false});
}

int MakeFullPathAllowingNetwork(const char* path, char* out, size_t outSize, const char* baseDirectory) {
    return BuildFullPath(path, out, outSize, baseDirectory, PathOptions{true, true});
}

int MakeFullPathForArchiveLookup(const char* path, char* out, size_t outSize) {
    if (BuildFullPath(path, out, outSize, nullptr, PathOptions{true, true}) != 0) return -1;
    UpperCaseArchiveText(out);
    return 0;
}

}  // namespace zb
