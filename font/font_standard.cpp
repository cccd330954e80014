// The font subsystem's start and end, the default font and its settings,
// re-creation after a device reset, and the on-screen console's font hook.
#include <cstdio>
#include <cstring>

#include "core/hooks.h"
#include "core/log.h"
#include "core/system_state.h"
#include "font/font_subsystem.h"
#include "font/font_system.h"
#include "graphics/graphics_parts.h"
#include "graphics/graphics_state.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;
using namespace gdi;

namespace {
StandardFontSettings DefaultSettings() {
    StandardFontSettings settings{};
    settings.size = 16;
    settings.thickness = 6;
    settings.fontType = 0;
    settings.charsetIndex = 1;
    settings.edgeSize = 1;
    settings.italic = 0;
    settings.spacing = 0;
    return settings;
}

// What a font was made with, as the default-font settings hold it.
StandardFontSettings SettingsOfFont(const FontRecord* font) {
    StandardFontSettings settings{};
    snprintf(settings.faceName, sizeof(settings.faceName), "%s", font->faceName);
    settings.size = font->size;
    settings.thickness = font->thickness;
    settings.fontType = font->fontType;
    settings.charsetIndex = font->charsetIndex;
    settings.edgeSize = font->edgeSize;
    settings.italic = font->italic;
    settings.spacing = font->spacing;
    return settings;
}

// A font from the settings (the edge size counts only with an edge), in the given slot or any; its spacing set.
int CreateFontFromSettings(const StandardFontSettings& settings, int slot, int checkNumber) {
    int edge = (settings.fontType & FONT_TYPE_EDGE) ? settings.edgeSize : -1;
    int handle =
        CreateFontToHandle(settings.faceName[0] ? settings.faceName : nullptr, settings.size, settings.thickness,
                           settings.fontType, settings.charsetIndex, edge, settings.italic, slot, checkNumber);
    if (handle != -1) SetFontHandleSpacing(settings.spacing, handle);
    return handle;
}

int CreateStandardFont(const StandardFontSettings& settings) {
    g_fonts.standardFont = CreateFontFromSettings(settings, -1, -1);
    return g_fonts.standardFont;
}

void DeleteAllFonts() {
    for (int slot = 0; slot < FONT_TABLE_SLOTS; ++slot)
        if (g_fonts.handles.records[slot]) DeleteFontHandle(g_fonts.handles.HandleOfSlot(slot));
    g_fonts.standardFont = -1;
}

bool StandardFontMatchesSettings() {
    const FontRecord* font = LookUpFont(g_fonts.standardFont);
    const StandardFontSettings& settings = g_fonts.standard;
    return font && strcmp(font->faceName, settings.faceName) == 0 && font->fontType == settings.fontType &&
           font->size == settings.size && font->thickness == settings.thickness &&
           font->charsetIndex == settings.charsetIndex && font->edgeSize == settings.edgeSize &&
           font->italic == settings.italic;
}

// The console's font: the default face, thickness 4, edged.
int CreateConsoleFont(int size, int* lostFlag) {
    int handle = CreateFontToHandle(nullptr, size, 4, 1, -1, -1, 0, -1, -1);
    if (handle != -1) SetFontHandleLostNotifier(handle, lostFlag);
    return handle;
}

void DeleteConsoleFont(int handle) { DeleteFontHandle(handle); }

// The on-screen log's lines, white with a black edge, one per font size down the screen.
void DrawOnScreenLog() {
    OnScreenLog& console = g_system.onScreenLog;
    if (StartOnScreenLog() != 0) return;
    if (console.fontLost || !IsFontHandleValid(console.font)) {
        console.font = CreateConsoleFont(console.fontSize, &console.fontLost);
        console.fontLost = 0;
    }
    int lines = console.fontSize > 0 ? ScreenHeightOrDefault() / console.fontSize : 0;
    if (lines > ON_SCREEN_LOG_LINES) lines = ON_SCREEN_LOG_LINES;
    uint32_t white = MakeDisplayColor(255, 255, 255), black = MakeDisplayColor(0, 0, 0);
    for (int i = 0; i < lines; ++i) {
        // A line may fill its whole buffer: it is drawn from a terminated copy.
        char line[ON_SCREEN_LOG_LINE_BYTES + 1];
        size_t length = strnlen(console.lines[i], ON_SCREEN_LOG_LINE_BYTES);
        if (length == 0) continue;
        memcpy(line, console.lines[i], length);
        line[length] = 0;
        DrawTextWithFont(0, 16 * i, line, white, console.font, black, 0);
    }
}

const FontHooks kFontHooks = {StartFonts,      EndFonts,          RecreateAllFonts,
                              DrawOnScreenLog, CreateConsoleFont, DeleteConsoleFont};
}  // namespace

void InstallFontSubsystem() { g_hooks.fonts = &kFontHooks; }

void RemoveFontSubsystem() { g_hooks.fonts = nullptr; }

void StartFonts() {
    DeleteAllFonts();
    g_fonts.handles.nextCheckNumber = 0;
    g_fonts.standard = g_fonts.hasCarried ? g_fonts.carried : DefaultSettings();
    g_fonts.hasCarried = 0;
    InitializeFonts();
}

int InitializeFonts() {
    // The default font keeps what it was made with; the first one is made from the settings.
    const FontRecord* standard = LookUpFont(g_fonts.standardFont);
    StandardFontSettings settings = standard ? SettingsOfFont(standard) : g_fonts.standard;
    DeleteAllFonts();
    return CreateStandardFont(settings) == -1 ? -1 : 0;
}

// No font survives the end of the graphics. While the library goes on running (a screen-mode change),
// the default font's settings are kept for the next start.
void EndFonts() {
    const FontRecord* standard = LookUpFont(g_fonts.standardFont);
    g_fonts.hasCarried = g_system.initialised && !g_system.ending ? 1 : 0;
    g_fonts.carried = standard ? SettingsOfFont(standard) : g_fonts.standard;
    DeleteAllFonts();
}

void RecreateAllFonts() {
    for (int slot = 0; slot < FONT_TABLE_SLOTS; ++slot) {
        FontRecord* font = g_fonts.handles.records[slot];
        if (!font) continue;
        StandardFontSettings saved = SettingsOfFont(font);
        int checkNumber = font->checkNumber;
        // The handle stays valid, so its holder is not told that it was lost.
        int* lostFlag = font->lostFlag;
        font->lostFlag = nullptr;
        DeleteFontHandle(FontTable::Encode(checkNumber, slot));
        if (CreateFontFromSettings(saved, slot, checkNumber) == -1) {
            if (lostFlag) *lostFlag = 1;
            continue;
        }
        g_fonts.handles.records[slot]->lostFlag = lostFlag;
    }
}

void RefreshStandardFont() {
    if (!g_hooks.graphics || !g_hooks.graphics->graphicsReady() || StandardFontMatchesSettings()) return;
    if (g_fonts.standardFont != -1) DeleteFontHandle(g_fonts.standardFont);
    CreateStandardFont(g_fonts.standard);
}

}  // namespace zb

using namespace zb;

int GetStandardFontHandle() { return g_fonts.standardFont; }

int SetStandardFontSize(const char*, int size, int thickness) {
    g_fonts.standard.size = size == -1 ? 16 : size;
    g_fonts.standard.thickness = thickness == -1 ? 6 : thickness;
    RefreshStandardFont();
    return 0;
}
