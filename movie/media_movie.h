// Movie files other than Ogg Theora, played by the platform's media service:
// decoding on the service's own thread into a 24-bit picture, its own clock,
// and its audio on the sound device. The movie table (movie_table.cpp) calls
// these for a record whose `media` player is set.
#pragma once

namespace zb {

struct MovieRecord;

// Opens the file as a media movie: sets movie->media, fills movie->mediaImage once the first picture
// is known, reports the frame size. 0, or -1 after logging why (the table then logs its open error).
int OpenMediaMovie(MovieRecord* movie, const char* fileName, int* width, int* height);
// Called by UpdateMovie: 1 when a new picture is in movie->mediaImage (the update callback is then due),
// else 0. At the end of the movie it loops (loop bit of movie->playType) or sets stopped and not wanted.
int UpdateMediaMovie(MovieRecord* movie);
// Runs or pauses the player. Pause: 0, or -1 when the player cannot be paused (nothing changed).
int PlayMediaMovie(MovieRecord* movie);
int PauseMediaMovie(MovieRecord* movie);
// The playback position in ms, or -1 when it cannot be read.
int TellMediaMovie(MovieRecord* movie);
// Ends the player and frees what it holds (movie->mediaImage's pixels included).
void CloseMediaMovie(MovieRecord* movie);

// Moves the player to timeMs. 0, or -1 when it cannot seek.
int SeekMediaMovie(MovieRecord* movie, int timeMs);
// The length in ms, -1 when unknown.
int GetMediaMovieLength(MovieRecord* movie);
// The sound's attenuation in hundredths of a decibel (-10000 to 0). 0, or -1 when refused.
int SetMediaMovieVolume(MovieRecord* movie, int attenuation);
}  // namespace zb
