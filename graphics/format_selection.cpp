// The format tables. Each rule lists its candidates in the order they are
// tried and the name each is logged under; the names are fixed texts that
// people compare across machines' logs, so they stay exactly as they are
// (including the ones that name X1R5G5B5 "R5G5B5").
#include "graphics/format_selection.h"

#include "core/log.h"
#include "graphics/graphics_state.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// The name also marks whether a slot is in use: rules with fewer than MAX_CANDIDATES entries leave
// the rest zeroed, and a null name ends the list.
struct FormatChoice {
    D3DFORMAT format;
    const char* name;
};

// Decides what ApplyRule does once the device has turned down every candidate.
// SelectSurfaceFormats gives up on Refuse, while the other two let the selection go on.
enum class WhenNone {
    Refuse,     // log the none-message; the device cannot be used
    CopyEntry,  // take another entry's choice and log it under copyName (or that entry's name)
    Empty,      // log the none-message and leave the entry 0
};

constexpr int MAX_CANDIDATES = 3;

// A rule that copies must come after the rule of its copyEntry, because ApplyRule reads the copied
// format and name from what has been chosen so far. GRAPH_RULES keeps that order: the plain and
// alpha entries stand before the DXT ones.
struct FormatRule {
    int entry;
    uint32_t usage;
    FormatChoice candidates[MAX_CANDIDATES];
    const char* message;  // one %s: the logged name
    WhenNone whenNone;
    const char* noneMessage;
    int copyEntry;
    const char* copyName;  // null: the name the copied entry was logged under
};

// Shared by the rules that log these formats with the D_ prefix. Draw-target rules that log
// another text for the same format spell the pair out in place.
constexpr FormatChoice R5G6B5_D{D3DFMT_R5G6B5, "D_D3DFMT_R5G6B5"};
constexpr FormatChoice X1R5G5B5_D{D3DFMT_X1R5G5B5, "D_D3DFMT_X1R5G5B5"};
constexpr FormatChoice X8R8G8B8_D{D3DFMT_X8R8G8B8, "D_D3DFMT_X8R8G8B8"};
constexpr FormatChoice A4R4G4B4_D{D3DFMT_A4R4G4B4, "D_D3DFMT_A4R4G4B4"};
constexpr FormatChoice A8R8G8B8_D{D3DFMT_A8R8G8B8, "D_D3DFMT_A8R8G8B8"};
constexpr FormatChoice A1R5G5B5_D{D3DFMT_A1R5G5B5, "D_D3DFMT_A1R5G5B5"};
// The DXT messages stop at their %s, so the name has to finish the sentence. The candidates' names
// bring their own ending, and this text takes its place when the format is missing.
constexpr const char* DXT_UNUSABLE = "使えません";

// Graph formats, checked as textures without usage.
constexpr FormatRule GRAPH_RULES[] = {
    {GRAPH_FORMAT_PLAIN_16,
     0,
     {R5G6B5_D, X1R5G5B5_D},
     "16bit カラーフォーマットは %s です",
     WhenNone::Refuse,
     "使用できる 16bit カラーフォーマットが見つかりませんでした\n",
     0,
     nullptr},
    {GRAPH_FORMAT_PLAIN_32,
     0,
     {X8R8G8B8_D},
     "32bit カラーフォーマットは %s です",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_PLAIN_16,
     nullptr},
    {GRAPH_FORMAT_ALPHA_16,
     0,
     {A4R4G4B4_D, A8R8G8B8_D},
     "アルファ付き 16bit カラーフォーマットは %s です",
     WhenNone::Refuse,
     "使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n",
     0,
     nullptr},
    {GRAPH_FORMAT_ALPHA_32,
     0,
     {A8R8G8B8_D, A4R4G4B4_D},
     "アルファ付き 32bit カラーフォーマットは %s です",
     WhenNone::Refuse,
     "使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n",
     0,
     nullptr},
    {GRAPH_FORMAT_ALPHA_TEST_16,
     0,
     {A1R5G5B5_D, A8R8G8B8_D, A4R4G4B4_D},
     "アルファテスト用 16bit カラーフォーマットは %s です",
     WhenNone::Refuse,
     "使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n",
     0,
     nullptr},
    {GRAPH_FORMAT_ALPHA_TEST_32,
     0,
     {A8R8G8B8_D, A1R5G5B5_D, A4R4G4B4_D},
     "アルファテスト用 32bit カラーフォーマットは %s です",
     WhenNone::Refuse,
     "使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n",
     0,
     nullptr},
    // Without DXT textures a DXT image goes into an ordinary texture of the fallback entry.
    {GRAPH_FORMAT_DXT1,
     0,
     {{D3DFMT_DXT1, " D_D3DFMT_DXT1 です"}},
     "ＤＸＴ１テクスチャフォーマットは%s",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_ALPHA_TEST_16,
     DXT_UNUSABLE},
    {GRAPH_FORMAT_DXT1 + 1,
     0,
     {{D3DFMT_DXT2, " D_D3DFMT_DXT2 です"}},
     "ＤＸＴ２テクスチャフォーマットは%s",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_ALPHA_32,
     DXT_UNUSABLE},
    {GRAPH_FORMAT_DXT1 + 2,
     0,
     {{D3DFMT_DXT3, " D_D3DFMT_DXT3 です"}},
     "ＤＸＴ３テクスチャフォーマットは%s",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_ALPHA_32,
     DXT_UNUSABLE},
    {GRAPH_FORMAT_DXT1 + 3,
     0,
     {{D3DFMT_DXT4, " D_D3DFMT_DXT4 です"}},
     "ＤＸＴ４テクスチャフォーマットは%s",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_ALPHA_32,
     DXT_UNUSABLE},
    {GRAPH_FORMAT_DXT5,
     0,
     {{D3DFMT_DXT5, " D_D3DFMT_DXT5 です"}},
     "ＤＸＴ５テクスチャフォーマットは%s",
     WhenNone::CopyEntry,
     nullptr,
     GRAPH_FORMAT_ALPHA_32,
     DXT_UNUSABLE},
};

// Draw-target formats, checked as render-target textures; a missing one is not an error.
constexpr FormatRule DRAW_TARGET_16_ON_R5G6B5 = {
    GRAPH_FORMAT_DRAW_TARGET_16,
    D3DUSAGE_RENDERTARGET,
    {{D3DFMT_R5G6B5, "D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}, X8R8G8B8_D},
    "描画用 16bit カラーフォーマットは %s です",
    WhenNone::Empty,
    "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
    0,
    nullptr};
// Writes the same entry as DRAW_TARGET_16_ON_R5G6B5, so only one of the two is applied. Here
// X1R5G5B5 is tried before R5G6B5.
constexpr FormatRule DRAW_TARGET_16_ON_OTHER = {GRAPH_FORMAT_DRAW_TARGET_16,
                                                D3DUSAGE_RENDERTARGET,
                                                {{D3DFMT_X1R5G5B5, "D_D3DFMT_R5G5B5"}, R5G6B5_D, X8R8G8B8_D},
                                                "描画用 16bit カラーフォーマットは %s です",
                                                WhenNone::Empty,
                                                "使用できる描画用 16bit カラーフォーマットがありませんでした\n",
                                                0,
                                                nullptr};
// These do not depend on the display format. The first falls back to 16-bit formats: with X8R8G8B8
// refused and R5G6B5 accepted, the 32-bit entry holds R5G6B5.
constexpr FormatRule DRAW_TARGET_RULES[] = {
    {GRAPH_FORMAT_DRAW_TARGET_32,
     D3DUSAGE_RENDERTARGET,
     {X8R8G8B8_D, {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}},
     "描画用 32bit カラーフォーマットは %s です",
     WhenNone::Empty,
     "使用できる描画用 32bit カラーフォーマットがありませんでした\n",
     0,
     nullptr},
    {GRAPH_FORMAT_DRAW_TARGET_ALPHA_32,
     D3DUSAGE_RENDERTARGET,
     {A8R8G8B8_D, {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}},
     "描画用アルファ付き 32bit カラーフォーマットは %s です",
     WhenNone::Empty,
     "使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n",
     0,
     nullptr},
};

// The 16-bit depth format comes first, so the deeper ones are chosen only on a device that does
// not match D16 with the display format.
constexpr FormatChoice Z_BUFFER_CANDIDATES[] = {
    {D3DFMT_D16, "D3DFMT_D16"},
    {D3DFMT_D24X8, "D3DFMT_D24X8"},
    {D3DFMT_D32, "D3DFMT_D32"},
};

// The name each graph-format entry was logged under, for the rules that copy an entry.
struct ChosenNames {
    // Borrowed pointers to the fixed texts of the rules; null for an entry whose rule has not run
    // or found nothing.
    const char* names[GRAPH_FORMAT_COUNT];
};

// The answer holds for textures used while the display runs in formats.display, so that field must
// be set before any rule is applied.
bool TextureFormatUsable(uint32_t usage, D3DFORMAT format) {
    return g_graphics.direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, g_graphics.formats.display, usage,
                                                  D3DRTYPE_TEXTURE, format) == D3D_OK;
}

// Takes the first candidate the device accepts and stores both its format and its name. With
// R5G6B5 refused and X1R5G5B5 accepted, the plain 16-bit entry becomes X1R5G5B5. Without a match
// the entry is still written, so it cannot keep a value from an earlier device.
int ApplyRule(const FormatRule& rule, ChosenNames* chosen) {
    D3DFORMAT* entry = &g_graphics.formats.graph[rule.entry];
    for (const FormatChoice& candidate : rule.candidates) {
        // Tested before the format, so a zeroed slot is never put to the device. A rule with three
        // candidates has no such slot and ends with the array.
        if (!candidate.name) break;
        if (!TextureFormatUsable(rule.usage, candidate.format)) continue;
        *entry = candidate.format;
        chosen->names[rule.entry] = candidate.name;
        WriteLogFormat(rule.message, candidate.name);
        return 0;
    }
    switch (rule.whenNone) {
        case WhenNone::Refuse: *entry = D3DFMT_UNKNOWN; return WriteLog(rule.noneMessage);
        case WhenNone::CopyEntry: {
            *entry = g_graphics.formats.graph[rule.copyEntry];
            // With a null copyName the log shows the format really in use: if only R5G6B5 works,
            // the 32-bit message also says D_D3DFMT_R5G6B5.
            const char* name = rule.copyName ? rule.copyName : chosen->names[rule.copyEntry];
            chosen->names[rule.entry] = name;
            WriteLogFormat(rule.message, name);
            return 0;
        }
        // Returns 0, so the device stays in use. CreateTileTextures refuses a set later if its
        // entry is still D3DFMT_UNKNOWN.
        case WhenNone::Empty:
            *entry = D3DFMT_UNKNOWN;
            chosen->names[rule.entry] = nullptr;
            WriteLog(rule.noneMessage);
            return 0;
    }
    // Reached only if whenNone holds none of the enumerators.
    return -1;
}

// The display format is passed both as adapter format and as render-target format, so the depth
// format is matched to a target that has the display's format.
int SelectZBufferFormat() {
    FormatTable& formats = g_graphics.formats;
    for (const FormatChoice& candidate : Z_BUFFER_CANDIDATES) {
        if (g_graphics.direct3D->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, formats.display,
                                                        formats.display, candidate.format) != D3D_OK)
            continue;
        formats.zBuffer = candidate.format;
        WriteLogFormat("Ｚバッファのフォーマットは %s です", candidate.name);
        return 0;
    }
    formats.zBuffer = D3DFMT_UNKNOWN;
    return WriteLog("使用できる Zバッファフォーマットが見つかりませんでした\n");
}
}  // namespace

const char* DisplayFormatName(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
        case D3DFMT_R5G6B5: return "D3DFMT_R5G6B5";
        case D3DFMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
        default: return nullptr;
    }
}

// A missing Z-buffer or graph format ends the selection at once, and the entries after it are not
// filled.
int SelectSurfaceFormats() {
    if (SelectZBufferFormat() != 0) return -1;
    ChosenNames chosen{};
    for (const FormatRule& rule : GRAPH_RULES)
        if (ApplyRule(rule, &chosen) != 0) return -1;
    // The result can be ignored, here and in the loop below, because draw-target rules use
    // WhenNone::Empty and so report 0.
    ApplyRule(g_graphics.formats.display == D3DFMT_R5G6B5 ? DRAW_TARGET_16_ON_R5G6B5 : DRAW_TARGET_16_ON_OTHER,
              &chosen);
    for (const FormatRule& rule : DRAW_TARGET_RULES) ApplyRule(rule, &chosen);

    FormatTable& formats = g_graphics.formats;
    // The two screen entries are copies, so they must be set after the rules have run. Any depth
    // but 32 takes the 16-bit entries, and screenDrawTarget is D3DFMT_UNKNOWN when its draw-target
    // rule found nothing.
    bool depth32 = g_graphics.colorDepth == 32;
    formats.screenDrawTarget = formats.graph[depth32 ? GRAPH_FORMAT_DRAW_TARGET_32 : GRAPH_FORMAT_DRAW_TARGET_16];
    formats.screenAlphaTest = formats.graph[depth32 ? GRAPH_FORMAT_ALPHA_TEST_32 : GRAPH_FORMAT_ALPHA_TEST_16];
    return 0;
}

}  // namespace zb
