// The "*" and "?" name patterns of directory listings (inside archives by the
// archive's rules, on plain folders by the operating system's), and the split
// of a path pattern into folder and name.
//
// Patterns and names are compared after upper-casing (ASCII a-z only);
// Shift-JIS pairs are whole characters throughout.
#pragma once

#include <cstddef>

namespace zb {

// "?" matches any one character; "*" (a run of them counts as one) matches the
// rest when it ends the pattern, else skips the name to the first character
// that the pattern's next character matches and goes on from there, never
// trying a later one; any other character must be equal; the match holds only
// when pattern and name end together. Both arguments are already upper-cased.
bool MatchNamePattern(const char* pattern, const char* name);

// The operating system's own listing rules, for plain folders: "*" matches any
// run of characters (the empty one too, trying every length), "?" any one
// character, and a pattern that ends in ".*" also matches a name that ends
// where that "." stands, so "*.*" lists every name, "README" and "sub" too.
// Both arguments are already upper-cased.
bool MatchSystemNamePattern(const char* pattern, const char* name);

// Splits at the last separator ("\" and "/", and ":" when colonSeparates).
// folder gets the part before it ("" when there is none), namePattern the part
// after it; hasFolder tells whether a separator was found. False when a part
// does not fit.
bool SplitPathPattern(const char* pathPattern, bool colonSeparates, char* folder, size_t folderSize, char* namePattern,
                      size_t namePatternSize, bool* hasFolder);

}  // namespace zb
