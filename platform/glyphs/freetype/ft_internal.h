// What the FreeType back end's files share: the face lookup and the
// conversion of character codes to Unicode.
#pragma once

#include <cstdint>

#include "platform/os/os.h"

namespace zb::gdi {

struct FaceFile {
    char path[OS_MAX_PATH];
    int index;     // face index inside the file
    int firstUse;  // 1 on the first lookup of this face name in the process
};

// Finds the face file for a UTF-8 family name (empty: the default face) with the language of
// the character set; unknown names and the default give a Japanese monospaced gothic face.
// weight is the font weight (100..900), italic non-zero for slanted styles. 0 or -1.
int FindFaceFile(const char* familyUtf8, int charSet, int weight, int italic, FaceFile* out);

// Forgets every lookup and ends fontconfig's use.
void ForgetFaceFiles();

// Shift-JIS (or Hangul) bytes of a face name as UTF-8; the bytes as they are when they do not convert.
void FaceNameToUtf8(const char* name, int charSet, char* out, int outBytes);

// A character code in the character set (single byte, or lead x 256 + trail) as a Unicode
// code point; 0 when the set has no such character.
uint32_t CharacterToUnicode(uint32_t character, int charSet);

}  // namespace zb::gdi
