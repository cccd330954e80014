// The key table: the window system's keyboard state by virtual-key code,
// translated to DirectInput key codes, read at most once per millisecond,
// and IsKeyDown over it.
#include <cstring>

#include "core/main_window.h"
#include "core/system_state.h"
#include "input/input_system.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "zblib.h"

namespace zb {
using namespace win32;

extern InputState g_input;

// 99 pairs; a key code not listed reads as released. Enter and keypad Enter both follow VK_RETURN.
// clang-format off
const KeyTranslation kKeyTranslations[] = {
    // A-Z
    {65, 30}, {66, 48}, {67, 46}, {68, 32}, {69, 18}, {70, 33}, {71, 34}, {72, 35}, {73, 23}, {74, 36}, {75, 37},
    {76, 38}, {77, 50}, {78, 49}, {79, 24}, {80, 25}, {81, 16}, {82, 19}, {83, 31}, {84, 20}, {85, 22}, {86, 47},
    {87, 17}, {88, 45}, {89, 21}, {90, 44},
    // digits
    {48, 11}, {49, 2}, {50, 3}, {51, 4}, {52, 5}, {53, 6}, {54, 7}, {55, 8}, {56, 9}, {57, 10},
    // arrows
    {37, 203}, {38, 200}, {39, 205}, {40, 208},
    // punctuation
    {187, 39}, {186, 146}, {219, 26}, {221, 27}, {192, 145}, {226, 43}, {188, 51}, {189, 12}, {220, 125}, {190, 52},
    {191, 53},
    // Delete, Escape, Space, Back space, Tab, Enter
    {46, 211}, {27, 1}, {32, 57}, {8, 14}, {9, 15}, {13, 28},
    // numeric keypad
    {96, 82}, {97, 79}, {98, 80}, {99, 81}, {100, 75}, {101, 76}, {102, 77}, {103, 71}, {104, 72}, {105, 73},
    {106, 55}, {107, 78}, {109, 74}, {110, 83}, {111, 181}, {13, 156},
    // modifiers and others
    {160, 42}, {161, 54}, {162, 29}, {163, 157}, {33, 201}, {34, 209}, {35, 207}, {36, 199}, {45, 210}, {164, 56},
    {165, 184}, {145, 70}, {20, 58}, {19, 197},
    // function keys
    {112, 59}, {113, 60}, {114, 61}, {115, 62}, {116, 63}, {117, 64}, {118, 65}, {119, 66}, {120, 67}, {121, 68},
    {122, 87}, {123, 88},
};
// clang-format on
const int kKeyTranslationCount = static_cast<int>(sizeof(kKeyTranslations) / sizeof(kKeyTranslations[0]));
static_assert(sizeof(kKeyTranslations) / sizeof(kKeyTranslations[0]) == 99, "the translation table has 99 pairs");

int UpdateKeyState() {
    uint32_t now = OsGetSystemMilliseconds();
    if (now == g_input.lastUpdateTime) return 0;
    g_input.lastUpdateTime = now;
    if (PumpWindowMessages() != 0) return 0;
    uint8_t keys[256];
    GetKeyboardState(keys);
    memset(g_input.keyTable, 0, sizeof(g_input.keyTable));
    for (const KeyTranslation& pair : kKeyTranslations) g_input.keyTable[pair.directInputCode] = keys[pair.virtualKey];
    return 1;
}

}  // namespace zb

using namespace zb;

int IsKeyDown(int keyCode) {
    WaitWhileInactive();
    if (!g_input.initialised) {
        if (g_system.window.quit || g_system.ending != ENDING_NONE) return 0;
        InitializeInput();
        return 0;  // the first call never reports a key
    }
    UpdateKeyState();
    if (keyCode < 0 || keyCode > 255) return 0;
    return (g_input.keyTable[keyCode] & 0x80) ? 1 : 0;
}
