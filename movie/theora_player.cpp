// The Theora player: the library's own decoder shows the frame the movie's
// clock selects. The clock is the audio track, a stream sound of the same file,
// while it plays; the microsecond clock when there is none or once it has ended.
#include <cmath>

#include "core/clock.h"
#include "file/file_ops.h"
#include "movie/movie_audio.h"
#include "movie/movie_table.h"
#include "movie/theora_movie.h"
#include "sound/sound_system.h"
#include "zblib.h"

namespace zb {
using namespace codec;

namespace {
constexpr int THEORA_STOCK_SIZE = 10;

int64_t NowMicroseconds() { return int64_t(GetTickMicroseconds(0)); }

// The microsecond-clock value at which frame 0 would have been shown, for a clock that continues
// from `frame`. Rounded up by a microsecond, so the frame the clock selects right away is `frame`
// itself and not the one before it (which would read as a loop).
int64_t StartTimeForFrame(double frameRate, int frame) {
    return NowMicroseconds() - int64_t(std::ceil(double(frame) * 1000000.0 / frameRate)) - 1;
}

// The sound's play type for the movie's: a looping movie loops its sound only when the sound lasts as
// long as the picture (to a frame or a tenth of a second, as muxers end tracks); a shorter one plays
// once per pass and the movie starts it again with the picture.
int SoundPlayType(const MovieRecord* movie, int playType) {
    if (!(playType & MOVIE_PLAY_LOOP)) return playType;
    double frameMs = 1000.0 / movie->frameRate;
    double shortBy = movie->frameCount * frameMs - GetMovieSoundLengthMs(movie->sound);
    return shortBy <= (frameMs > 100 ? frameMs : 100) ? playType : SOUND_PLAY_BACK;
}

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
    int64_t target = int64_t(double(clock + MovieFrameLead()) * movie->frameRate * 0.000001);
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

bool UpdateTheora(MovieRecord* movie) {
    if (!movie->stopped) UpdateTheoraMovie(movie);
    return true;
}

void PlayTheora(MovieRecord* movie, int playType) {
    movie->startTime = StartTimeForFrame(movie->frameRate, GetTheoraFrameNumber(movie->decoder));
    // A sound that has ended stays so until the picture loops; the microsecond clock goes on meanwhile.
    if (movie->sound != -1 && !movie->soundEnded) PlayMovieSound(movie->sound, SoundPlayType(movie, playType));
}

int PauseTheora(MovieRecord* movie) {
    // The clock is read before the sound stops, so a stopped sound is not taken for one that ended.
    UpdateMovieRecord(movie);
    if (movie->sound != -1) StopMovieSound(movie->sound);
    return 0;
}

int TellTheora(MovieRecord* movie) {
    UpdateMovieRecord(movie);
    return int(int64_t(GetTheoraFrameNumber(movie->decoder)) * 1000 / movie->frameRate);
}

int SeekTheora(MovieRecord* movie, int timeMs) {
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
    UpdateMovieRecord(movie);
    return 0;
}

int TheoraLength(MovieRecord* movie) {
    if (movie->frameRate <= 0) return -1;
    return int(double(movie->frameCount) * 1000.0 / movie->frameRate);
}

int SetTheoraVolume(MovieRecord* movie, int volume) {
    return movie->sound != -1 ? SetMovieSoundVolume(movie->sound, volume) : 0;
}

void CloseTheora(MovieRecord* movie) {
    CloseTheoraMovie(movie->decoder);
    GetFileOps()->close(movie->file);
    if (movie->sound != -1) DeleteMovieSound(movie->sound);
    movie->decoder = nullptr;
    movie->sound = -1;
    movie->theora = 0;
}
}  // namespace

const MoviePlayer g_theoraPlayer = {
    OpenTheora, UpdateTheora, PlayTheora,      PauseTheora, TellTheora,
    SeekTheora, TheoraLength, SetTheoraVolume, CloseTheora,
};

}  // namespace zb
