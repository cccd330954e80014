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

// Moves the sound to timeMs; a playing sound plays on from there.
void SeekMovieSound(int sound, int timeMs);
// Plays it again from its beginning (the movie looped after the sound had ended).
void RestartMovieSound(int sound, int playType);
// True while it plays; false once it has played to its end (or was stopped).
bool IsMovieSoundPlaying(int sound);
// The volume, 0-255. 0 or -1.
int SetMovieSoundVolume(int sound, int volume);
int GetMovieSoundLengthMs(int sound);
}  // namespace zb
