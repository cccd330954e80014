// Stand-in until the sound device exists: movies have no sound and play on the microsecond clock.
#include "movie/movie_audio.h"

int LoadMovieSound(const char*) { return -1; }
void PlayMovieSound(int, int) {}
void StopMovieSound(int) {}
int GetMovieSoundTime(int) { return 0; }
void DeleteMovieSound(int) {}
