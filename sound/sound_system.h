// The sound subsystem's steps in the library's start and end sequences.
#pragma once

int OpenSoundDevice();
int CloseSoundDevice();
