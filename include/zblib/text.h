// zblib public functions: text. Include "zblib.h".
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- text
int DrawFormattedText(int x, int y, uint32_t color, const char* format, ...);
