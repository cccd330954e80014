// Placeholder input until the keyboard is read: no key is ever down.
#include "input/input_system.h"

#include "zblib.h"

int InitializeInput() { return 0; }
int TerminateInput() { return 0; }
void ClearCharacterBuffers() {}
int IsKeyDown(int) { return 0; }
