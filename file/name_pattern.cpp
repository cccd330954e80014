// Name patterns and path-pattern splitting (see name_pattern.h).
#include "file/name_pattern.h"

#include <cstring>

#include "file/archive_format.h"

namespace zb {

namespace {
// Matches names against patterns with "*" and "?", and cuts a path pattern into folder and name.
// Both matchers walk pattern and name one whole character at a time and put each comparison
// through the same acceptance test, so a two-byte character is never split. They differ at a star:
// one settles for the first place that fits, the other returns to its last star and tries again
// further on. None of them allocates or keeps state between calls.
size_t CharacterLength(const unsigned char* p) { return PathCharacterBytes(p); }

// Lengths are compared first, so a single byte never equals half of a pair.
bool SameCharacter(const unsigned char* a, size_t aLength, const unsigned char* b, size_t bLength) {
    return aLength == bLength && memcmp(a, b, aLength) == 0;
}

// Does the pattern character at p (not "*") accept the name character at n?
bool Accepts(const unsigned char* p, size_t pLength, const unsigned char* n, size_t nLength) {
    // "?" takes the name character whatever its length, so one "?" uses up both bytes of a pair.
    return (pLength == 1 && *p == '?') || SameCharacter(p, pLength, n, nLength);
}
}  // namespace

// With "*AB" and "AAB" the star stops at the first "A", then "B" meets the second "A" and the
// match fails.
bool MatchNamePattern(const char* pattern, const char* name) {
    auto* p = reinterpret_cast<const unsigned char*>(pattern);
    auto* n = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            size_t pLength = CharacterLength(p);
            while (*n && !Accepts(p, pLength, n, CharacterLength(n))) n += CharacterLength(n);
            if (!*n) return false;
            // p stays on the character just found; the next round compares it again and moves both
            // sides on.
            continue;
        }
        if (!*n) return false;
        size_t pLength = CharacterLength(p), nLength = CharacterLength(n);
        if (!Accepts(p, pLength, n, nLength)) return false;
        p += pLength;
        n += nLength;
    }
    return *n == 0;
}

// With "*AB" and "AAB" the first try fails at the second "A"; the star then takes one character
// and "AB" fits.
bool MatchSystemNamePattern(const char* pattern, const char* name) {
    auto* p = reinterpret_cast<const unsigned char*>(pattern);
    auto* n = reinterpret_cast<const unsigned char*>(name);
    // The last "*" seen and the name position it was tried at: on a mismatch it takes one more character.
    const unsigned char* starPattern = nullptr;
    const unsigned char* starName = nullptr;
    for (;;) {
        if (*p == '*') {
            while (*p == '*') ++p;
            // A newer star replaces the older one: the older has already matched as early as it
            // can, which leaves the most name for the rest.
            starPattern = p;
            starName = n;
            continue;
        }
        if (!*n) {
            // At the end of the name only stars and one closing ".*" are left to match nothing.
            while (*p == '*') ++p;
            if (!*p) return true;
            if (p[0] == '.' && p[1] == '*') {
                p += 2;
                while (*p == '*') ++p;
                if (!*p) return true;
            }
        } else if (*p) {
            size_t pLength = CharacterLength(p), nLength = CharacterLength(n);
            if (Accepts(p, pLength, n, nLength)) {
                p += pLength;
                n += nLength;
                continue;
            }
        }
        if (!starPattern || !*starName) return false;
        starName += CharacterLength(starName);
        p = starPattern;
        n = starName;
    }
}

bool SplitPathPattern(const char* pathPattern, bool colonSeparates, char* folder, size_t folderSize, char* namePattern,
                      size_t namePatternSize, bool* hasFolder) {
    auto* text = reinterpret_cast<const unsigned char*>(pathPattern);
    const unsigned char* lastSeparator = nullptr;
    // Stepping by characters matters because a Shift-JIS trail byte can have the value of "\".
    for (const unsigned char* p = text; *p; p += CharacterLength(p)) {
        if (*p == '\\' || *p == '/' || (colonSeparates && *p == ':')) lastSeparator = p;
    }
    *hasFolder = lastSeparator != nullptr;
    // "\*.TXT" and "*.TXT" both give an empty folder; only hasFolder tells them apart.
    size_t folderLength = lastSeparator ? static_cast<size_t>(lastSeparator - text) : 0;
    const char* rest = lastSeparator ? reinterpret_cast<const char*>(lastSeparator + 1) : pathPattern;
    // Both parts are measured with their terminators before either buffer is written.
    if (folderLength + 1 > folderSize || strlen(rest) + 1 > namePatternSize) return false;
    memcpy(folder, pathPattern, folderLength);
    folder[folderLength] = 0;
    strcpy(namePattern, rest);
    return true;
}

}  // namespace zb
