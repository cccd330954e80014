// A Theora movie's audio track: the same file loaded as a stream sound read
// while it plays, which is also the movie's clock.
#pragma once

namespace zb {

// The file's audio as a stream sound; -1 when it has none (the sound loader logs why).
int LoadMovieSound(const char* fileName);
// Plays from where it stopped, with the movie's play type (3 loops).
void PlayMovieSound(int sound, int playType);
void StopMovieSound(int sound);
// The play time in ms; restarts from 0 when the sound loops.
int GetMovieSoundTime(int sound);
void DeleteMovieSound(int sound);

}  // namespace zb
