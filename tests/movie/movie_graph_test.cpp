// Movie handles and movie graphs through the library as a program uses it:
// the table's limits and check ids, the clock of a soundless movie (moved by
// setting its start time), play types, pause and resume, the graph functions
// on graphs without a movie, and the picture a movie graph draws.
#include <gtest/gtest.h>

#include <cstring>

#include "core/clock.h"
#include "core/memory.h"
#include "file/stream_ops.h"
#include "graphics/graph.h"
#include "movie/movie_table.h"
#include "movie/theora_movie.h"
#include "platform/os/os.h"
#include "platform/render/render_device.h"
#include "sound/sound_converter.h"
#include "tests/graphics/drawing_support.h"
#include "tests/movie/movie_test_support.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
class MovieGraphTest : public DrawingTest {
protected:
    // A soundless 64 x 48 movie of `frames` frames at 30 fps, written to the test's folder.
    std::string WriteMovie(int frames, const char* name = "movie.ogv") {
        EXPECT_TRUE(WriteBytes(name, MakeMovie(SmallMovieOptions(frames))));
        return name;
    }
    static int MovieOf(int graph) {
        GraphRecord* record = LookUpGraph(graph);
        return record ? record->movie : -1;
    }
    // Puts the movie clock of a playing soundless movie at `ms`.
    static void SetClock(int graph, int ms) {
        MovieRecord* movie = LookUpMovie(MovieOf(graph));
        ASSERT_NE(movie, nullptr);
        movie->startTime = int64_t(GetTickMicroseconds(0)) - int64_t(ms) * 1000;
    }
    static int CurrentFrame(int graph) { return GetTheoraFrameNumber(LookUpMovie(MovieOf(graph))->decoder); }
    static int FrameTimeMs(int frame) { return frame * 1000 / 30; }
};

TEST_F(MovieGraphTest, TableHoldsAHundredMoviesAndRefusesStaleHandles) {
    std::string name = WriteMovie(1);
    std::vector<int> movies;
    for (int i = 0; i < MOVIE_TABLE_SIZE; i++) {
        int movie = OpenMovie(name.c_str(), nullptr, nullptr);
        ASSERT_GE(movie, 0) << "open " << i;
        EXPECT_EQ(movie, MOVIE_HANDLE_TYPE | i << 16 | i);
        movies.push_back(movie);
    }
    size_t logLines = ReadLogLines().size();
    EXPECT_EQ(OpenMovie(name.c_str(), nullptr, nullptr), -1);
    EXPECT_EQ(ReadLogLines().size(), logLines) << "a full table logs nothing";

    // A closed movie's handle stays refused when its slot is taken again.
    int stale = movies[7];
    EXPECT_EQ(CloseMovie(stale), 0);
    int reused = OpenMovie(name.c_str(), nullptr, nullptr);
    EXPECT_EQ(reused & 0xFFFF, 7);
    EXPECT_NE(reused, stale);
    EXPECT_EQ(LookUpMovie(stale), nullptr);
    EXPECT_EQ(CloseMovie(stale), -1);
    EXPECT_EQ(PlayMovieByHandle(stale, 1, 0), -1);
    EXPECT_EQ(TellMovieByHandle(stale), -1);
    EXPECT_EQ(UpdateMovie(stale), 0);
    movies[7] = reused;
    for (int bad : {-1, 0, 1 << 27 | 5, MOVIE_HANDLE_TYPE | 100, MOVIE_HANDLE_TYPE | 0x3FF << 16})
        EXPECT_EQ(LookUpMovie(bad), nullptr) << std::hex << bad;
    for (int movie : movies) EXPECT_EQ(CloseMovie(movie), 0);
    EXPECT_EQ(CountOpenMovies(), 0);
}

TEST_F(MovieGraphTest, CheckIdsWrapAfter2047) {
    std::string name = WriteMovie(1);
    int kept = OpenMovie(name.c_str(), nullptr, nullptr);  // slot 0
    int keptId = (kept >> 16) & 0x7FF, last = -1;
    for (int i = 1; i < HANDLE_CHECK_NUMBERS; i++) {
        last = OpenMovie(name.c_str(), nullptr, nullptr);
        ASSERT_EQ(CloseMovie(last), 0);
    }
    EXPECT_EQ((last >> 16) & 0x7FF, (keptId + 2047) % 2048);
    CloseMovie(kept);
    int wrapped = OpenMovie(name.c_str(), nullptr, nullptr);
    EXPECT_EQ(wrapped, kept) << "2,048 opens later the same slot and check id come round again";
    CloseMovie(wrapped);
}

TEST_F(MovieGraphTest, MovieGraphDrawsTheCurrentFrameAtItsPlace) {
    OgvOptions options = SmallMovieOptions(30);
    std::vector<uint8_t> bytes = MakeMovie(options);
    ASSERT_TRUE(WriteBytes("movie.ogv", bytes));
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(bytes);
    int graph = OpenMovieGraph("movie.ogv", 0);
    ASSERT_GE(graph, 0);
    int width = 0, height = 0;
    QueryGraphSize(graph, &width, &height);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    for (int frame : {0, 7, 29, 2}) {
        SCOPED_TRACE(frame);
        // The clock runs on while the graph is drawn: on a loaded machine the draw can land past the frame's
        // end, so the clock is set again until the frame drawn is the one asked for.
        Frame shown;
        for (int attempt = 0; attempt < 20; attempt++) {
            SetClock(graph, FrameTimeMs(frame) + 5);
            ClearDrawTarget();
            ASSERT_EQ(BlitGraph(0, 128, graph, 1), 0);
            shown = Present();
            if (CurrentFrame(graph) == frame) break;
        }
        EXPECT_EQ(CurrentFrame(graph), frame);
        std::vector<uint32_t> expected = ExpectedXrgb(reference[frame]);
        int wrong = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) wrong += shown.At(x, 128 + y) != (expected[y * 64 + x] & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << "pixels that differ from the table formula";
    }
    EXPECT_EQ(DeleteGraph(graph), 0);
    EXPECT_EQ(CountOpenMovies(), 0) << "deleting the graph closes its movie";
}

TEST_F(MovieGraphTest, WhileFlipsWaitTheFrameIsChosenForTheBlankItIsShownAt) {
    // The display clock stands still where each case puts it (a blank begins at every sixtieth of a second
    // and lasts a twentieth of the period); the lead is the time to the next blank and half a period.
    struct StillClock {
        uint64_t now;
        static uint64_t Now(void* self) { return static_cast<StillClock*>(self)->now; }
        static void Sleep(void*, uint64_t) {}
    } display{0};
    RenderDisplayClock installed{StillClock::Now, StillClock::Sleep, &display};
    SetRenderDisplayClock(&installed);
    constexpr uint64_t kSecond = 1000000;  // a blank begins here
    struct Case {
        int wait;
        uint64_t intoPeriod;
        int64_t lead, tolerance;
    };
    const Case cases[] = {
        {0, 1000, 0, 0},                      // flips do not wait: nothing to lead by
        {1, 1000, 16666 - 1000 + 8333, 900},  // just past the blank: nearly a whole period to the next
        {1, 12000, 16666 - 12000 + 8333, 900},
        {1, 100, 16666 + 8333, 900},  // in the blank: a flip now waits for the one after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intoPeriod);
        SetWaitForVerticalSync(c.wait);
        display.now = kSecond + c.intoPeriod;
        EXPECT_NEAR(double(zb::MovieFrameLead()), double(c.lead), double(c.tolerance));
    }

    // 10 ms into frame 3 by the clock: shown 25 ms later, that is frame 4's time; without the wait, frame 3.
    std::string name = WriteMovie(30);
    int graph = OpenMovieGraph(name.c_str(), 0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    display.now = kSecond + 1000;
    for (auto [wait, frame] : {std::pair{1, 4}, std::pair{0, 3}}) {
        SetWaitForVerticalSync(wait);
        SetClock(graph, FrameTimeMs(3) + 10);
        ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
        EXPECT_EQ(CurrentFrame(graph), frame) << "flips waiting: " << wait;
    }
    SetWaitForVerticalSync(0);
    SetRenderDisplayClock(nullptr);
    EXPECT_EQ(DeleteGraph(graph), 0);
}

TEST_F(MovieGraphTest, ADrawBeforeTheFrameChangesKeepsTheFrameBefore) {
    // Frames go straight into the graph's texture; a draw of the graph waiting in the batch must still show
    // the frame it was drawn with, the draw after the change the new one.
    OgvOptions options = SmallMovieOptions(30);
    std::vector<uint8_t> bytes = MakeMovie(options);
    ASSERT_TRUE(WriteBytes("movie.ogv", bytes));
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(bytes);
    int graph = OpenMovieGraph("movie.ogv", 0);
    ASSERT_GE(graph, 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    SetClock(graph, FrameTimeMs(3) + 5);
    ClearDrawTarget();
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    SetClock(graph, FrameTimeMs(11) + 5);
    ASSERT_EQ(BlitGraph(100, 0, graph, 0), 0);
    Frame shown = Present();
    EXPECT_EQ(LookUpMovie(MovieOf(graph))->graphFrame, 11) << "the frame went straight into the graph";
    for (auto [left, frame] : {std::pair{0, 3}, std::pair{100, 11}}) {
        std::vector<uint32_t> expected = ExpectedXrgb(reference[frame]);
        int wrong = 0;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) wrong += shown.At(left + x, y) != (expected[y * 64 + x] & 0xFFFFFF);
        EXPECT_EQ(wrong, 0) << "frame " << frame << " drawn at " << left;
    }
    EXPECT_EQ(DeleteGraph(graph), 0);
}

TEST_F(MovieGraphTest, PlayTypesAndAPlayingMovieLeftAlone) {
    int graph = OpenMovieGraph(WriteMovie(20).c_str(), 0);
    ASSERT_GE(graph, 0);
    MovieRecord* movie = LookUpMovie(MovieOf(graph));
    EXPECT_EQ(movie->stopped, 1);
    EXPECT_EQ(movie->playType, 1);
    ASSERT_EQ(StartMovieGraph(graph, 0, 0), 0);
    EXPECT_EQ(movie->playType, 1) << "0 plays once, as 1";
    EXPECT_EQ(StartMovieGraph(graph, 3, 0), 0);
    EXPECT_EQ(movie->playType, 1) << "a playing movie keeps its play type";
    PauseMovieByHandle(MovieOf(graph), 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    EXPECT_EQ(movie->playType, 3);
    PauseMovieByHandle(MovieOf(graph), 0);
    ASSERT_EQ(StartMovieGraph(graph, -1, 0), 0);
    EXPECT_EQ(movie->playType, 3) << "-1 repeats the last type";
    EXPECT_EQ(movie->stopped, 0);
    PauseMovieByHandle(MovieOf(graph), 0);
    EXPECT_EQ(StartMovieGraph(graph, 3, 1), 0);
    EXPECT_EQ(movie->stopped, 1) << "resume-only does not start a movie the program paused";
}

TEST_F(MovieGraphTest, SoundlessMovieWithoutLoopStopsOnItsLastFrame) {
    int graph = OpenMovieGraph(WriteMovie(20).c_str(), 0);
    ASSERT_EQ(StartMovieGraph(graph, 1, 0), 0);
    SetClock(graph, 5000);
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(19));
    MovieRecord* movie = LookUpMovie(MovieOf(graph));
    EXPECT_EQ(movie->stopped, 0) << "the update that reaches the last frame does not stop it yet";
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(19));
    EXPECT_EQ(movie->stopped, 1);
    EXPECT_EQ(movie->playingWanted, 0);
    EXPECT_EQ(GetLastUpdateTimeMovieToGraph(graph), 5000);
    SetClock(graph, 9000);
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(19));
    EXPECT_EQ(CurrentFrame(graph), 19);
}

TEST_F(MovieGraphTest, SoundlessLoopWrapsTellWhileTheUpdateTimeKeepsGrowing) {
    int graph = OpenMovieGraph(WriteMovie(20).c_str(), 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    struct Step {
        int clockMs, frame;
    } steps[] = {{100, 3}, {600, 18}, {700, 1}, {1400, 2}, {2050, 1}};
    for (const Step& step : steps) {
        SetClock(graph, step.clockMs);
        EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(step.frame)) << "clock " << step.clockMs;
        // Only the told time wraps with the loop; this one must equal the clock as set, even after
        // three rounds.
        EXPECT_EQ(GetLastUpdateTimeMovieToGraph(graph), step.clockMs);
        ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
        EXPECT_EQ(CurrentFrame(graph), step.frame);
    }
}

TEST_F(MovieGraphTest, PauseAndResumeKeepTheShownFrame) {
    int graph = OpenMovieGraph(WriteMovie(60).c_str(), 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    // 343 ms is 10.29 frames, so the clock stands inside frame 10 and not on its edge.
    SetClock(graph, FrameTimeMs(10) + 10);
    // Drawing makes frame 10 the shown frame before the pause, and that is the frame the movie
    // must resume from.
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    int movie = MovieOf(graph);
    ASSERT_EQ(PauseMovieByHandle(movie, 0), 0);
    // More than three frame times, so a clock that kept running through the pause would show in
    // the next check.
    OsSleep(120);
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(10)) << "a paused movie stands still";
    ASSERT_EQ(StartMovieGraph(graph, -1, 0), 0);
    EXPECT_EQ(TellMovieToGraph(graph), FrameTimeMs(10)) << "playing resumes from the shown frame";
    EXPECT_EQ(CurrentFrame(graph), 10);
    OsSleep(100);
    int tell = TellMovieToGraph(graph);
    // Resuming at frame 10's time, 333 ms, and sleeping 100 ms gives 433 ms, or 12.99 frames, so
    // 12 is the lowest frame to expect. The upper bound leaves about 100 ms for a sleep that runs
    // long.
    EXPECT_GE(tell, FrameTimeMs(12));
    EXPECT_LE(tell, FrameTimeMs(16));
}

TEST_F(MovieGraphTest, PausingAllMoviesResumesOnlyThoseThatWerePlaying) {
    std::string name = WriteMovie(30);
    int playing = OpenMovieGraph(name.c_str(), 0), paused = OpenMovieGraph(name.c_str(), 0);
    ASSERT_EQ(StartMovieGraph(playing, 3, 0), 0);
    MovieRecord* a = LookUpMovie(MovieOf(playing));
    MovieRecord* b = LookUpMovie(MovieOf(paused));
    ASSERT_EQ(PauseAllMovies(), 0);
    EXPECT_EQ(a->stopped, 1);
    EXPECT_EQ(a->playingWanted, 1);
    ASSERT_EQ(ResumeAllMovies(), 0);
    EXPECT_EQ(a->stopped, 0);
    EXPECT_EQ(b->stopped, 1);
    EXPECT_EQ(b->playingWanted, 0);
}

TEST_F(MovieGraphTest, GraphFunctionsOnGraphsWithoutAMovie) {
    int picture = GraphOf(MakeXrgbImage(8, 8, [](int, int) { return 0x123456u; }));
    ASSERT_GE(picture, 0);
    // A valid graph without a movie is no error for starting or telling, which give 0. The last
    // update time has no value to give and answers -1, the same as for an invalid handle.
    EXPECT_EQ(StartMovieGraph(picture, 3, 0), 0);
    EXPECT_EQ(TellMovieToGraph(picture), 0);
    EXPECT_EQ(GetLastUpdateTimeMovieToGraph(picture), -1);
    // The last value keeps the low 16 bits of a live handle and changes the part above them, so a
    // lookup by slot alone would wrongly accept it.
    for (int invalid : {-1, 12345, picture + (1 << 16)}) {
        EXPECT_EQ(StartMovieGraph(invalid, 3, 0), -1);
        EXPECT_EQ(TellMovieToGraph(invalid), -1);
        EXPECT_EQ(GetLastUpdateTimeMovieToGraph(invalid), -1);
    }
}

TEST_F(MovieGraphTest, AFileThatIsNoMovieFailsWithTheOpenErrorAndKeepsNoSlot) {
    ASSERT_TRUE(WriteBytes("notes.txt", {'h', 'e', 'l', 'l', 'o', '\n'}));
    EXPECT_EQ(OpenMovieGraph("notes.txt", 0), -1);
    EXPECT_EQ(CountOpenMovies(), 0);
    std::vector<std::string> lines = ReadLogLines();
    // The decoder refuses a file silently, so this message about an error while opening the movie
    // file has to come from the layers above it. All lines are searched because its place in the
    // log is not fixed.
    bool openError = false;
    for (const std::string& line : lines)
        openError |= line.find("ムービーファイルオープン処理時にエラーが発生しました") != std::string::npos;
    EXPECT_TRUE(openError);
}

TEST_F(MovieGraphTest, EndingTheLibraryWithMoviesOpenLeavesNothing) {
    std::string name = WriteMovie(30);
    for (int i = 0; i < 3; i++) {
        int graph = OpenMovieGraph(name.c_str(), 0);
        ASSERT_GE(graph, 0);
        // The movies are left playing and drawn, so the shutdown meets decoders that are in use.
        StartMovieGraph(graph, 3, 0);
        BlitGraph(0, 0, graph, 0);
    }
    // Deleting the graphs cannot close this one, so the shutdown must also go through the movies
    // themselves.
    OpenMovie(name.c_str(), nullptr, nullptr);  // a movie of no graph
    TerminateLibrary();
    EXPECT_EQ(CountOpenMovies(), 0);
}
}  // namespace

namespace {
// With the drawing device running, the decoder also fills a YUV surface: the planes as libtheora decodes
// them in the surface's layout, and nothing at all for a picture that is not 4:2:0.
TEST_F(MovieGraphTest, DecoderFillsTheYuvSurfaceInItsLayout) {
    for (int chroma : {420, 444}) {
        SCOPED_TRACE(chroma);
        OgvOptions options = SmallMovieOptions(6);
        // 4:2:0 has chroma planes of half the width and height, which is what the surface can
        // hold; 4:4:4 has them at full size.
        options.chroma = chroma;
        MemoryMovie opened(MakeMovie(options));
        ASSERT_NE(opened.movie, nullptr);
        IDirect3DSurface9* surface = GetTheoraYuvSurface(opened.movie);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(GetTheoraYuvSurfaceFormat(opened.movie), uint32_t(D3DFMT_YV12));
        std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        // Fills all three planes with a marker after opening, so that any byte written later can
        // be told from one left alone. With a pitch of 64 that is 4608 bytes: 3072 for Y and 768
        // for each chroma plane.
        memset(locked.pBits, 0x77, size_t(locked.Pitch) * 48 * 3 / 2);
        surface->UnlockRect();
        AdvanceTheoraFrame(opened.movie, 4);
        // The arguments ask for the surface and not for the frame image.
        ASSERT_EQ(RefreshTheoraFrame(opened.movie, 0, 1), 1);
        EXPECT_EQ(RefreshTheoraFrame(opened.movie, 0, 1), 0) << "marked up to date either way";
        ASSERT_EQ(surface->LockRect(&locked, nullptr, 0), D3D_OK);
        const auto* bytes = static_cast<const uint8_t*>(locked.pBits);
        const ReferenceFrame& frame = reference[4];
        int wrongY = 0, wrongV = 0, wrongU = 0, untouched = 0;
        // YV12 stores V before U, each with half the pitch and half the rows. With a pitch of 64,
        // V begins at byte 3072 and U at 3840.
        const uint8_t* vPlane = bytes + size_t(locked.Pitch) * 48;
        const uint8_t* uPlane = vPlane + size_t(locked.Pitch / 2) * 24;
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                // The surface is stepped by its pitch, the reference by the plain width, because
                // its rows are stored without padding.
                wrongY += bytes[y * locked.Pitch + x] != frame.y[y * 64 + x];
                untouched += bytes[y * locked.Pitch + x] == 0x77;
            }
        if (chroma == 420) {
            for (int y = 0; y < 24; y++)
                for (int x = 0; x < 32; x++) {
                    wrongV += vPlane[y * (locked.Pitch / 2) + x] != frame.v[y * 32 + x];
                    wrongU += uPlane[y * (locked.Pitch / 2) + x] != frame.u[y * 32 + x];
                }
            EXPECT_EQ(wrongY + wrongV + wrongU, 0);
        } else {
            EXPECT_EQ(untouched, 64 * 48) << "a 4:4:4 picture leaves the surface as it was";
        }
        surface->UnlockRect();
    }
}
}  // namespace

namespace {
// A movie with a Vorbis track plays it as a stream sound, and the sound's play time is the movie clock.
TEST_F(MovieGraphTest, AudioTrackIsTheClock) {
    OgvOptions options = SmallMovieOptions(90);
    options.audio = true;
    options.audioRate = 22050;
    options.audioChannels = 1;
    ASSERT_TRUE(WriteBytes("movie.ogv", MakeMovie(options)));
    int graph = OpenMovieGraph("movie.ogv", 0);
    ASSERT_GE(graph, 0);
    MovieRecord* movie = LookUpMovie(MovieOf(graph));
    ASSERT_GE(movie->sound, 0) << "the audio track was not loaded";
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    EXPECT_EQ(CheckSoundPlaying(movie->sound), 1);
    OsSleep(400);
    ProcessWindowMessages();
    int tell = TellMovieToGraph(graph), last = GetLastUpdateTimeMovieToGraph(graph);
    int soundTime = GetSoundTime(movie->sound);
    EXPECT_GT(last, 200);
    EXPECT_LE(last, soundTime) << "the update time is a reading of the sound's clock";
    EXPECT_EQ(CurrentFrame(graph), int(int64_t(last) * 1000 * 30 / 1000000));
    EXPECT_EQ(tell, FrameTimeMs(CurrentFrame(graph)));
    PauseMovieByHandle(MovieOf(graph), 0);
    EXPECT_EQ(CheckSoundPlaying(movie->sound), 0) << "pausing the movie stops its sound";
    int paused = TellMovieToGraph(graph);
    OsSleep(150);
    EXPECT_EQ(TellMovieToGraph(graph), paused);
}
}  // namespace

namespace {
// A Vorbis track shorter than the picture: vorbisfile, opened over the whole movie, starts past the
// track's data unless it is put back at its start, so the track gave no sound at all.
TEST_F(MovieGraphTest, AudioTrackShorterThanThePictureGivesAllItsSamples) {
    for (int milliseconds : {500, 1000}) {
        SCOPED_TRACE(milliseconds);
        OgvOptions options = SmallMovieOptions(120);
        options.audio = true;
        options.audioMilliseconds = milliseconds;
        std::vector<uint8_t> bytes = MakeMovie(options);
        StreamHandle stream = OpenMemoryStream(bytes.data(), bytes.size());
        ASSERT_NE(stream, 0u);
        SoundConverter converter;
        ASSERT_EQ(OpenSoundConverter(GetMemoryStreamOps(), stream, &converter), 0);
        WAVEFORMATEX format{};
        void* pcm = nullptr;
        int pcmSize = 0;
        ASSERT_EQ(ConvertWholeSound(&converter, &format, &pcm, &pcmSize), 0);
        EXPECT_EQ(pcmSize, milliseconds * 441 / 10 * 4);
        int loud = 0;
        for (int i = 0; i < pcmSize / 2; i++) loud += abs(static_cast<const int16_t*>(pcm)[i]) > 1000;
        EXPECT_GT(loud, pcmSize / 20) << "the tone is there";
        FreeMemory(pcm);
        CloseSoundConverter(&converter);
        GetMemoryStreamOps()->close(stream);
    }
}

// Once a short track has ended, the microsecond clock carries the picture on to its end; a looping movie
// then starts picture and sound again together, one that does not loop stops on its last frame.
TEST_F(MovieGraphTest, AudioTrackThatEndsFirstLeavesTheClockRunningToThePicturesEnd) {
    OgvOptions options = SmallMovieOptions(120);  // 4 s of picture
    options.audio = true;
    options.audioMilliseconds = 500;
    ASSERT_TRUE(WriteBytes("movie.ogv", MakeMovie(options)));
    for (int playType : {3, 1}) {
        SCOPED_TRACE(playType);
        int graph = OpenMovieGraph("movie.ogv", 0);
        ASSERT_GE(graph, 0);
        MovieRecord* movie = LookUpMovie(MovieOf(graph));
        ASSERT_GE(movie->sound, 0);
        ASSERT_EQ(StartMovieGraph(graph, playType, 0), 0);
        int64_t start = GetTickMicroseconds(0);
        while (CheckSoundPlaying(movie->sound) == 1 && GetTickMicroseconds(0) - start < 10000000) {
            ProcessWindowMessages();
            TellMovieToGraph(graph);
            OsSleep(5);
        }
        ASSERT_EQ(CheckSoundPlaying(movie->sound), 0) << "a looping movie loops a short sound only with the picture";
        EXPECT_GE(GetSoundTime(movie->sound), 400);
        int ended = TellMovieToGraph(graph);
        OsSleep(150);
        ProcessWindowMessages();
        EXPECT_GT(TellMovieToGraph(graph), ended) << "the picture goes on after the sound";
        EXPECT_EQ(CheckSoundPlaying(movie->sound), 0);

        movie->startTime = int64_t(GetTickMicroseconds(0)) - 3900000;  // the clock near the picture's end
        TellMovieToGraph(graph);
        EXPECT_GE(CurrentFrame(graph), 117);
        EXPECT_LE(CurrentFrame(graph), 118);
        movie->startTime = int64_t(GetTickMicroseconds(0)) - 4100000;  // and past it
        TellMovieToGraph(graph);
        if (playType == 3) {
            EXPECT_EQ(CurrentFrame(graph), 0) << "the picture starts again";
            EXPECT_EQ(CheckSoundPlaying(movie->sound), 1) << "and its sound with it";
            EXPECT_EQ(movie->stopped, 0);
        } else {
            EXPECT_EQ(CurrentFrame(graph), 119);
            TellMovieToGraph(graph);
            EXPECT_EQ(movie->stopped, 1) << "both have ended";
            EXPECT_EQ(CheckSoundPlaying(movie->sound), 0);
        }
        EXPECT_EQ(DeleteGraph(graph), 0);
    }
}
}  // namespace

namespace {
// A movie whose first frame never comes (headers only, or cut inside the first picture's page) shows black,
// not what the memory of its picture held before (in practice the last movie's picture).
TEST_F(MovieGraphTest, MovieWithoutADecodableFirstFrameShowsBlack) {
    OgvOptions options = SmallMovieOptions(30);
    std::vector<uint8_t> whole = MakeMovie(options);
    std::vector<uint8_t> headersOnly = MakeMovie(SmallMovieOptions(0));
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + headersOnly.size() + 40);
    struct Case {
        const char* name;
        const std::vector<uint8_t>& bytes;
    } cases[] = {{"headers only", headersOnly}, {"cut after the headers", cut}};
    ASSERT_TRUE(WriteBytes("whole.ogv", whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int previous = OpenMovieGraph("whole.ogv", 0);  // a picture in the memory the next one may get
        ASSERT_GE(previous, 0);
        ASSERT_EQ(StartMovieGraph(previous, 3, 0), 0);
        SetClock(previous, FrameTimeMs(12) + 5);
        ASSERT_EQ(BlitGraph(0, 0, previous, 0), 0);
        Present();
        EXPECT_EQ(DeleteGraph(previous), 0);

        ASSERT_TRUE(WriteBytes("broken.ogv", c.bytes));
        int graph = OpenMovieGraph("broken.ogv", 0);
        ASSERT_GE(graph, 0);
        ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
        DrawRectangle(0, 128, 64, 128 + 48, 0xFFFFFF, 1);
        ASSERT_EQ(BlitGraph(0, 128, graph, 0), 0);
        Frame shown = Present();
        EXPECT_EQ(shown.Count(0, 128, 64, 128 + 48, 0x000000), 64 * 48);
        EXPECT_EQ(DeleteGraph(graph), 0);
    }
}
}  // namespace

namespace {
// The graph has the picture's size and shows the picture alone, not the coded frame's padding.
TEST_F(MovieGraphTest, MovieGraphHasThePicturesSizeAndShowsOnlyThePicture) {
    OgvOptions options = SmallMovieOptions(3);
    options.pictureWidth = 322, options.pictureHeight = 242, options.pictureX = 3, options.pictureY = 5;
    std::vector<uint8_t> bytes = MakeMovie(options);
    ASSERT_TRUE(WriteBytes("movie.ogv", bytes));
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(bytes);
    ASSERT_EQ(reference[0].yWidth, 336);
    int graph = OpenMovieGraph("movie.ogv", 0);
    ASSERT_GE(graph, 0);
    int width = 0, height = 0;
    QueryGraphSize(graph, &width, &height);
    EXPECT_EQ(width, 322);
    EXPECT_EQ(height, 242);
    DrawRectangle(0, 0, 640, 480, 0xFF00FF, 1);
    ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
    Frame shown = Present();
    std::vector<uint32_t> expected = ExpectedXrgb(reference[0]);
    int wrong = 0;
    for (int y = 0; y < 242; y++)
        for (int x = 0; x < 322; x++) wrong += shown.At(x, y) != (expected[(y + 5) * 336 + x + 3] & 0xFFFFFF);
    EXPECT_EQ(wrong, 0) << "pixels that are not the picture's";
    EXPECT_EQ(shown.Count(322, 0, 340, 260, 0xFF00FF) + shown.Count(0, 242, 322, 260, 0xFF00FF), 18 * 260 + 322 * 18)
        << "nothing is drawn beside or below the picture";
    EXPECT_EQ(DeleteGraph(graph), 0);
}
}  // namespace

namespace {
// A track as long as the picture loops by itself, without a stop, and the picture follows it round.
TEST_F(MovieGraphTest, AudioTrackAsLongAsThePictureLoopsWithoutAStop) {
    OgvOptions options = SmallMovieOptions(15);  // half a second
    options.audio = true;
    options.audioRate = 22050;
    options.audioChannels = 1;
    ASSERT_TRUE(WriteBytes("movie.ogv", MakeMovie(options)));
    int graph = OpenMovieGraph("movie.ogv", 0);
    ASSERT_GE(graph, 0);
    MovieRecord* movie = LookUpMovie(MovieOf(graph));
    ASSERT_GE(movie->sound, 0);
    ASSERT_EQ(StartMovieGraph(graph, 3, 0), 0);
    int64_t start = GetTickMicroseconds(0);
    int previous = 0, loops = 0;
    while (loops < 2 && GetTickMicroseconds(0) - start < 10000000) {
        ProcessWindowMessages();
        int tell = TellMovieToGraph(graph);
        loops += tell < previous;
        previous = tell;
        ASSERT_EQ(CheckSoundPlaying(movie->sound), 1) << "the sound never stops";
        ASSERT_EQ(movie->soundEnded, 0);
        OsSleep(5);
    }
    EXPECT_EQ(loops, 2);
    EXPECT_EQ(DeleteGraph(graph), 0);
}
}  // namespace
}  // namespace zb
