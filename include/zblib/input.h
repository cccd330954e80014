// zblib public functions: keyboard, mouse and pads. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- input
// 1 while the key (a DirectInput key code: 1 Escape, 200 Up, 203 Left,
// 205 Right, 208 Down, ...) is held, else 0. Holds the caller while the window is
// inactive; the key table is read at most once per millisecond. A call while
// input has not started (before the library starts, or with SetNoInput) starts
// it and returns 0.
int IsKeyDown(int keyCode);

// Key codes (DirectInput's), for IsKeyDown, IsKeyPressed and IsKeyReleased.
constexpr int ZB_KEY_ESCAPE = 1, ZB_KEY_1 = 2, ZB_KEY_2 = 3, ZB_KEY_3 = 4, ZB_KEY_4 = 5, ZB_KEY_5 = 6, ZB_KEY_6 = 7,
              ZB_KEY_7 = 8, ZB_KEY_8 = 9, ZB_KEY_9 = 10, ZB_KEY_0 = 11, ZB_KEY_MINUS = 12, ZB_KEY_BACK = 14,
              ZB_KEY_TAB = 15, ZB_KEY_Q = 16, ZB_KEY_W = 17, ZB_KEY_E = 18, ZB_KEY_R = 19, ZB_KEY_T = 20, ZB_KEY_Y = 21,
              ZB_KEY_U = 22, ZB_KEY_I = 23, ZB_KEY_O = 24, ZB_KEY_P = 25, ZB_KEY_LBRACKET = 26, ZB_KEY_RBRACKET = 27,
              ZB_KEY_RETURN = 28, ZB_KEY_LCONTROL = 29, ZB_KEY_A = 30, ZB_KEY_S = 31, ZB_KEY_D = 32, ZB_KEY_F = 33,
              ZB_KEY_G = 34, ZB_KEY_H = 35, ZB_KEY_J = 36, ZB_KEY_K = 37, ZB_KEY_L = 38, ZB_KEY_SEMICOLON = 39,
              ZB_KEY_LSHIFT = 42, ZB_KEY_BACKSLASH = 43, ZB_KEY_Z = 44, ZB_KEY_X = 45, ZB_KEY_C = 46, ZB_KEY_V = 47,
              ZB_KEY_B = 48, ZB_KEY_N = 49, ZB_KEY_M = 50, ZB_KEY_COMMA = 51, ZB_KEY_PERIOD = 52, ZB_KEY_SLASH = 53,
              ZB_KEY_RSHIFT = 54, ZB_KEY_MULTIPLY = 55, ZB_KEY_LALT = 56, ZB_KEY_SPACE = 57, ZB_KEY_CAPSLOCK = 58,
              ZB_KEY_F1 = 59, ZB_KEY_F2 = 60, ZB_KEY_F3 = 61, ZB_KEY_F4 = 62, ZB_KEY_F5 = 63, ZB_KEY_F6 = 64,
              ZB_KEY_F7 = 65, ZB_KEY_F8 = 66, ZB_KEY_F9 = 67, ZB_KEY_F10 = 68, ZB_KEY_NUMLOCK = 69, ZB_KEY_SCROLL = 70,
              ZB_KEY_NUMPAD7 = 71, ZB_KEY_NUMPAD8 = 72, ZB_KEY_NUMPAD9 = 73, ZB_KEY_SUBTRACT = 74, ZB_KEY_NUMPAD4 = 75,
              ZB_KEY_NUMPAD5 = 76, ZB_KEY_NUMPAD6 = 77, ZB_KEY_ADD = 78, ZB_KEY_NUMPAD1 = 79, ZB_KEY_NUMPAD2 = 80,
              ZB_KEY_NUMPAD3 = 81, ZB_KEY_NUMPAD0 = 82, ZB_KEY_DECIMAL = 83, ZB_KEY_F11 = 87, ZB_KEY_F12 = 88,
              ZB_KEY_YEN = 125, ZB_KEY_AT = 145, ZB_KEY_COLON = 146, ZB_KEY_NUMPADENTER = 156, ZB_KEY_RCONTROL = 157,
              ZB_KEY_DIVIDE = 181, ZB_KEY_RALT = 184, ZB_KEY_PAUSE = 197, ZB_KEY_HOME = 199, ZB_KEY_UP = 200,
              ZB_KEY_PGUP = 201, ZB_KEY_LEFT = 203, ZB_KEY_RIGHT = 205, ZB_KEY_END = 207, ZB_KEY_DOWN = 208,
              ZB_KEY_PGDN = 209, ZB_KEY_INSERT = 210, ZB_KEY_DELETE = 211;

// Edges since the frame before: 1 when the key went down (or up) between the last two ProcessWindowMessages
// calls, however briefly, else 0. Codes outside 0..255 give 0.
int IsKeyPressed(int keyCode);
int IsKeyReleased(int keyCode);
// Takes the oldest typed character (UTF-8 or Shift-JIS, as the string encoding says) into buffer with its zero;
// its byte count, 0 when none is waiting, -1 when buffer is null or too small (the character stays queued).
int GetTypedCharacter(char* buffer, int size);
// Forgets every typed character still waiting. 0.
int ClearTypedCharacters();

// ---------------------------------------------------------------- mouse
constexpr int ZB_MOUSE_LEFT = 0, ZB_MOUSE_RIGHT = 1, ZB_MOUSE_MIDDLE = 2;
// The cursor's last place over the main window in screen pixels (window scale and 320 x 240 doubling undone).
int GetMousePosition(int* x, int* y);
// 1 while the button is held / when it went down / up in the frame before, else 0.
int IsMouseButtonDown(int button);
int IsMouseButtonPressed(int button);
int IsMouseButtonReleased(int button);
// Wheel notches turned in the frame before (positive: away from the user).
int GetMouseWheelSteps();
// 1 shows the cursor over the window, 0 hides it. 0.
int SetMouseCursorVisible(int visible);

// ---------------------------------------------------------------- pads
constexpr int ZB_MAX_PADS = 16;
constexpr int ZB_PAD_AXIS_LEFT_X = 0, ZB_PAD_AXIS_LEFT_Y = 1, ZB_PAD_AXIS_RIGHT_X = 2, ZB_PAD_AXIS_RIGHT_Y = 3,
              ZB_PAD_AXIS_TRIGGER_LEFT = 4, ZB_PAD_AXIS_TRIGGER_RIGHT = 5;
// Pads are read once a frame (at ProcessWindowMessages); a plugged pad keeps its number 0..15 until unplugged.
int GetPadCount();            // pads connected
int IsPadConnected(int pad);  // 1 or 0
// -1000..1000 (triggers 0..1000) outside the dead zone, which reads as 0; an unknown pad or axis reads 0.
int GetPadAxis(int pad, int axis);
// The dead zone as a share of each half of an axis, 0.0 to 0.99 (0.25 to begin with); 0 or -1.
int SetPadDeadZone(double zone);
int IsPadButtonDown(int pad, int button);      // button 0..31: 1 while held
int IsPadButtonPressed(int pad, int button);   // went down in the frame before (however briefly)
int IsPadButtonReleased(int pad, int button);  // went up in the frame before
// The hat (d-pad) in hundredths of a degree clockwise from up, -1 when centred or unknown.
int GetPadHat(int pad);
