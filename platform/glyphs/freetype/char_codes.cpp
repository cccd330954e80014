// Character codes of the font's character set to Unicode, through glibc's iconv
// (CP932 for Shift-JIS and the default set, CP949 for Hangul). One converter per
// set is opened on first use and kept for the run.
#include <iconv.h>

#include <cstdio>
#include <cstring>

#include "platform/glyphs/freetype/ft_internal.h"
#include "platform/glyphs/glyphs.h"

namespace zb::gdi {

namespace {
const char* CodePageOf(int charSet) { return charSet == HANGEUL_CHARSET ? "CP949" : "CP932"; }

// Converts `length` bytes; returns the bytes written to out, or -1.
long Convert(const char* to, int charSet, const char* bytes, size_t length, char* out, size_t outBytes) {
    static iconv_t converters[2][2] = {{reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)},
                                       {reinterpret_cast<iconv_t>(-1), reinterpret_cast<iconv_t>(-1)}};
    int target = strcmp(to, "UTF-8") == 0 ? 0 : 1;
    int set = charSet == HANGEUL_CHARSET ? 1 : 0;
    iconv_t& converter = converters[target][set];
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        converter = iconv_open(to, CodePageOf(charSet));
        if (converter == reinterpret_cast<iconv_t>(-1)) return -1;
    }
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* outPos = out;
    size_t outLeft = outBytes;
    if (iconv(converter, &in, &inLeft, &outPos, &outLeft) == static_cast<size_t>(-1)) return -1;
    return static_cast<long>(outBytes - outLeft);
}
}  // namespace

void FaceNameToUtf8(const char* name, int charSet, char* out, int outBytes) {
    if (outBytes <= 0) return;
    out[0] = 0;
    if (!name) return;
    size_t length = strnlen(name, 255);
    long written = Convert("UTF-8", charSet, name, length, out, static_cast<size_t>(outBytes - 1));
    if (written < 0) {
        snprintf(out, static_cast<size_t>(outBytes), "%.*s", static_cast<int>(length), name);
        return;
    }
    out[written] = 0;
}

uint32_t CharacterToUnicode(uint32_t character, int charSet) {
    if (character < 0x80) return character;
    char bytes[2];
    size_t length = 0;
    if (character > 0xFF) bytes[length++] = static_cast<char>(character >> 8);
    bytes[length++] = static_cast<char>(character & 0xFF);
    uint8_t utf32[8];
    if (Convert("UTF-32LE", charSet, bytes, length, reinterpret_cast<char*>(utf32), sizeof(utf32)) != 4) return 0;
    return static_cast<uint32_t>(utf32[0]) | static_cast<uint32_t>(utf32[1]) << 8 |
           static_cast<uint32_t>(utf32[2]) << 16 | static_cast<uint32_t>(utf32[3]) << 24;
}

}  // namespace zb::gdi
