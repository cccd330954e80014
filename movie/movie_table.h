// Movie handles: the table of open movies and playback control, and the
// operations a movie player offers the table. Two players exist, tried in this
// order at opening: the Theora player (theora_player.cpp), the library's own
// decoder with its audio track as a stream sound that is also its clock (the
// microsecond clock when it has none), and the media player (media_movie.cpp),
// the platform's media service for any other file.
//
// Handles: kind 3 in the shape of core/handle_table.h, slots 0-99 (a new movie
// takes the lowest empty one). Used on the thread that uses the library.
#pragma once

#include <cstdint>

#include "core/handle_table.h"
#include "file/stream_ops.h"
#include "image/raster_image.h"

namespace zb {

struct TheoraMovie;
struct MediaMovie;
struct MovieRecord;
struct MoviePlayer;

constexpr int MOVIE_TABLE_SIZE = 100;
constexpr int MOVIE_HANDLE_TYPE = HandleKind(3);
constexpr int MOVIE_PLAY_LOOP = 2;  // the loop bit of a play type

// Called by UpdateMovie for the graph the movie feeds (user data: the graph handle).
using MovieUpdateCallback = void (*)(MovieRecord* movie, int userData);

struct MovieRecord {
    int checkNumber;
    int playType;               // the last play type; 1 after opening
    const MoviePlayer* player;  // the player that opened the movie
    int theora;                 // 1 when the Theora player plays the movie
    TheoraMovie* decoder;
    int64_t startTime;   // µs: the microsecond clock when frame 0 would have been shown
    StreamHandle file;   // the Theora file
    int sound;           // the audio track, -1 for none
    int soundEnded;      // the sound played to its end before the picture: the microsecond clock goes on
    MediaMovie* media;   // other formats: the media service's player, null for Theora
    int lastUpdateTime;  // ms: the clock at the last change of frame; 0 until the first
    int width, height;
    int playingWanted;  // 1 while the program wants it to play (kept through a pause of all movies)
    int stopped;        // 1 when not playing
    double frameRate;   // Theora: read once at opening
    int frameCount;
    RasterImage mediaImage;  // other formats: the current picture, 24-bit, top row first
    RasterImage* image;      // the current picture: the decoder's frame image or mediaImage
    MovieUpdateCallback updateCallback;
    int userData;
    int volume;      // 0-255, as the sound functions take it; 255 after opening
    int ended;       // 1 once a movie played without the loop bit has run to its end by itself
    int graphFrame;  // Theora: the frame converted straight into the movie's graph last, -1 for none
};

// The operations of one player on the records it opened. The table keeps the state every player shares
// (stopped, wanted, ended, play type, volume, the update callback) and calls these for the rest.
struct MoviePlayer {
    // Opens the file into the record and reports the frame size. 0, or -1 (the record holds nothing of it).
    int (*open)(MovieRecord* movie, const char* fileName, int* width, int* height);
    // Moves the movie on by its clock; true when the update callback is due.
    bool (*update)(MovieRecord* movie);
    // Starts playing with the play type about to become the movie's.
    void (*play)(MovieRecord* movie, int playType);
    // 0, or -1 when it cannot be paused (the movie plays on).
    int (*pause)(MovieRecord* movie);
    // The playback position in ms.
    int (*tell)(MovieRecord* movie);
    // Moves to timeMs (0 or more). 0, or -1 when it cannot seek.
    int (*seek)(MovieRecord* movie, int timeMs);
    // The length in ms, -1 when unknown.
    int (*length)(MovieRecord* movie);
    // The volume of the movie's sound, 0-255. 0, or -1 when refused.
    int (*setVolume)(MovieRecord* movie, int volume);
    // Frees what the player holds for the record.
    void (*close)(MovieRecord* movie);
};
extern const MoviePlayer g_theoraPlayer;
extern const MoviePlayer g_mediaPlayer;

// The player's update and then the update callback when it is due (UpdateMovie for a record).
void UpdateMovieRecord(MovieRecord* movie);

// File name through the stream-file layer (archives first). Handle, or -1.
int OpenMovie(const char* fileName, int* width, int* height);
// 0, or -1 for an invalid handle.
int CloseMovie(int movie);
// Play type -1: the last one; 0 is taken as 1; the loop bit repeats. A playing movie is left alone;
// with resumeOnly, only a movie the program wants playing starts. 0, or -1 for an invalid handle.
int PlayMovieByHandle(int movie, int playType, int resumeOnly);
// keepWanted 1: a later ResumeAllMovies plays it again. 0, or -1.
int PauseMovieByHandle(int movie, int keepWanted);
// Playback time in ms (the shown frame's nominal time for Theora), -1 for an invalid handle.
int TellMovieByHandle(int movie);
MovieRecord* LookUpMovie(int movie);
// Moves the movie to the frame its clock selects and calls its update callback. 0 (also when invalid).
int UpdateMovie(int movie);
int SetMovieUpdateCallback(int movie, MovieUpdateCallback callback, int userData);
// The window lost or got back the focus: every playing movie pauses, and those resume. 0.
int PauseAllMovies();
int ResumeAllMovies();
// Number of open movies (tests and reports).
int CountOpenMovies();

// µs a Theora movie's clock is read ahead by when its frame is chosen: while flips wait for the vertical blank,
// the time until the next one (when the frame drawn now is shown) and half a refresh period, so a frame is
// shown at the blank nearest its own time rather than at the first one after it; 0 otherwise.
int64_t MovieFrameLead();
// Moves the movie to the frame shown at timeMs (clamped to the movie), its sound and clock with it; a playing
// movie plays on from there. 0, or -1 for an invalid handle.
int SeekMovieByHandle(int movie, int timeMs);
// The length in ms, or -1 for an invalid handle or when it cannot be read.
int GetMovieLengthByHandle(int movie);
// 1 when a movie played without the loop bit has run to its end by itself, else 0; -1 for an invalid handle.
int CheckMovieEndedByHandle(int movie);
// The volume (0-255, clamped) of the movie's sound. 0, or -1 for an invalid handle or a refused setting.
int SetMovieVolumeByHandle(int movie, int volume);
int GetMovieVolumeByHandle(int movie);
}  // namespace zb
