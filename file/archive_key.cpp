// The archive key, scrambling and name normalisation (see archive_format.h).
#include <cstring>

#include "file/archive_format.h"
#include "file/file_settings.h"

namespace zb {

namespace {
// Derives the archive keys, applies them to data and brings names into comparable form.
// MakeArchiveKey picks the raw bytes and passes each through TransformKeyByte;
// ScrambleArchiveBytes then chooses key bytes by absolute file offset, so any piece of an archive
// can be processed on its own. Name handling is independent of the keys. Only
// MakeArchiveKeysFromSettings reads global state; the other functions depend on their arguments
// alone.
unsigned char RotateLeft(unsigned char b, int n) { return static_cast<unsigned char>((b << n) | (b >> (8 - n))); }
unsigned char SwapNibbles(unsigned char b) { return static_cast<unsigned char>((b << 4) | (b >> 4)); }
unsigned char ReverseBits(unsigned char b) {
    unsigned char r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<unsigned char>(r | (((b >> i) & 1) << (7 - i)));
    return r;
}

// One fixed transformation per key byte. The writer (tools/zbarc) uses this very code.
unsigned char TransformKeyByte(int index, unsigned char b) {
    // Each case is reversible, so two different raw bytes never give the same key byte at one
    // index. Changing a case makes existing archives unreadable.
    switch (index) {
        case 0: return static_cast<unsigned char>(~b);
        case 1: return RotateLeft(b, 1);
        case 2: return static_cast<unsigned char>(b ^ 0x5A);
        case 3: return SwapNibbles(b);
        case 4: return static_cast<unsigned char>(~RotateLeft(b, 3));
        case 5: return static_cast<unsigned char>(b ^ 0xA7);
        case 6: return static_cast<unsigned char>(RotateLeft(b, 6) ^ 0x3C);
        case 7: return ReverseBits(b);
        case 8: return static_cast<unsigned char>(~(b ^ 0x69));
        case 9: return static_cast<unsigned char>(RotateLeft(b, 5) ^ 0x96);
        case 10: return static_cast<unsigned char>(SwapNibbles(b) ^ 0xE1);
        default: return static_cast<unsigned char>(~RotateLeft(b, 7));
    }
}
}  // namespace

void MakeArchiveKey(const char* keyString, int fillByte, unsigned char key[ARCHIVE_KEY_BYTES]) {
    size_t length = keyString ? strlen(keyString) : 0;
    for (int i = 0; i < ARCHIVE_KEY_BYTES; ++i) {
        // "AB" supplies A, B, A, B and so on: key[0] is ~0x41 = 0xBE and key[1] is 0x42 rotated by
        // one = 0x84. Testing length first also avoids a modulo by zero.
        unsigned char raw = length ? static_cast<unsigned char>(keyString[static_cast<size_t>(i) % length])
                                   : static_cast<unsigned char>(fillByte);
        key[i] = TransformKeyByte(i, raw);
    }
}

void MakeArchiveKeysFromSettings(unsigned char first[ARCHIVE_KEY_BYTES], unsigned char second[ARCHIVE_KEY_BYTES]) {
    MakeArchiveKey(g_fileSettings.keyString, g_fileSettings.keyFillByte, first);
    MakeArchiveKey(g_fileSettings.secondKeyString, g_fileSettings.keyFillByte, second);
}

void ScrambleArchiveBytes(void* data, size_t size, uint64_t fileOffset, const unsigned char key[ARCHIVE_KEY_BYTES]) {
    auto* bytes = static_cast<unsigned char*>(data);
    size_t phase = static_cast<size_t>(fileOffset % ARCHIVE_KEY_BYTES);
    // The key repeated over 24 bytes lets the bulk go 8 bytes at a time: 24 is a multiple of 8 and of 12.
    unsigned char pattern[ARCHIVE_KEY_BYTES * 3];
    // The pattern starts at the key byte for fileOffset: at offset 100 the phase is 4, so
    // pattern[0] is key[4].
    for (size_t i = 0; i < sizeof(pattern); ++i) pattern[i] = key[(phase + i) % ARCHIVE_KEY_BYTES];
    size_t i = 0;
    for (; i + 24 <= size; i += 24) {
        for (int w = 0; w < 3; ++w) {
            uint64_t value, mask;
            // memcpy allows data of any alignment, and byte order does not matter because both
            // operands are loaded alike.
            memcpy(&value, bytes + i + 8 * w, 8);
            memcpy(&mask, pattern + 8 * w, 8);
            value ^= mask;
            memcpy(bytes + i + 8 * w, &value, 8);
        }
    }
    // i is a multiple of 24 here, so the pattern continues in step: with size 50, bytes 48 and 49
    // use pattern[0] and pattern[1].
    for (; i < size; ++i) bytes[i] ^= pattern[i % 24];
}

bool NormaliseArchiveName(const char* name, size_t length, ArchiveNormalName* out) {
    if (length >= ARCHIVE_NAME_BYTES) return false;
    // The extra word guarantees at least one zero byte: length 3 gives 1 unit, length 4 gives 2.
    // The longest accepted length, 259, gives 65 units or 260 bytes.
    out->units = static_cast<uint16_t>(length / 4 + 1);
    memset(out->bytes, 0, static_cast<size_t>(out->units) * 4);
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A trail byte may fall in the a-z range, as in 0x83 0x61, and must stay as it is. A lead
        // byte at the very end is handled as a single byte.
        if (IsShiftJisLeadByte(c) && i + 1 < length) {
            unsigned char trail = static_cast<unsigned char>(name[i + 1]);
            out->bytes[i] = c;
            out->bytes[i + 1] = trail;
            sum = static_cast<uint16_t>(sum + c + trail);
            ++i;
            continue;
        }
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        out->bytes[i] = c;
        sum = static_cast<uint16_t>(sum + c);
    }
    out->checksum = sum;
    return true;
}

void UpperCaseArchiveText(char* text) {
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p; ++p) {
        // The p[1] test keeps a lead byte at the end of the text from carrying the loop over the
        // terminator.
        if (IsShiftJisLeadByte(*p) && p[1]) {
            ++p;
            continue;
        }
        if (*p >= 'a' && *p <= 'z') *p = static_cast<unsigned char>(*p - 'a' + 'A');
    }
}

}  // namespace zb
