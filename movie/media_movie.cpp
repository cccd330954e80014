// Stand-in until the media service plays other movie formats: every open fails.
#include "movie/media_movie.h"

int OpenMediaMovie(MovieRecord*, const char*, int*, int*) { return -1; }
int UpdateMediaMovie(MovieRecord*) { return 0; }
int PlayMediaMovie(MovieRecord*) { return 0; }
int PauseMediaMovie(MovieRecord*) { return -1; }
int TellMediaMovie(MovieRecord*) { return 0; }
void CloseMediaMovie(MovieRecord*) {}
