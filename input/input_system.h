// The input subsystem's steps in the library's start and end sequences.
#pragma once

int InitializeInput();
int TerminateInput();
// Empties the character-input buffers (start step 19).
void ClearCharacterBuffers();
