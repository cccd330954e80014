// The unlocked bodies of InitializeLibrary and TerminateLibrary.
#pragma once

namespace zb {

int StartLibrary();
int EndLibrary();

}  // namespace zb
