// The input subsystem: the keyboard by DirectInput key code, and the joypad
// count. Started by the library's start sequence (or by the first IsKeyDown)
// and ended by its end sequence.
//
// DirectInput does not exist on this platform: asking for it fails the way a
// missing COM class does, the log says so, and the keyboard is read from the
// window system's key state (by virtual-key code) through the translation
// table in key_state.cpp. The table is read at most once per millisecond.
#pragma once

#include <cstdint>

namespace zb {

// 0; -1 when the keyboard event cannot be set up (a DirectInput-only failure).
int InitializeInput();
// 0.
int TerminateInput();
// Empties the character-input buffers (at the library's start, after the input devices).
void ClearCharacterBuffers();
// 1 when the key table was read anew, 0 when it was current (same millisecond) or the program must end.
int UpdateKeyState();
// The window was activated or deactivated: DirectInput devices would be taken again. 0.
int ReacquireInputDevices();
// Joypads through DirectInput: 0; -1 without it.
int SetupJoypads();
int ReleaseJoypads();

constexpr int MAX_PADS = 16;

// The input state; zero-filled at each initialisation except noDirectInput.
struct InputState {
    int noDirectInput;  // 1 once starting DirectInput failed: later initialisations skip it
    int directInput8;
    int initialised;  // 0 no, 1 with DirectInput, 2 without it
    uint32_t lastUpdateTime;
    uint8_t keyTable[256];  // by DirectInput key code; bit 7 set = pressed
    int padCount;
    int joysticksFound;  // the window system's joysticks counted at initialisation
    int initialising;
};
const InputState& GetInputState();

// The virtual-key → DirectInput key code table, in its order.
struct KeyTranslation {
    uint8_t virtualKey;
    uint8_t directInputCode;
};
extern const KeyTranslation kKeyTranslations[];
extern const int kKeyTranslationCount;

}  // namespace zb
