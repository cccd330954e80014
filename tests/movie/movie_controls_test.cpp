// Playback control of one movie graph through the public functions: pause
// and resume, seeking (picture, clock and sound), the length, the end of a
// movie played once (with and without a sound) and the volume.
#include <gtest/gtest.h>

#include "core/clock.h"
#include "graphics/graph.h"
#include "movie/movie_table.h"
#include "movie/theora_movie.h"
#include "platform/os/os.h"
#include "tests/graphics/drawing_support.h"
#include "tests/movie/movie_test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;

namespace {
class MovieControls : public DrawingTest {
protected:
    // A soundless 64 x 48 movie of `frames` frames at 30 fps.
    static int OpenSoundless(int frames) {
        EXPECT_TRUE(WriteBytes("movie.ogv", MakeMovie(SmallMovieOptions(frames))));
        return OpenMovieGraph("movie.ogv", 0);
    }
    static MovieRecord* Movie(int graph) { return LookUpMovie(LookUpGraph(graph)->movie); }
    // Puts the clock of a playing soundless movie at `ms`.
    static void SetClock(int graph, int ms) {
        Movie(graph)->startTime = int64_t(GetTickMicroseconds(0)) - int64_t(ms) * 1000;
    }
    static int CurrentFrame(int graph) { return GetTheoraFrameNumber(Movie(graph)->decoder); }
    static int FrameTimeMs(int frame) { return frame * 1000 / 30; }
};
}  // namespace

TEST_F(MovieControls, PauseAndResumeOneMovieGraph) {
    int graph = OpenSoundless(60), other = OpenSoundless(60);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    ASSERT_EQ(StartMovieGraph(other, 3, 0), 0);
    SetClock(graph, FrameTimeMs(10) + 10);
    ASSERT_EQ(PauseMovieGraph(graph), 0);
    EXPECT_EQ(CurrentFrame(graph), 10) << "the pause shows the frame of its moment";
    OsSleep(100);
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(10));
    EXPECT_EQ(Movie(other)->stopped, 0) << "only that movie pauses";
    ASSERT_EQ(ResumeMovieGraph(graph), 0);
    EXPECT_EQ(Movie(graph)->playType, 3) << "with its last play type";
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(10)) << "on from the paused frame";
    EXPECT_EQ(ResumeMovieGraph(graph), 0) << "a playing movie is left alone";

    int plain = GraphOf(MakeXrgbImage(8, 8, Pattern));
    EXPECT_EQ(PauseMovieGraph(plain), 0);
    EXPECT_EQ(ResumeMovieGraph(plain), 0);
    EXPECT_EQ(PauseMovieGraph(-1), -1);
    EXPECT_EQ(ResumeMovieGraph(graph + 1), -1);
}

TEST_F(MovieControls, SeekMovesPictureAndClock) {
    int graph = OpenSoundless(60);
    struct Case {
        int ms, frame;
    };
    // Not yet started: the graph shows the frame at once.
    for (Case c : {Case{1000, 30}, Case{FrameTimeMs(7) + 1, 7}, Case{99999, 59}, Case{-50, 0}, Case{1500, 45}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(SeekMovieToGraph(graph, c.ms), 0);
        EXPECT_EQ(CurrentFrame(graph), c.frame);
        EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(c.frame));
    }
    // Playing: the clock goes on from the frame sought.
    ASSERT_EQ(StartMovieGraph(graph, 1, 0), 0);
    ASSERT_EQ(SeekMovieToGraph(graph, 500), 0);
    EXPECT_EQ(Movie(graph)->stopped, 0);
    int tell = TellMovieToGraph(graph);
    EXPECT_GE(tell, FrameTimeMs(15));
    OsSleep(100);
    tell = TellMovieToGraph(graph);
    EXPECT_GE(tell, FrameTimeMs(17)) << "it plays on";
    EXPECT_EQ(SeekMovieToGraph(-1, 0), -1);
    EXPECT_EQ(SeekMovieToGraph(GraphOf(MakeXrgbImage(8, 8, Pattern)), 0), -1) << "a graph without a movie";
}

TEST_F(MovieControls, LengthOfTheMovie) {
    struct Case {
        int frames, ms;
    };
    for (Case c : {Case{60, 2000}, Case{45, 1500}, Case{1, 33}}) {
        int graph = OpenSoundless(c.frames);
        EXPECT_EQ(GetMovieLengthToGraph(graph), c.ms) << c.frames;
        ReleaseGraph(graph);
    }
    EXPECT_EQ(GetMovieLengthToGraph(-1), -1);
    EXPECT_EQ(GetMovieLengthToGraph(GraphOf(MakeXrgbImage(8, 8, Pattern))), -1);
}

TEST_F(MovieControls, ASoundlessMoviePlayedOnceEndsOnItsLastFrame) {
    int once = OpenSoundless(20), looped = OpenSoundless(20);
    EXPECT_EQ(CheckMovieEndedToGraph(once), 0) << "not started";
    ASSERT_EQ(StartMovieGraph(once, 1, 0), 0);
    ASSERT_EQ(StartMovieGraph(looped, 3, 0), 0);
    SetClock(once, 400);
    EXPECT_EQ(CheckMovieEndedToGraph(once), 0) << "half way";
    ASSERT_EQ(PauseMovieGraph(once), 0);
    EXPECT_EQ(CheckMovieEndedToGraph(once), 0) << "paused half way";
    ASSERT_EQ(ResumeMovieGraph(once), 0);
    SetClock(once, 5000);
    SetClock(looped, 5000);
    TellMovieToGraph(once);  // reaches the last frame
    EXPECT_EQ(CheckMovieEndedToGraph(once), 1);
    EXPECT_EQ(CurrentFrame(once), 19);
    EXPECT_EQ(CheckMovieEndedToGraph(looped), 0) << "a looping movie never ends";
    // Sought back to the start it plays again.
    ASSERT_EQ(SeekMovieToGraph(once, 0), 0);
    EXPECT_EQ(CheckMovieEndedToGraph(once), 0);
    ASSERT_EQ(StartMovieGraph(once, -1, 0), 0);
    EXPECT_EQ(Movie(once)->stopped, 0);
    EXPECT_LE(CurrentFrame(once), 2);
    EXPECT_EQ(CheckMovieEndedToGraph(-1), -1);
}

namespace {
// Plays the movie graph, drawing it, until it has ended or 10 s have passed (a loaded machine); whether it ended.
bool PlaysToItsEnd(int graph) {
    for (int i = 0; i < 2000; ++i) {
        ProcessWindowMessages();
        BlitGraph(0, 0, graph, 0);
        if (CheckMovieEndedToGraph(graph) == 1) return true;
        OsSleep(5);
    }
    return false;
}
}  // namespace

TEST_F(MovieControls, AMovieWithASoundEndsWithItsSound) {
    int graph = OpenMovieGraph(THEORA_VORBIS_MOVIE, 0);  // one second, 30 frames
    ASSERT_GE(graph, 0);
    MovieRecord* movie = Movie(graph);
    ASSERT_GE(movie->sound, 0);
    EXPECT_EQ(GetMovieLengthToGraph(graph), 1000);
    ASSERT_EQ(StartMovieGraph(graph, 1, 0), 0);
    EXPECT_EQ(CheckMovieEndedToGraph(graph), 0);
    ASSERT_TRUE(PlaysToItsEnd(graph));
    EXPECT_GE(GetSoundTime(movie->sound), 900) << "the sound played through";
    EXPECT_EQ(CurrentFrame(graph), movie->frameCount - 1) << "on its last frame";
    EXPECT_EQ(CheckSoundPlaying(movie->sound), 0);
    EXPECT_EQ(movie->stopped, 1);
    EXPECT_EQ(CheckMovieEndedToGraph(graph), 1) << "it stays ended";

    // Sought back, the sound goes with the picture, and it plays to its end once more.
    ASSERT_EQ(SeekMovieToGraph(graph, 200), 0);
    EXPECT_EQ(CurrentFrame(graph), 6);
    EXPECT_EQ(GetSoundTime(movie->sound), 200);
    EXPECT_EQ(CheckMovieEndedToGraph(graph), 0);
    ASSERT_EQ(ResumeMovieGraph(graph), 0);
    EXPECT_GE(TellMovieToGraph(graph), FrameTimeMs(6));
    ASSERT_TRUE(PlaysToItsEnd(graph));
}

TEST_F(MovieControls, ALoopingMovieWithASoundNeverEnds) {
    int graph = OpenMovieGraph(THEORA_VORBIS_MOVIE, 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    // Past its length (by its own sound's clock, whatever the machine's load), it plays on.
    int wraps = 0, last = 0;
    for (int i = 0; i < 2000 && wraps == 0; ++i) {
        ProcessWindowMessages();
        int now = GetSoundTime(Movie(graph)->sound);
        if (now < last) ++wraps;
        last = now;
        EXPECT_EQ(CheckMovieEndedToGraph(graph), 0);
        OsSleep(5);
    }
    EXPECT_EQ(wraps, 1) << "the sound looped";
    EXPECT_EQ(Movie(graph)->stopped, 0);
}

TEST_F(MovieControls, VolumeGoesToTheMoviesSound) {
    int graph = OpenMovieGraph(THEORA_VORBIS_MOVIE, 0);
    MovieRecord* movie = Movie(graph);
    EXPECT_EQ(GetMovieVolumeToGraph(graph), 255);
    ASSERT_EQ(SetMovieVolumeToGraph(graph, 100), 0);
    EXPECT_EQ(GetMovieVolumeToGraph(graph), 100);
    EXPECT_EQ(GetSoundVolume(movie->sound), 100);
    ASSERT_EQ(SetMovieVolumeToGraph(graph, 300), 0);
    EXPECT_EQ(GetMovieVolumeToGraph(graph), 255) << "clamped";
    int soundless = OpenSoundless(10);
    EXPECT_EQ(SetMovieVolumeToGraph(soundless, 0), 0);
    EXPECT_EQ(GetMovieVolumeToGraph(soundless), 0);
    EXPECT_EQ(SetMovieVolumeToGraph(-1, 10), -1);
    EXPECT_EQ(GetMovieVolumeToGraph(GraphOf(MakeXrgbImage(8, 8, Pattern))), -1);
}

}  // namespace zb
