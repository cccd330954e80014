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
#include "zblib.h"

namespace zb {
using namespace codec;

int64_t MovieFrameLead() {
    int64_t untilShown = MicrosecondsUntilShown();
    return untilShown > 0 ? untilShown + DisplayRefreshPeriodMicroseconds() / 2 : 0;
}

namespace {
constexpr int THEORA_STOCK_SIZE = 10;

HandleTable<MovieRecord, MOVIE_HANDLE_TYPE, MOVIE_TABLE_SIZE> g_movies;

int64_t NowMicroseconds() { return int64_t(GetTickMicroseconds(0)); }

// The microsecond-clock value at which frame 0 would have been shown, for a clock that continues
// from `frame`. Rounded up by a microsecond, so the frame the clock selects right away is `frame`
// itself and not the one before it (which would read as a loop).
int64_t StartTimeForFrame(double frameRate, int frame) {
    return NowMicroseconds() - int64_t(std::ceil(double(frame) * 1000000.0 / frameRate)) - 1;
}

}  // namespace

namespace {
// The sound's play type for the movie's: a looping movie loops its sound only when the sound lasts as
// long as the picture (to a frame or a tenth of a second, as muxers end tracks); a shorter one plays
// once per pass and the movie starts it again with the picture.
int SoundPlayType(const MovieRecord* movie, int playType) {
    if (!(playType & MOVIE_PLAY_LOOP)) return playType;
    double frameMs = 1000.0 / movie->frameRate;
    double shortBy = movie->frameCount * frameMs - GetMovieSoundLengthMs(movie->sound);
    return shortBy <= (frameMs > 100 ? frameMs : 100) ? playType : SOUND_PLAY_BACK;
}
}  // namespace

namespace {
void UpdateTheoraMovie(MovieRecord* movie) {
    // The frame is chosen for the clock when it will be shown (see MovieFrameLead), not for the clock now.
    int total = movie->frameCount;
    if (total <= 0) return;
    bool loop = movie->playType & MOVIE_PLAY_LOOP;
    int64_t clock;
    if (movie->sound != -1 && !movie->soundEnded) {
        clock = int64_t(GetMovieSoundTime(movie->sound)) * 1000;
        if (!zb::IsMovieSoundPlaying(movie->sound)) {
            // The sound has ended before the picture: the microsecond clock goes on from where it stopped.
            movie->soundEnded = 1;
            movie->startTime = NowMicroseconds() - clock;
        }
    } else {
        clock = NowMicroseconds() - movie->startTime;
    }
    bool onMicroseconds = movie->sound == -1 || movie->soundEnded;
    if (clock < 0) clock = 0;
    int64_t target = int64_t(double(clock + zb::MovieFrameLead()) * movie->frameRate * 0.000001);
    if (target >= total) {
        if (onMicroseconds && loop && movie->sound != -1) {
            // The picture loops after its sound had ended: both start again from the beginning.
            zb::RestartMovieSound(movie->sound, zb::SoundPlayType(movie, movie->playType));
            movie->soundEnded = 0;
            movie->startTime = NowMicroseconds();
            clock = target = 0;
        } else if (onMicroseconds && loop) {
            target %= total;
        } else {
            target = total - 1;
        }
    }
    int current = GetTheoraFrameNumber(movie->decoder);
    if (target != current) {
        AdvanceTheoraFrame(movie->decoder, target > current ? int(target - current) : int(total - current + target));
        movie->lastUpdateTime = int(clock / 1000);
    } else if (target == total - 1 && !loop && onMicroseconds) {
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

MovieRecord* LookUpMovie(int movie) { return g_movies.LookUp(movie); }

int OpenMovie(const char* fileName, int* width, int* height) {
    int slot = g_movies.FirstFreeSlot();
    if (slot < 0) return -1;
    void* memory = ZB_ALLOC_ZEROED(sizeof(MovieRecord));
    if (!memory) return WriteLog("メモリの確保に失敗しました in OpenMovie");
    auto* movie = new (memory) MovieRecord();
    movie->sound = -1;
    g_movies.Place(slot, movie);
    if (OpenTheora(movie, fileName, width, height) != 0) {
        if (OpenMediaMovie(movie, fileName, width, height) != 0) {
            g_movies.Remove(slot);
            FreeMemory(movie);
            return WriteLog("ムービーファイルオープン処理時にエラーが発生しました\n");
        }
        movie->image = &movie->mediaImage;
    }
    movie->stopped = 1;
    movie->playingWanted = 0;
    movie->playType = 1;
    movie->volume = 255;
    movie->checkNumber = g_movies.TakeCheckNumber();
    return g_movies.HandleOfSlot(slot);
}

int CloseMovie(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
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
    if (movie->theora) {
        movie->startTime = StartTimeForFrame(movie->frameRate, GetTheoraFrameNumber(movie->decoder));
        // A sound that has ended stays so until the picture loops; the microsecond clock goes on meanwhile.
        if (movie->sound != -1 && !movie->soundEnded) PlayMovieSound(movie->sound, zb::SoundPlayType(movie, playType));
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
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (movie->stopped) return 0;
    if (movie->theora) {
        // The clock is read before the sound stops, so a stopped sound is not taken for one that ended.
        UpdateMovie(handle);
        if (movie->sound != -1) StopMovieSound(movie->sound);
    } else if (movie->media && PauseMediaMovie(movie) != 0) {
        return 0;
    }
    movie->stopped = 1;
    if (!keepWanted) movie->playingWanted = 0;
    return 0;
}

int TellMovieByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (!movie->theora) return movie->media ? TellMediaMovie(movie) : 0;
    UpdateMovie(handle);
    return int(int64_t(GetTheoraFrameNumber(movie->decoder)) * 1000 / movie->frameRate);
}

int UpdateMovie(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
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
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    movie->updateCallback = callback;
    movie->userData = userData;
    return 0;
}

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
    if (!movie->theora) return movie->media ? SeekMediaMovie(movie, timeMs) : 0;
    if (movie->frameCount <= 0 || movie->frameRate <= 0) return 0;
    int64_t frame = int64_t(double(timeMs) * movie->frameRate / 1000.0);
    if (frame >= movie->frameCount) frame = movie->frameCount - 1;
    SeekTheoraFrame(movie->decoder, int(frame));
    // The clock continues from the frame: the sound is put at the frame's start (rounded up to the
    // millisecond, so that the clock selects this frame and not the one before), the microsecond clock too.
    int frameMs = int(std::ceil(double(frame) * 1000.0 / movie->frameRate));
    if (movie->sound != -1) {
        // A sound shorter than the picture has no place past its end: the microsecond clock carries the
        // picture there, as when the sound ended by itself. Before its end the sound takes the clock again.
        bool pastTheSound = frameMs >= GetMovieSoundLengthMs(movie->sound);
        if (!pastTheSound) {
            SeekMovieSound(movie->sound, frameMs);
            if (movie->soundEnded && !movie->stopped)
                PlayMovieSound(movie->sound, SoundPlayType(movie, movie->playType));
        } else if (!movie->soundEnded) {
            StopMovieSound(movie->sound);
        }
        movie->soundEnded = pastTheSound;
    }
    movie->startTime = StartTimeForFrame(movie->frameRate, int(frame));
    movie->lastUpdateTime = frameMs;
    UpdateMovie(handle);
    return 0;
}

int GetMovieLengthByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    if (!movie) return -1;
    if (!movie->theora) return movie->media ? GetMediaMovieLength(movie) : -1;
    if (movie->frameRate <= 0) return -1;
    return int(double(movie->frameCount) * 1000.0 / movie->frameRate);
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
    int result = 0;
    if (movie->theora && movie->sound != -1)
        result = SetMovieSoundVolume(movie->sound, volume);
    else if (movie->media)
        result = SetMediaMovieVolume(movie, AttenuationOfVolume(volume));
    if (result == 0) movie->volume = volume;
    return result;
}

int GetMovieVolumeByHandle(int handle) {
    MovieRecord* movie = LookUpMovie(handle);
    return movie ? movie->volume : -1;
}

}  // namespace zb
