// Files and the current directory on Win32 handles. Names are the library's
// Shift-JIS paths turned into UTF-16 for the wide functions, so that any
// name works whatever the system's code page; exclusive opens are share modes.
#include <windows.h>

#include <cstring>
#include <new>

#include "platform/os/os.h"
#include "platform/os/win32/os_path_win32.h"

namespace zb {

namespace {
// The code page of the library's narrow strings.
constexpr UINT kLibraryCodePage = 932;
}  // namespace

// "C:/data" gives 2, "/data" and null give 0. An empty text fails the letter test, so path[1] is
// not read past its end.
size_t OsDrivePrefixLength(const char* path) {
    if (!path) return 0;
    char letter = path[0];
    bool isLetter = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    return isLetter && path[1] == ':' ? 2 : 0;
}

// Returns false when the result does not fit instead of cutting it short. The output then has no
// terminator and must not be used.
bool OsNativePath(const char* name, char* out, size_t outSize) {
    // Windows takes the library's form as it stands but for the separators, which become "\";
    // a "\" that is the second byte of a Shift-JIS pair is left alone.
    size_t length = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        // The pair is copied whole so that its second byte is not examined as a separator. A lead
        // byte at the very end of the text has no partner and is copied below as a single byte.
        if (lead && p[1] != 0) {
            // Both bytes and the final zero need room: an outSize of 3 holds one pair, 2 does not.
            if (length + 2 >= outSize) return false;
            out[length++] = static_cast<char>(p[0]);
            out[length++] = static_cast<char>(p[1]);
            ++p;
            continue;
        }
        if (length + 1 >= outSize) return false;
        out[length++] = *p == '/' ? '\\' : static_cast<char>(*p);
    }
    // Only an empty name with an outSize of 0 fails here; the checks in the loop have already kept
    // room for the zero.
    if (length >= outSize) return false;
    out[length] = 0;
    return true;
}

bool OsWidePath(const char* name, wchar_t* out, size_t outCount) {
    char native[OS_MAX_PATH];
    if (!name || !OsNativePath(name, native, sizeof(native))) return false;
    // The length of -1 converts the terminator too, so a successful result is always terminated.
    // Malformed Shift-JIS or too small a buffer gives 0, which becomes false.
    int written =
        MultiByteToWideChar(kLibraryCodePage, MB_ERR_INVALID_CHARS, native, -1, out, static_cast<int>(outCount));
    return written > 0;
}

bool OsNarrowName(const wchar_t* name, char* out, size_t outSize) {
    BOOL lossy = FALSE;
    // No best fit: a character the code page lacks is a failure, never a look-alike ("é" is not "e").
    int written = WideCharToMultiByte(kLibraryCodePage, WC_NO_BEST_FIT_CHARS, name, -1, out, static_cast<int>(outSize),
                                      nullptr, &lossy);
    // Too small a buffer gives 0 written, while a character that had to be replaced sets lossy;
    // either one fails the conversion.
    return written > 0 && !lossy;
}

struct OsFile {
    HANDLE handle;
};

OsFile* OsOpenFile(const char* name, OsOpenMode mode, bool exclusive) {
    wchar_t path[OS_MAX_PATH];
    if (!OsWidePath(name, path, OS_MAX_PATH)) return nullptr;
    DWORD access = GENERIC_READ, disposition = OPEN_EXISTING;
    // Each writing mode also keeps read access. OPEN_ALWAYS keeps the contents of an existing
    // file, CREATE_NEW fails if the file exists, and CREATE_ALWAYS empties it.
    switch (mode) {
        case OS_OPEN_READ: break;
        case OS_OPEN_WRITE_ALWAYS: access |= GENERIC_WRITE, disposition = OPEN_ALWAYS; break;
        case OS_OPEN_CREATE_NEW: access |= GENERIC_WRITE, disposition = CREATE_NEW; break;
        case OS_OPEN_CREATE_ALWAYS: access |= GENERIC_WRITE, disposition = CREATE_ALWAYS; break;
    }
    // A share mode of 0 makes other opens fail until this handle is closed. Otherwise others may
    // read, write, and even delete or rename the file while it is open.
    DWORD share = exclusive ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileW(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    auto* file = new (std::nothrow) OsFile{handle};
    // Without a record nobody could close the handle later, so it is closed here and the null
    // pointer is returned.
    if (!file) CloseHandle(handle);
    return file;
}

void OsCloseFile(OsFile* file) {
    if (!file) return;
    CloseHandle(file->handle);
    delete file;
}

// Reads until size bytes have arrived or the file ends, so a short count means the end or an error
// after some data. -1 is returned only when an error comes before the first byte.
int64_t OsReadFile(OsFile* file, void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        // ReadFile takes a 32-bit count, so large reads go in pieces of at most 1 GiB: 2.5 GiB
        // takes two full pieces and one of half a GiB.
        DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done), got = 0;
        if (!ReadFile(file->handle, static_cast<char*>(buffer) + done, chunk, &got, nullptr))
            return done ? static_cast<int64_t>(done) : -1;
        if (got == 0) break;
        done += got;
    }
    return static_cast<int64_t>(done);
}

int64_t OsWriteFile(OsFile* file, const void* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        DWORD chunk = static_cast<DWORD>(size - done > 0x40000000u ? 0x40000000u : size - done), put = 0;
        // A write that succeeds but stores nothing is treated as a failure, since the loop would
        // otherwise never advance.
        if (!WriteFile(file->handle, static_cast<const char*>(buffer) + done, chunk, &put, nullptr) || put == 0)
            return done ? static_cast<int64_t>(done) : -1;
        done += put;
    }
    return static_cast<int64_t>(done);
}

// Returns the new position from the start of the file, so an offset of 0 with OS_SEEK_CURRENT just
// reports where the file stands.
int64_t OsSeekFile(OsFile* file, int64_t offset, OsSeekOrigin origin) {
    DWORD method = origin == OS_SEEK_SET ? FILE_BEGIN : origin == OS_SEEK_CURRENT ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance, position;
    distance.QuadPart = offset;
    if (!SetFilePointerEx(file->handle, distance, &position, method)) return -1;
    return static_cast<int64_t>(position.QuadPart);
}

int64_t OsGetFileSize(OsFile* file) {
    LARGE_INTEGER size;
    return GetFileSizeEx(file->handle, &size) ? static_cast<int64_t>(size.QuadPart) : -1;
}

// True for folders as well, because only the presence of attributes is tested.
bool OsFileExists(const char* name) {
    wchar_t path[OS_MAX_PATH];
    return OsWidePath(name, path, OS_MAX_PATH) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

bool OsDeleteFile(const char* name) {
    wchar_t path[OS_MAX_PATH];
    return OsWidePath(name, path, OS_MAX_PATH) && DeleteFileW(path);
}

bool OsGetCurrentDirectory(char* out, size_t outSize) {
    wchar_t path[OS_MAX_PATH];
    DWORD length = GetCurrentDirectoryW(OS_MAX_PATH, path);
    // When the buffer is too small, GetCurrentDirectoryW returns the size it needs, so a length of
    // OS_MAX_PATH or more means path was not filled. On failure the caller gets an empty string if
    // there is room for one.
    if (length == 0 || length >= OS_MAX_PATH || !OsNarrowName(path, out, outSize)) {
        if (outSize) out[0] = 0;
        return false;
    }
    return true;
}

bool OsSetCurrentDirectory(const char* name) {
    wchar_t path[OS_MAX_PATH];
    return OsWidePath(name, path, OS_MAX_PATH) && SetCurrentDirectoryW(path);
}

}  // namespace zb
