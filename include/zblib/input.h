// zblib public functions: keyboard and joypads. Include "zblib.h".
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
