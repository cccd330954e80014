// Fuzzes text drawing: any bytes as a string (cut double-byte characters,
// bytes that are no Shift-JIS, control characters, long texts) through the
// character split, the glyph cache and the drawing into the software screen,
// horizontally and vertically, for each font type and both lead-byte rules.
// The first byte picks the font; the cache is small so the slot ring turns.
// The drawing device is used unless ZB_FUZZ_TEXT_SOFTWARE=1 asks for the software mode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "font/font_system.h"
#include "zblib.h"

namespace zb {
using namespace codec;
using namespace gdi;

namespace {
int g_fonts4[2][4];

bool Start() {
    setenv("ZBLIB_WINDOW", "headless", 1);
    SetLogDisabled(1);
    SetNoSound(1);
    SetNoInput(1);
    ChangeWindowMode(1);
    const char* software = getenv("ZB_FUZZ_TEXT_SOFTWARE");
    SetUseHardwareDrawing(software && software[0] == '1' ? 0 : 1);
    SetWaitForVerticalSync(0);
    if (InitializeLibrary() != 0) return false;
    atexit([] {
        TerminateLibrary();
        ShutDownGlyphServices();
    });
    SelectDrawTarget(-2);
    g_fonts.cacheCapacitySetting = 8;
    for (int charset = 0; charset < 2; ++charset)
        for (int type = 0; type < 4; ++type)
            g_fonts4[charset][type] = CreateFontToHandle(nullptr, 12, 4, type, charset ? 2 : 1, type & 1 ? 2 : -1);
    return true;
}
bool g_started = false;
}  // namespace

}  // namespace zb

using namespace zb;
using namespace zb::codec;
using namespace zb::gdi;

// The library starts once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_started = Start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_started || size < 1) return 0;
    int choice = data[0];
    int font = g_fonts4[choice >> 2 & 1][choice & 3];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    int x = (choice >> 3 & 7) * 80 - 40;
    DrawTextWithFont(x, 100, text.c_str(), MakeDisplayColor(255, 255, 255), font, MakeDisplayColor(255, 0, 0),
                     choice >> 6 & 1);
    GetTextWidthWithFont(text.c_str(), static_cast<int>(size % 97), font);
    if (choice & 0x80) DrawFormattedText(-5, 470, 0, "%s%d", text.c_str(), choice);
    return 0;
}
