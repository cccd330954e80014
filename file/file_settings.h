// Settings of the file layer, made by the public setters before the library
// starts (include/zblib.h, file section). Defaults: the archive front in use,
// archive extension "ZBA", no key string, key fill byte 0xA5 and the second
// built-in key string "ZBLIB-KEY2nd".
#pragma once

namespace zb {

constexpr int ARCHIVE_EXTENSION_BYTES = 16;
constexpr int ARCHIVE_KEY_STRING_BYTES = 13;  // the first 12 bytes count, plus the terminating zero

constexpr int DEFAULT_ARCHIVE_KEY_FILL_BYTE = 0xA5;
constexpr const char* DEFAULT_ARCHIVE_EXTENSION = "ZBA";
constexpr const char* DEFAULT_ARCHIVE_SECOND_KEY = "ZBLIB-KEY2nd";

struct FileSettings {
    int plainFilesOnly;
    char archiveExtension[ARCHIVE_EXTENSION_BYTES];
    char keyString[ARCHIVE_KEY_STRING_BYTES];  // empty: none
    int keyFillByte;
    char secondKeyString[ARCHIVE_KEY_STRING_BYTES];  // never empty
};

extern FileSettings g_fileSettings;

}  // namespace zb
