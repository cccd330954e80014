// zblib public functions: files and archives. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- files and archives
// Files are looked up in ZBA archives first: a folder DATA is covered by an
// archive DATA.ZBA beside it. These settings are made before InitializeLibrary
// (-1 once it runs, or for a value out of range).
int SetUsePlainFilesOnly(int flag);              // 1: no archive lookup at all
int SetArchiveExtension(const char* extension);  // "ZBA"; null or "" restores it; at most 15 bytes, no separators
int SetArchiveKeyString(const char* key);        // the archives' key; null or "": none (the fill byte is used)
int SetArchiveKeyFillByte(int value);            // 0-255, used for all 12 key bytes without a key string; 0xA5
int SetArchiveSecondKeyString(const char* key);  // the key tried second; null or "" restores "ZBLIB-KEY2nd"
