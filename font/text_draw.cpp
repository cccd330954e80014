// Placeholder text drawing until fonts are built.
#include "zblib.h"

int DrawFormattedText(int, int, uint32_t, const char*, ...) { return -1; }
