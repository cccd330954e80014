// String encodings: the setting, a strict UTF-8 decoder, and Shift-JIS
// conversions of code page 932 (the system's converter, through the platform layer).
#include "core/text_encoding.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/log.h"
#include "core/system_state.h"
#include "platform/os/os.h"
#include "zblib.h"

using namespace zb;

// Refused with -1 once the library is initialised, so strings already taken in one encoding are
// not later read in another.
int SetStringEncoding(int encoding) {
    if (g_system.initialised || (encoding != ZB_ENCODING_SHIFT_JIS && encoding != ZB_ENCODING_UTF8)) return -1;
    g_system.settings.stringEncoding = encoding;
    // The native-name setting is kept in step with the string encoding; changing one alone would
    // split the two.
    zb::SetNativeNamesUtf8(encoding == ZB_ENCODING_UTF8);
    return 0;
}

int GetStringEncoding() { return g_system.settings.stringEncoding; }

namespace zb {
namespace {
bool IsContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }
size_t ConvertToUtf8(const char* text, size_t length, char* out, size_t size, bool keepUtf8);
}  // namespace

bool StringsAreUtf8() { return g_system.settings.stringEncoding == ZB_ENCODING_UTF8; }

// Reads bytes[0] without a check, so length must be at least 1. *used is at least 1 on every path,
// which lets callers step by it without looping forever.
uint32_t DecodeUtf8(const uint8_t* bytes, size_t length, size_t* used) {
    *used = 1;
    uint8_t lead = bytes[0];
    if (lead < 0x80) return lead;
    size_t extra = 0;
    uint32_t codePoint = 0, smallest = 0;
    // C0 and C1 are left out because they could start nothing but overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1, codePoint = lead & 0x1Fu, smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2, codePoint = lead & 0x0Fu, smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3, codePoint = lead & 0x07u, smallest = 0x10000;
    } else {
        return REPLACEMENT_CHARACTER;  // a continuation byte, C0, C1 or F5..FF
    }
    // A cut sequence is one replacement for the bytes that were there.
    size_t i = 1;
    // For E3 81 82 the lead gives 3, then 3 << 6 | 1 = 0xC1, then 0xC1 << 6 | 2 = 0x3042, and i
    // ends at 3.
    for (; i <= extra && i < length && IsContinuation(bytes[i]); ++i) codePoint = codePoint << 6 | (bytes[i] & 0x3Fu);
    *used = i;
    if (i <= extra) return REPLACEMENT_CHARACTER;
    // The bit pattern alone admits bad values: E0 80 80 gives 0, below 0x800, and ED A0 80 gives
    // the surrogate D800. *used still covers the whole sequence.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return REPLACEMENT_CHARACTER;
    return codePoint;
}

// Writes no terminating zero; the caller goes by the returned length. 0x3042 becomes E3 81 82.
int EncodeUtf8(uint32_t codePoint, char out[4]) {
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = REPLACEMENT_CHARACTER;
    if (codePoint < 0x80) {
        out[0] = static_cast<char>(codePoint);
        return 1;
    }
    if (codePoint < 0x800) {
        out[0] = static_cast<char>(0xC0 | codePoint >> 6);
        out[1] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 2;
    }
    if (codePoint < 0x10000) {
        out[0] = static_cast<char>(0xE0 | codePoint >> 12);
        out[1] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | codePoint >> 18);
    out[1] = static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
    return 4;
}

// A lead byte followed by zero counts as one byte, so a caller never steps over the terminator.
// The trail byte's range is not checked here.
size_t ShiftJisCharacterLength(const uint8_t* bytes, size_t length) {
    bool lead = (bytes[0] >= 0x81 && bytes[0] <= 0x9F) || (bytes[0] >= 0xE0 && bytes[0] <= 0xFC);
    return lead && length > 1 && bytes[1] != 0 ? 2 : 1;
}

bool Utf8ToShiftJis(const char* text, char* out, size_t size) {
    // A size of 0 must stop here, or size - 1 below would wrap to a huge value.
    if (!text || size == 0) return false;
    size_t length = strlen(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    // Invalid UTF-8 is refused here (a U+FFFD written as such is valid, and refused by iconv as not Shift-JIS).
    for (size_t i = 0, used = 0; i < length; i += used)
        if (DecodeUtf8(bytes + i, length - i, &used) == REPLACEMENT_CHARACTER &&
            !(used == 3 && memcmp(bytes + i, "\xEF\xBF\xBD", 3) == 0))
            return false;
    // One byte is held back for the terminator, and a negative result is the converter's failure.
    long written = OsConvertShiftJis(OS_UTF8_TO_SHIFT_JIS, text, length, out, size - 1);
    if (written < 0) return false;
    out[written] = 0;
    return true;
}

size_t ShiftJisToUtf8(const char* text, size_t length, char* out, size_t size) {
    return ConvertToUtf8(text, length, out, size, false);
}

size_t LibraryTextToUtf8(const char* text, size_t length, char* out, size_t size) {
    // UTF-8 sequences are tried first just where the compiler left the messages in UTF-8.
    return ConvertToUtf8(text, length, out, size, !kMessagesAreShiftJis);
}

namespace {
// Works one character at a time, so a bad character costs one replacement and not the whole text.
// Stops at length or at the first zero byte, whichever comes first.
size_t ConvertToUtf8(const char* text, size_t length, char* out, size_t size, bool keepUtf8) {
    if (size == 0) return 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    size_t written = 0;
    for (size_t i = 0; i < length && bytes[i];) {
        char piece[8];
        long pieceLength = 0;
        size_t characterLength = 1;
        size_t utf8Length = 0;
        if (bytes[i] < 0x80) {
            piece[0] = static_cast<char>(bytes[i]);
            pieceLength = 1;
        } else if (keepUtf8 && DecodeUtf8(bytes + i, length - i, &utf8Length) != REPLACEMENT_CHARACTER) {
            // Reached for a valid sequence that does not decode to U+FFFD; all other non-ASCII
            // bytes are read as Shift-JIS below.
            characterLength = utf8Length;
            memcpy(piece, text + i, utf8Length);
            pieceLength = static_cast<long>(utf8Length);
        } else {
            characterLength = ShiftJisCharacterLength(bytes + i, length - i);
            pieceLength = OsConvertShiftJis(OS_SHIFT_JIS_TO_UTF8, text + i, characterLength, piece, sizeof(piece));
            if (pieceLength <= 0) pieceLength = EncodeUtf8(REPLACEMENT_CHARACTER, piece);
        }
        // The 1 is the terminator's. With size 4 a 3-byte character fits (0 + 3 + 1), and a second
        // one (3 + 3 + 1 = 7) ends the loop before any of it is written.
        if (written + static_cast<size_t>(pieceLength) + 1 > size) break;
        memcpy(out + written, piece, static_cast<size_t>(pieceLength));
        written += static_cast<size_t>(pieceLength);
        i += characterLength;
    }
    out[written] = 0;
    return written;
}
}  // namespace

// The result may be text itself, with buffer untouched, so use the returned pointer and keep both
// alive as long as it is in use. A null text also gives null, without a log entry.
const char* ProgramStringToInternal(const char* text, char* buffer, size_t size, const char* function) {
    if (!text || !StringsAreUtf8()) return text;
    if (Utf8ToShiftJis(text, buffer, size)) return buffer;
    WriteLogFormat("文字列を Shift-JIS に変換できません in %s", function);
    return nullptr;
}

// As above, the result is either text or buffer. A conversion too long for buffer is cut without
// notice.
const char* InternalStringToProgram(const char* text, char* buffer, size_t size) {
    if (!text || !StringsAreUtf8()) return text;
    LibraryTextToUtf8(text, strlen(text), buffer, size);
    return buffer;
}

}  // namespace zb
