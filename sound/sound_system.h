// The sound subsystem's steps in the library's start and end sequences, and
// what other subsystems (the movie) use beyond the public functions.
#pragma once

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

}  // namespace zb
