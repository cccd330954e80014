// Temporary files made without a race, on every system: a random suffix, and a creation that fails when the
// name exists, so a name someone else made in the meantime is never opened, only retried.
#include <cstdio>
#include <cstring>

#include "platform/os/os.h"

namespace zb {

OsFile* OsCreateUniqueFile(const char* folder, const char* prefix, char* outName, size_t outSize) {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    size_t folderLength = strlen(folder);
    bool needsSeparator = folderLength > 0 && folder[folderLength - 1] != '/' && folder[folderLength - 1] != '\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6];
        OsRandomBytes(random, sizeof(random), attempt);
        char suffix[7];
        for (int i = 0; i < 6; ++i) suffix[i] = letters[random[i] % (sizeof(letters) - 1)];
        suffix[6] = 0;
        // "/" as in the library's own full paths, which the folder is.
        int written = snprintf(outName, outSize, "%s%s%s%s", folder, needsSeparator ? "/" : "", prefix, suffix);
        if (written < 0 || static_cast<size_t>(written) >= outSize) return nullptr;
        OsFile* file = OsOpenFile(outName, OS_OPEN_CREATE_NEW, false);
        if (file) return file;
        if (!OsFileExists(outName)) return nullptr;  // not a name clash: the folder refuses us
    }
    return nullptr;
}

}  // namespace zb
