// Face lookup through fontconfig: a family name and the language of the
// character set give a font file. The Windows font engine never refuses a face
// name, it substitutes; so here a name that fontconfig does not know (its best
// match carries another family) and the default face both give the Japanese
// monospaced gothic face that fontconfig picks for "monospace" in Japanese.
// Results are kept, so each name costs one lookup per process.
#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstring>

#include "platform/glyphs/freetype/ft_internal.h"
#include "platform/glyphs/glyphs.h"

// fontconfig keeps a few blocks of the configuration it parses unreachable for good (a fixed 288 bytes
// with this Debian's 2.14): not the library's leak. Sanitizer builds tell LeakSanitizer so.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZB_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZB_LEAK_CHECKED 1
#endif
#if defined(ZB_LEAK_CHECKED)
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace zb::gdi {

namespace {
constexpr int CACHE_ENTRIES = 64;
constexpr int NAME_BYTES = 256;
constexpr const char* FALLBACK_FAMILY = "monospace";

struct CachedFace {
    char family[NAME_BYTES];
    int charSet;
    int bold;
    int italic;
    FaceFile file;
};

CachedFace g_cache[CACHE_ENTRIES];
int g_cacheCount = 0;
int g_cacheNext = 0;  // when full, entries are replaced in turn
char g_reported[CACHE_ENTRIES][NAME_BYTES];
int g_reportedCount = 0;

const char* LanguageOf(int charSet) { return charSet == HANGEUL_CHARSET ? "ko" : "ja"; }

// Generic families fontconfig resolves through its own aliases.
bool IsGenericFamily(const char* family) {
    static const char* const generic[] = {"monospace", "sans-serif", "serif", "sans", "mono", "system-ui"};
    for (const char* name : generic)
        if (FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(family), reinterpret_cast<const FcChar8*>(name)) == 0)
            return true;
    return false;
}

// Family names compare as fontconfig compares them: ASCII case and blanks do not count.
bool SameFamily(const char* a, const char* b) {
    for (;;) {
        while (*a == ' ') ++a;
        while (*b == ' ') ++b;
        char ca = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char cb = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (ca != cb) return false;
        if (!ca) return true;
        ++a;
        ++b;
    }
}

bool MatchCarriesFamily(FcPattern* match, const char* family) {
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (SameFamily(reinterpret_cast<const char*>(name), family)) return true;
    return false;
}

// The best match for the family; 0 with the file when it exists (and, when mustCarryFamily, really is that family).
int MatchFamily(const char* family, const char* language, int weight, int italic, bool monospaced, bool mustCarryFamily,
                FaceFile* out) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return -1;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (monospaced) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return -1;
    int found = -1;
    FcChar8* file = nullptr;
    if ((!mustCarryFamily || MatchCarriesFamily(match, family)) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        snprintf(out->path, sizeof(out->path), "%s", reinterpret_cast<const char*>(file));
        if (FcPatternGetInteger(match, FC_INDEX, 0, &out->index) != FcResultMatch) out->index = 0;
        found = 0;
    }
    FcPatternDestroy(match);
    return found;
}

bool FirstReportOf(const char* family) {
    for (int i = 0; i < g_reportedCount; ++i)
        if (strcmp(g_reported[i], family) == 0) return false;
    if (g_reportedCount < CACHE_ENTRIES) snprintf(g_reported[g_reportedCount++], NAME_BYTES, "%s", family);
    return true;
}
}  // namespace

int FindFaceFile(const char* familyUtf8, int charSet, int weight, int italic, FaceFile* out) {
    const char* family = familyUtf8 ? familyUtf8 : "";
    int bold = weight > 550 ? 1 : 0;
    for (int i = 0; i < g_cacheCount; ++i) {
        const CachedFace& entry = g_cache[i];
        if (entry.charSet == charSet && entry.bold == bold && entry.italic == (italic != 0) &&
            strcmp(entry.family, family) == 0) {
            *out = entry.file;
            out->firstUse = 0;
            return 0;
        }
    }
    if (!FcInit()) return -1;
    FaceFile file{};
    bool named = family[0] != 0;
    int found = -1;
    if (named) found = MatchFamily(family, LanguageOf(charSet), weight, italic, false, !IsGenericFamily(family), &file);
    if (found != 0) found = MatchFamily(FALLBACK_FAMILY, "ja", weight, italic, true, false, &file);
    if (found != 0) return -1;
    file.firstUse = FirstReportOf(family) ? 1 : 0;

    CachedFace& slot = g_cache[g_cacheCount < CACHE_ENTRIES ? g_cacheCount++ : g_cacheNext++ % CACHE_ENTRIES];
    snprintf(slot.family, sizeof(slot.family), "%s", family);
    slot.charSet = charSet;
    slot.bold = bold;
    slot.italic = italic != 0;
    slot.file = file;
    *out = file;
    return 0;
}

void ForgetFaceFiles() {
    g_cacheCount = 0;
    g_cacheNext = 0;
    g_reportedCount = 0;
    FcFini();
}

}  // namespace zb::gdi
