// The encoding of the strings the library takes and gives (Shift-JIS by
// default, or UTF-8), and the conversions between it and the library's own
// Shift-JIS. Names, titles and face names are turned into Shift-JIS where
// they come in; text to draw is decoded character by character instead, so
// UTF-8 text may hold characters Shift-JIS does not have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The program's strings are UTF-8 (the encoding setting).
bool StringsAreUtf8();

// The character at the start of bytes (length > 0): its code point, or REPLACEMENT_CHARACTER for a cut
// sequence, an overlong form, a surrogate or a stray byte. *used: 1 to 4 bytes, never past length.
uint32_t DecodeUtf8(const uint8_t* bytes, size_t length, size_t* used);
// The UTF-8 bytes of a code point (1 to 4; a surrogate or one above U+10FFFF gives the replacement's 3).
int EncodeUtf8(uint32_t codePoint, char out[4]);
// Bytes of the leading Shift-JIS character (1 or 2; a cut lead byte stands alone).
size_t ShiftJisCharacterLength(const uint8_t* bytes, size_t length);

// UTF-8 to Shift-JIS into out (size bytes with the zero). False when the text is not valid UTF-8, holds a
// character Shift-JIS does not have, or does not fit.
bool Utf8ToShiftJis(const char* text, char* out, size_t size);
// Shift-JIS to UTF-8 into out, cut at a whole character when it does not fit; bytes that are not
// Shift-JIS become U+FFFD. The length written.
size_t ShiftJisToUtf8(const char* text, size_t length, char* out, size_t size);

// The library's own messages are compiled into code page 932 (GCC); clang keeps them UTF-8.
constexpr bool kMessagesAreShiftJis = sizeof("あ") == 3;
// A text of the library's (its messages with Shift-JIS names in them) as UTF-8, as ShiftJisToUtf8 does;
// where the messages are UTF-8 already, their UTF-8 sequences are kept as they are.
size_t LibraryTextToUtf8(const char* text, size_t length, char* out, size_t size);

// A string from the program as the library's Shift-JIS: the string itself unless strings are UTF-8, else
// its conversion in buffer. Null (the failure logged as "<what> を Shift-JIS に変換できません in <function>")
// when it cannot be represented.
const char* ProgramStringToInternal(const char* text, char* buffer, size_t size, const char* function);
// A Shift-JIS string of the library's as the program reads it: the string itself, or its UTF-8 in buffer.
const char* InternalStringToProgram(const char* text, char* buffer, size_t size);

}  // namespace zb
