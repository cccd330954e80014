// The file layer's start and end steps, the choice of file back end, the
// settings' setters and temporary files.
#include "file/file_system.h"

#include <cstdio>
#include <cstring>

#include "core/system_state.h"
#include "file/file_settings.h"
#include "file/full_path.h"
#include "zblib.h"

namespace zb {
using namespace win32;

// The setters below replace these values only while g_system.initialised is unset. The literals
// repeat the DEFAULT_ constants because a char array cannot be initialised from a const char
// pointer, so change both together.
FileSettings g_fileSettings = {0, "ZBA", "", DEFAULT_ARCHIVE_KEY_FILL_BYTE, "ZBLIB-KEY2nd"};

namespace {
// Until a start selects one, the default back end serves (so loaders work before the first start too).
FileOps g_installedFileOps;
// While false, g_installedFileOps still holds null function pointers and must not be handed out.
bool g_backendSelected = false;

// Copies a key string's first 12 bytes; null or "" gives fallback.
void StoreKeyString(char* out, const char* key, const char* fallback) {
    const char* source = key && key[0] ? key : fallback;
    // The precision cuts a longer key instead of refusing it: 20 characters keep the first 12, and
    // the zero fills byte 13.
    snprintf(out, ARCHIVE_KEY_STRING_BYTES, "%.12s", source);
}
}  // namespace

// Before any selection this ignores plainFilesOnly, which is read only by
// SelectFileBackend(nullptr).
const FileOps* GetFileOps() { return g_backendSelected ? &g_installedFileOps : GetArchiveFrontFileOps(); }

int SelectFileBackend(const FileOps* table) {
    // Copied by value, so the caller's table need not outlive the call; pointers from GetFileOps
    // see the new entries.
    if (table)
        g_installedFileOps = *table;
    else
        g_installedFileOps = g_fileSettings.plainFilesOnly ? *GetPlainFileOps() : *GetArchiveFrontFileOps();
    g_backendSelected = true;
    return 0;
}

int GetCurrentDirectoryInto(char* buffer, size_t bufferSize) {
    return GetFileOps()->getCurrentDirectory(buffer, bufferSize);
}

int SetCurrentDirectoryFrom(const char* path) { return GetFileOps()->setCurrentDirectory(path); }

// Returns null if any step fails, leaving outName untouched. A non-null outName needs room for
// OS_MAX_PATH bytes, as the copy has no size check.
OsFile* CreateTempFile(char* outName) {
    char folder[OS_MAX_PATH], fullFolder[OS_MAX_PATH], name[OS_MAX_PATH];
    if (!OsGetTempFolder(folder, sizeof(folder))) return nullptr;
    if (MakeFullPath(folder, fullFolder, sizeof(fullFolder), nullptr) != 0) return nullptr;
    OsFile* file = OsCreateUniqueFile(fullFolder, "tmp", name, sizeof(name));
    if (file && outName) strcpy(outName, name);
    return file;
}

}  // namespace zb

using namespace zb;

// ---------------------------------------------------------------- settings
int SetUsePlainFilesOnly(int flag) {
    if (g_system.initialised) return -1;
    g_fileSettings.plainFilesOnly = flag != 0;
    return 0;
}

int SetArchiveExtension(const char* extension) {
    if (g_system.initialised) return -1;
    const char* value = extension && extension[0] ? extension : DEFAULT_ARCHIVE_EXTENSION;
    // At most 15 characters fit with the zero. A separator would move the name prefix.extension
    // into another folder. A refused value leaves the old one.
    if (strlen(value) >= ARCHIVE_EXTENSION_BYTES || strpbrk(value, "\\/")) return -1;
    strcpy(g_fileSettings.archiveExtension, value);
    return 0;
}

int SetArchiveKeyString(const char* key) {
    if (g_system.initialised) return -1;
    StoreKeyString(g_fileSettings.keyString, key, "");
    return 0;
}

int SetArchiveKeyFillByte(int value) {
    // Out-of-range values such as 256 are refused, not wrapped to a byte.
    if (g_system.initialised || value < 0 || value > 255) return -1;
    g_fileSettings.keyFillByte = value;
    return 0;
}

int SetArchiveSecondKeyString(const char* key) {
    if (g_system.initialised) return -1;
    // Null or "" restores the default, which keeps this field from ever being empty.
    StoreKeyString(g_fileSettings.secondKeyString, key, DEFAULT_ARCHIVE_SECOND_KEY);
    return 0;
}
