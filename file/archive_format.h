// The ZBA archive format, shared by the reader (this folder) and the writer
// (tools/zbarc): layout constants, little-endian field access, the 12-byte
// key and its scrambling, and the normalised names that lookups compare.
//
// Every byte of an archive file is XOR-ed with key[offset mod 12]. Layout:
// a 24-byte header; a table block holding the name table (at its offset 0),
// the file table and the directory table; a data area of stored files and
// compressed blocks. Versions 0 and 1 have 40-byte file entries and no
// compression, versions 2 and 3 add the compressed size (44 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zb {

constexpr int ARCHIVE_KEY_BYTES = 12;
constexpr int ARCHIVE_HEADER_BYTES = 24;
constexpr int ARCHIVE_NEWEST_VERSION = 3;
constexpr int ARCHIVE_DIRECTORY_RECORD_BYTES = 16;
constexpr int ARCHIVE_BLOCK_HEADER_BYTES = 9;
constexpr uint32_t ARCHIVE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t ARCHIVE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t ARCHIVE_STORED = 0xFFFFFFFFu;     // compressed size of a stored entry
constexpr uint32_t ARCHIVE_NO_PARENT = 0xFFFFFFFFu;  // parent of the root directory record
// The longest name, terminating zero included, that a directory entry can report.
constexpr int ARCHIVE_NAME_BYTES = 260;

// Header fields (offsets in the header).
constexpr int ARCHIVE_HEADER_SIGNATURE = 0;
constexpr int ARCHIVE_HEADER_VERSION = 2;
constexpr int ARCHIVE_HEADER_TABLE_SIZE = 4;
constexpr int ARCHIVE_HEADER_DATA_OFFSET = 8;
constexpr int ARCHIVE_HEADER_TABLE_OFFSET = 12;
constexpr int ARCHIVE_HEADER_FILE_TABLE = 16;
constexpr int ARCHIVE_HEADER_DIRECTORY_TABLE = 20;

// File entry fields.
constexpr int ARCHIVE_ENTRY_NAME = 0;
constexpr int ARCHIVE_ENTRY_ATTRIBUTES = 4;
constexpr int ARCHIVE_ENTRY_CREATION_TIME = 8;
constexpr int ARCHIVE_ENTRY_ACCESS_TIME = 16;
constexpr int ARCHIVE_ENTRY_WRITE_TIME = 24;
constexpr int ARCHIVE_ENTRY_DATA = 32;  // file: data position; directory: directory record offset
constexpr int ARCHIVE_ENTRY_SIZE = 36;
constexpr int ARCHIVE_ENTRY_COMPRESSED_SIZE = 40;

// Directory record fields.
constexpr int ARCHIVE_DIRECTORY_PARENT = 4;
constexpr int ARCHIVE_DIRECTORY_COUNT = 8;
constexpr int ARCHIVE_DIRECTORY_FIRST = 12;

inline int ArchiveFileEntryBytes(int version) { return version >= 2 ? 44 : 40; }

inline uint16_t ReadLittle16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t ReadLittle32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline uint64_t ReadLittle64(const unsigned char* p) {
    return static_cast<uint64_t>(ReadLittle32(p)) | (static_cast<uint64_t>(ReadLittle32(p + 4)) << 32);
}
inline void WriteLittle16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void WriteLittle32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void WriteLittle64(unsigned char* p, uint64_t v) {
    WriteLittle32(p, static_cast<uint32_t>(v));
    WriteLittle32(p + 4, static_cast<uint32_t>(v >> 32));
}

inline bool IsShiftJisLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
inline bool IsShiftJisTrailByte(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }
// Bytes of the character at p when walking a path: 2 for a Shift-JIS pair, else 1. A lead byte
// followed by no trail byte stands alone, so a "/" after it (as after the 0x82 that ends "あ" in a
// UTF-8 folder name) still separates; a "\" trail byte stays inside its pair.
inline size_t PathCharacterBytes(const unsigned char* p) {
    return IsShiftJisLeadByte(p[0]) && IsShiftJisTrailByte(p[1]) ? 2 : 1;
}

// The 12-byte key of a key string: a string of up to 12 bytes is repeated and
// cut at 12, a longer one gives its first 12; null or "" gives fillByte 12
// times. Each byte then goes through its own fixed transformation.
void MakeArchiveKey(const char* keyString, int fillByte, unsigned char key[ARCHIVE_KEY_BYTES]);
// The first and second keys from the settings (key string or fill byte; second key string).
void MakeArchiveKeysFromSettings(unsigned char first[ARCHIVE_KEY_BYTES], unsigned char second[ARCHIVE_KEY_BYTES]);
// XORs data[i] with key[(fileOffset + i) mod 12]; scrambling and descrambling are the same.
void ScrambleArchiveBytes(void* data, size_t size, uint64_t fileOffset, const unsigned char key[ARCHIVE_KEY_BYTES]);

// A name as lookups compare it: ASCII a-z upper-cased (Shift-JIS pairs kept
// whole), zero-padded to `units` words of 4 bytes with units = length / 4 + 1,
// and the 16-bit sum of the name's bytes.
struct ArchiveNormalName {
    uint16_t units;
    uint16_t checksum;
    unsigned char bytes[ARCHIVE_NAME_BYTES + 4];
};
// Normalises name[0 .. length); false when it is too long for ARCHIVE_NAME_BYTES.
bool NormaliseArchiveName(const char* name, size_t length, ArchiveNormalName* out);
// Upper-cases ASCII a-z in place, leaving both bytes of Shift-JIS pairs alone.
void UpperCaseArchiveText(char* text);

}  // namespace zb
