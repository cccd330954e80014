// The movie table, opening and closing, the movie clock and playback control.
#include "movie/movie_table.h"

#include <cmath>
#include <new>

#include "core/clock.h"
#include "core/log.h"
#include "core/memory.h"
#include "file/file_ops.h"
#include "graphics/graphics_state.h"
#include "movie/media_movie.h"
#include "movie/movie_audio.h"
#include "movie/movie_system.h"
#include "movie/theora_movie.h"
#include "sound/sound_system.h"

int64_t zb::MovieFrameLead() {
    int64_t untilShown = MicrosecondsUntilShown();
    return untilShown > 0 ? untilShown + DisplayRefreshPeriodMicroseconds() / 2 : 0;
}

namespace {
constexpr int THEORA_STOCK_SIZE = 10;

struct MovieTable {
    MovieRecord* records[MOVIE_TABLE_SIZE];
    int nextCheckId;
};
MovieTable g_movies;

int64_t NowMicroseconds() { return int64_t(GetTickMicroseconds(0)); }

// The microsecond-clock value at which frame 0 would have been shown, for a clock that continues
// from `frame`. Rounded up by a microsecond, so the frame the clock selects right away is `frame`
// itself and not the one before it (which would read as a loop).
int64_t StartTimeForFrame(double frameRate, int frame) {
    return NowMicroseconds() - int64_t(std::ceil(double(frame) * 1000000.0 / frameRate)) - 1;
}

void UpdateTheoraMovie(MovieRecord* movie) {
    // The frame is chosen for the clock when it will be shown (see MovieFrameLead), not for the clock now.
    int total = movie->frameCount;
    if (total <= 0) return;
    int64_t clock =
        movie->sound != -1 ? int64_t(GetMovieSoundTime(movie->sound)) * 1000 : NowMicroseconds() - movie->startTime;
    if (clock < 0) clock = 0;
    int64_t target = int64_t(double(clock + zb::MovieFrameLead()) * movie->frameRate * 0.000001);
    if (target >= total) {
        if (movie->sound == -1 && (movie->playType & MOVIE_PLAY_LOOP))
            target %= total;
        else
            target = total - 1;
    }
    int current = GetTheoraFrameNumber(movie->decoder);
    if (target != current) {
        AdvanceTheoraFrame(movie->decoder, target > current ? int(target - current) : int(total - current + target));
        movie->lastUpdateTime = int(clock / 1000);
    } else if (target == total - 1 && !(movie->playType & MOVIE_PLAY_LOOP) && movie->sound == -1) {
        movie->playingWanted = 0;
        movie->stopped = 1;
        movie->ended = 1;
    }
}

int OpenTheora(MovieRecord* movie, const char* fileName, int* width, int* height) {
    const FileOps* ops = GetFileOps();
    StreamHandle file = ops->open(fileName, 0, 1, 0);
    if (!file) return -1;
    movie->decoder = OpenTheoraMovie(ops, file, THEORA_STOCK_SIZE);
    if (!movie->decoder) {
        ops->close(file);
        return -1;
    }
    movie->file = file;
    movie->sound = LoadMovieSound(fileName);
    GetTheoraMovieInfo(movie->decoder, &movie->frameRate, &movie->frameCount, &movie->width, &movie->height);
    if (width) *width = movie->width;
    if (height) *height = movie->height;
    movie->theora = 1;
    movie->image = GetTheoraFrameImage(movie->decoder);
    return 0;
}
}  // namespace

MovieRecord* GetMovieRecord(int movie) {
    if (movie < 0 || (movie & (0xF << 27)) != MOVIE_HANDLE_TYPE) return nullptr;
    int slot = movie & 0xFFFF;
    if (slot >= MOVIE_TABLE_SIZE) return nullptr;
    MovieRecord* record = g_movies.records[slot];
    if (!record || (record->checkId << 16) != (movie & (0x7FF << 16))) return nullptr;
    return record;
}

int OpenMovie(const char* fileName, int* width, int* height) {
    int slot = 0;
    while (slot < MOVIE_TABLE_SIZE && g_movies.records[slot]) slot++;
    if (slot == MOVIE_TABLE_SIZE) return -1;
    void* memory = ZB_ALLOC_ZEROED(sizeof(MovieRecord));
    if (!memory) return WriteLog("メモリの確保に失敗しました in OpenMovie");
    auto* movie = new (memory) MovieRecord();
    movie->sound = -1;
    g_movies.records[slot] = movie;
    if (OpenTheora(movie, fileName, width, height) != 0) {
        if (OpenMediaMovie(movie, fileName, width, height) != 0) {
            g_movies.records[slot] = nullptr;
            FreeMemory(movie);
            return WriteLog("ムービーファイルオープン処理時にエラーが発生しました");
        }
        movie->image = &movie->mediaImage;
    }
    movie->stopped = 1;
    movie->playingWanted = 0;
    movie->playType = 1;
    movie->volume = 255;
    movie->checkId = g_movies.nextCheckId;
    g_movies.nextCheckId = (g_movies.nextCheckId + 1) % MOVIE_CHECK_IDS;
    return MOVIE_HANDLE_TYPE | movie->checkId << 16 | slot;
}

int CloseMovie(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (movie->theora) {
        CloseTheoraMovie(movie->decoder);
        GetFileOps()->close(movie->file);
        if (movie->sound != -1) DeleteMovieSound(movie->sound);
        movie->decoder = nullptr;
        movie->sound = -1;
        movie->theora = 0;
    }
    if (movie->media) CloseMediaMovie(movie);
    g_movies.records[handle & 0xFFFF] = nullptr;
    FreeMemory(movie);
    return 0;
}

int PlayMovieByHandle(int handle, int playType, int resumeOnly) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (playType == -1) playType = movie->playType;
    if (playType == 0) playType = 1;
    if (!movie->stopped) return 0;
    if (resumeOnly == 1 && !movie->playingWanted) return 0;
    if (movie->theora) {
        movie->startTime = StartTimeForFrame(movie->frameRate, GetTheoraFrameNumber(movie->decoder));
        if (movie->sound != -1) PlayMovieSound(movie->sound, playType);
    } else if (movie->media) {
        PlayMediaMovie(movie);
    }
    movie->playType = playType;
    movie->stopped = 0;
    movie->playingWanted = 1;
    movie->ended = 0;
    return 0;
}

int PauseMovieByHandle(int handle, int keepWanted) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (movie->stopped) return 0;
    if (movie->theora) {
        if (movie->sound != -1) StopMovieSound(movie->sound);
        UpdateMovie(handle);
    } else if (movie->media && PauseMediaMovie(movie) != 0) {
        return 0;
    }
    movie->stopped = 1;
    if (!keepWanted) movie->playingWanted = 0;
    return 0;
}

int TellMovieByHandle(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (!movie->theora) return movie->media ? TellMediaMovie(movie) : 0;
    UpdateMovie(handle);
    return int(int64_t(GetTheoraFrameNumber(movie->decoder)) * 1000 / movie->frameRate);
}

int UpdateMovie(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return 0;
    if (movie->theora) {
        if (!movie->stopped) UpdateTheoraMovie(movie);
        if (movie->updateCallback) movie->updateCallback(movie, movie->userData);
    } else if (movie->media && UpdateMediaMovie(movie) == 1 && movie->updateCallback) {
        movie->updateCallback(movie, movie->userData);
    }
    return 0;
}

int SetMovieUpdateCallback(int handle, MovieUpdateCallback callback, int userData) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    movie->updateCallback = callback;
    movie->userData = userData;
    return 0;
}

namespace {
int HandleOfSlot(int slot) { return MOVIE_HANDLE_TYPE | g_movies.records[slot]->checkId << 16 | slot; }
}  // namespace

int PauseAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) PauseMovieByHandle(HandleOfSlot(slot), 1);
    return 0;
}

int ResumeAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) PlayMovieByHandle(HandleOfSlot(slot), -1, 1);
    return 0;
}

int CloseAllMovies() {
    for (int slot = 0; slot < MOVIE_TABLE_SIZE; slot++)
        if (g_movies.records[slot]) CloseMovie(HandleOfSlot(slot));
    return 0;
}

int CountOpenMovies() {
    int count = 0;
    for (MovieRecord* record : g_movies.records) count += record != nullptr;
    return count;
}

namespace zb {
int SeekMovieByHandle(int handle, int timeMs) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (timeMs < 0) timeMs = 0;
    movie->ended = 0;
    if (!movie->theora) return movie->media ? SeekMediaMovie(movie, timeMs) : 0;
    if (movie->frameCount <= 0 || movie->frameRate <= 0) return 0;
    int64_t frame = int64_t(double(timeMs) * movie->frameRate / 1000.0);
    if (frame >= movie->frameCount) frame = movie->frameCount - 1;
    SeekTheoraFrame(movie->decoder, int(frame));
    // The clock continues from the frame: the sound is put at the frame's start (rounded up to the
    // millisecond, so that the clock selects this frame and not the one before), the microsecond clock too.
    int frameMs = int(std::ceil(double(frame) * 1000.0 / movie->frameRate));
    if (movie->sound != -1) SeekMovieSound(movie->sound, frameMs);
    movie->startTime = StartTimeForFrame(movie->frameRate, int(frame));
    movie->lastUpdateTime = frameMs;
    UpdateMovie(handle);
    return 0;
}

int GetMovieLengthByHandle(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    if (!movie->theora) return movie->media ? GetMediaMovieLength(movie) : -1;
    if (movie->frameRate <= 0) return -1;
    return int(double(movie->frameCount) * 1000.0 / movie->frameRate);
}

int CheckMovieEndedByHandle(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    UpdateMovie(handle);
    // A Theora movie with a sound ends with its sound: the sound played once has stopped by itself while
    // the movie was playing (a pause stops the movie first).
    if (movie->theora && movie->sound != -1 && !movie->stopped && !(movie->playType & MOVIE_PLAY_LOOP) &&
        !IsMovieSoundPlaying(movie->sound)) {
        movie->stopped = 1;
        movie->playingWanted = 0;
        movie->ended = 1;
    }
    return movie->ended;
}

int SetMovieVolumeByHandle(int handle, int volume) {
    MovieRecord* movie = GetMovieRecord(handle);
    if (!movie) return -1;
    volume = volume < 0 ? 0 : volume > 255 ? 255 : volume;
    int result = 0;
    if (movie->theora && movie->sound != -1)
        result = SetMovieSoundVolume(movie->sound, volume);
    else if (movie->media)
        result = SetMediaMovieVolume(movie, AttenuationOfVolume(volume));
    if (result == 0) movie->volume = volume;
    return result;
}

int GetMovieVolumeByHandle(int handle) {
    MovieRecord* movie = GetMovieRecord(handle);
    return movie ? movie->volume : -1;
}
}  // namespace zb
