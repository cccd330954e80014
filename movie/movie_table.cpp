// The movie table: opening through the first player that takes the file, closing, and the playback
// state every player shares.
#include "movie/movie_table.h"

#include <new>

#include "core/log.h"
#include "core/memory.h"
#include "graphics/graphics_state.h"
#include "movie/movie_system.h"

namespace zb {

// Keeps the open movies in one handle table and turns a call on a handle into a lookup, a change
// of the shared state and a call through the record's player. Opening settles which player that
// is, and a record without one is never left in the table, so later calls use it unchecked. The
// stopped and wanted flags decide whether a play or pause reaches the player at all, and pausing
// or resuming all movies goes through the same functions as a single handle.
int64_t MovieFrameLead() {
    int64_t untilShown = MicrosecondsUntilShown();
    // With 4000 µs until the flip and a 16000 µs refresh period the lead is 4000 + 8000 = 12000
    // µs; a wait of 0 or less gives no lead.
    return untilShown > 0 ? untilShown + DisplayRefreshPeriodMicroseconds() / 2 : 0;
}

namespace {
HandleTable<MovieRecord, MOVIE_HANDLE_TYPE, MOVIE_TABLE_SIZE> g_movies;

// The players OpenMovie tries, in order.
const MoviePlayer* const kPlayers[] = {&g_theoraPlayer, &g_mediaPlayer};
}  // namespace

MovieRecord* LookUpMovie(int movie) { return g_movies.LookUp(movie); }

int OpenMovie(const char* fileName, int* width, int* height) {
    int slot = g_movies.FirstFreeSlot();
    if (slot < 0) return -1;
    void* memory = ZB_ALLOC_ZEROED(sizeof(MovieRecord));
    if (!memory) return WriteLog("メモリの確保に失敗しました in OpenMovie");
    auto* movie = new (memory) MovieRecord();
    // Set before the players run, because the zeroed field would otherwise not read as "no sound".
    movie->sound = -1;
    g_movies.Place(slot, movie);
    for (const MoviePlayer* player : kPlayers)
        if (player->open(movie, fileName, width, height) == 0) {
            movie->player = player;
            break;
        }
    if (!movie->player) {
        // The record went into the table before any player was tried, so its slot is emptied
        // before the memory is freed.
        g_movies.Remove(slot);
        FreeMemory(movie);
        return WriteLog("ムービーファイルオープン処理時にエラーが発生しました\n");
    }
    movie->stopped = 1;
    // Not wanted yet, so ResumeAllMovies leaves a movie alone that was never played.
    movie->playingWanted = 0;
    movie->playType = 1;
    movie->volume = 255;
    movie->checkNumber = g_movies.TakeCheckNumber();
    return g_movies.HandleOfSlot(slot);
}

int CloseMovie(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    // The player goes first, since it still needs the record to find what it holds.
    movie->player->close(movie);
    // The low 16 bits of a handle are its slot.
    g_movies.Remove(handle & 0xFFFF);
    FreeMemory(movie);
    return 0;
}

int PlayMovieByHandle(int handle, int playType, int resumeOnly) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (playType == -1) playType = movie->playType;
    if (playType == 0) playType = 1;
    if (!movie->stopped) return 0;
    if (resumeOnly == 1 && !movie->playingWanted) return 0;
    // Called before the fields below change, so the player still sees the previous play type and
    // ended flag.
    movie->player->play(movie, playType);
    movie->playType = playType;
    movie->stopped = 0;
    movie->playingWanted = 1;
    movie->ended = 0;
    return 0;
}

int PauseMovieByHandle(int handle, int keepWanted) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (movie->stopped) return 0;
    // A refused pause leaves both flags alone, so the movie still counts as playing.
    if (movie->player->pause(movie) != 0) return 0;
    movie->stopped = 1;
    if (!keepWanted) movie->playingWanted = 0;
    return 0;
}

int TellMovieByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    return movie->player->tell(movie);
}

void UpdateMovieRecord(MovieRecord* movie) {
    if (movie->player->update(movie) && movie->updateCallback) movie->updateCallback(movie, movie->userData);
}

int UpdateMovie(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (movie) UpdateMovieRecord(movie);
    return 0;
}

int SetMovieUpdateCallback(int handle, MovieUpdateCallback callback, int userData) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    movie->updateCallback = callback;
    movie->userData = userData;
    return 0;
}

// Movies already stopped return early with their wanted flag untouched, so one the program paused
// itself stays paused after ResumeAllMovies.
int PauseAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) PauseMovieByHandle(g_movies.HandleOfSlot(slot), 1);
    return 0;
}

int ResumeAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) PlayMovieByHandle(g_movies.HandleOfSlot(slot), -1, 1);
    return 0;
}

int CloseAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) CloseMovie(g_movies.HandleOfSlot(slot));
    return 0;
}

int CountOpenMovies() { return g_movies.liveCount; }

int SeekMovieByHandle(int handle, int timeMs) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (timeMs < 0) timeMs = 0;
    movie->ended = 0;
    return movie->player->seek(movie, timeMs);
}

int GetMovieLengthByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    return movie->player->length(movie);
}

int CheckMovieEndedByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    // The update ends a movie played once on its last frame, once its sound (if any) has played out too.
    UpdateMovie(handle);
    return movie->ended;
}

int SetMovieVolumeByHandle(int handle, int volume) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    int result = movie->player->setVolume(movie, volume);
    // Stored only once the player accepts it, so GetMovieVolumeByHandle never reports a refused
    // setting; a request of 300 is stored as 255.
    if (result == 0) movie->volume = volume;
    return result;
}

int GetMovieVolumeByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    return movie ? movie->volume : -1;
}

}  // namespace zb
