// The movie's audio track through the sound subsystem: the file loaded once more as a stream
// sound that reads it while it plays (data type 3), with the movie-sound flag raised meanwhile.
#include "movie/movie_audio.h"

#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {

int LoadMovieSound(const char* fileName) {
    int savedType = GetSoundDataType();
    SetMovieSoundFlag(1);
    SetSoundDataType(3);
    int sound = LoadSoundFile(fileName, 1, -1);
    SetMovieSoundFlag(0);
    SetSoundDataType(savedType);
    return sound;
}

void PlayMovieSound(int sound, int playType) { PlaySoundByHandle(sound, playType, 0); }
void StopMovieSound(int sound) { StopSoundByHandle(sound); }
int GetMovieSoundTime(int sound) { return GetSoundTime(sound); }
void DeleteMovieSound(int sound) { DeleteSound(sound); }

void SeekMovieSound(int sound, int timeMs) { SetSoundTime(sound, timeMs); }
void RestartMovieSound(int sound, int playType) { PlaySoundByHandle(sound, playType, 1); }
bool IsMovieSoundPlaying(int sound) { return CheckSoundPlaying(sound) == 1; }
int SetMovieSoundVolume(int sound, int volume) { return SetSoundVolume(sound, volume); }
int GetMovieSoundLengthMs(int sound) { return GetSoundLengthMs(sound); }
}  // namespace zb
