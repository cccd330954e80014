// The unlocked bodies of InitializeLibrary and TerminateLibrary.
#pragma once

int StartLibrary();
int EndLibrary();
