// The sound subsystem's steps in the library's start and end sequences, and
// what other subsystems (the movie) use beyond the public functions.
#pragma once

#include <cstdint>

#include "file/stream_ops.h"

namespace zb {

int OpenSoundDevice();
int CloseSoundDevice();

// Adds a piece of data read through `ops`/`stream` to a stream sound (up to three play one after
// another). *streamTaken: 1 when the caller may close its stream, 0 when the sound now owns it.
int AddSreamSound(const StreamOps* ops, StreamHandle stream, int repeatCount, int sound, int dataType, int* streamTaken,
                  int bufferSharingSound);

// While set (the movie loads its sound), converters opened record the movie-sound flag.
void SetMovieSoundFlag(int flag);
int GetMovieSoundFlag();

// The public volume scale (0 silent to 255 full, proportional to the amplitude) and the device's
// attenuation in hundredths of a decibel (-10000 to 0), both ways; values out of range are clamped.
int32_t AttenuationOfVolume(int volume);
int VolumeOfAttenuation(int32_t attenuation);
}  // namespace zb
