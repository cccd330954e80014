// Placeholder sound until the sound device is built.
#include "sound/sound_system.h"

int OpenSoundDevice() { return 0; }
int CloseSoundDevice() { return 0; }
