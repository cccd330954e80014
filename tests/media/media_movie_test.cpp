// Movie files other than Theora through the movie table: OpenMovie on an MP4
// or WebM hands it to the media service; the update callback gets each new
// picture as a 24-bit image top row first; the clock, pause, the end and the
// loop; a file inside an archive played from a temporary copy that is gone
// after closing; and the log lines of a file the service cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/clock.h"
#include "movie/movie_table.h"
#include "platform/audio/audio_device.h"
#include "tests/media/media_test_support.h"
#include "tests/support/test_support.h"
#include "zblib.h"

namespace zb {
using namespace dsound;
using namespace dshow;
using namespace codec;

namespace fs = std::filesystem;

namespace {

struct Seen {
    int calls = 0;
    int width = 0, height = 0, pitch = 0, depth = 0;
    std::vector<Rgb> bodies;
    Rgb band = {};
};
Seen g_seen;

Rgb PixelOf(const RasterImage* image, int x, int y) {
    const uint8_t* p = image->pixels + static_cast<size_t>(y) * image->pitch + x * 3;
    return {p[2], p[1], p[0]};
}

void RecordPicture(MovieRecord* movie, int) {
    const RasterImage* image = movie->image;
    ++g_seen.calls;
    g_seen.width = image->width;
    g_seen.height = image->height;
    g_seen.pitch = image->pitch;
    g_seen.depth = image->colorData.depth;
    g_seen.band = PixelOf(image, image->width / 2, 4);
    g_seen.bodies.push_back(PixelOf(image, image->width / 2, (10 + image->height) / 2));
}

class MediaMovieTest : public testing::Test {
protected:
    void SetUp() override {
        g_seen = Seen{};
        fs::create_directories("tmp");
        setenv("TMPDIR", (fs::current_path() / "tmp").c_str(), 1);
        ChangeWindowMode(1);
        ASSERT_EQ(InitializeLibrary(), 0);
    }
    void TearDown() override {
        TerminateLibrary();
        unsetenv("TMPDIR");
        unsetenv("ZBLIB_MEDIA");
        ResetMediaServiceSettings();
        EXPECT_EQ(GetMediaLiveGraphCount(), 0);
    }
    // Updates the movie every 10 ms until done() or the time-out (ms); false on time-out.
    template <typename Done>
    bool UpdateUntil(int movie, int timeoutMs, Done done) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            UpdateMovie(movie);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static size_t TemporaryFiles() {
        return static_cast<size_t>(std::distance(fs::directory_iterator("tmp"), fs::directory_iterator()));
    }
};

TEST_F(MediaMovieTest, PlaysToTheEndWithEachPictureTopRowFirst) {
    int width = 0, height = 0;
    int movie = OpenMovie(MovieFixture("bars_h264_aac.mp4").c_str(), &width, &height);
    ASSERT_GE(movie, 0);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(height, 42);
    MovieRecord* record = LookUpMovie(movie);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->theora, 0);
    EXPECT_EQ(record->image, &record->mediaImage);
    ASSERT_EQ(SetMovieUpdateCallback(movie, RecordPicture, 7), 0);
    EXPECT_EQ(TellMovieByHandle(movie), 0);

    ASSERT_EQ(PlayMovieByHandle(movie, 1, 0), 0);
    ASSERT_TRUE(UpdateUntil(movie, 8000, [&] { return record->stopped == 1; })) << "the movie never ended";
    EXPECT_EQ(record->playingWanted, 0);
    EXPECT_NEAR(TellMovieByHandle(movie), 3000, 40);
    EXPECT_EQ(g_seen.width, 70);
    EXPECT_EQ(g_seen.height, 42);
    EXPECT_EQ(g_seen.pitch, 212);
    EXPECT_EQ(g_seen.depth, 24);
    EXPECT_TRUE(NearColour(g_seen.band, {255, 255, 255}));
    // The colours come in the movie's order, each for about a second's worth of pictures.
    ASSERT_GE(g_seen.calls, 15);
    const Rgb order[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    size_t next = 0;
    for (const Rgb& body : g_seen.bodies) {
        if (next + 1 < std::size(order) && NearColour(body, order[next + 1])) ++next;
        EXPECT_TRUE(NearColour(body, order[next])) << body.red << "," << body.green << "," << body.blue;
    }
    EXPECT_EQ(next, 2u);
    EXPECT_EQ(CloseMovie(movie), 0);
    EXPECT_EQ(CountOpenMovies(), 0);
}

TEST_F(MediaMovieTest, PauseHoldsTheClockAndTheLoopBitPlaysAgain) {
    int movie = OpenMovie(MovieFixture("short_vp8.webm").c_str(), nullptr, nullptr);
    ASSERT_GE(movie, 0);
    MovieRecord* record = LookUpMovie(movie);
    ASSERT_EQ(PlayMovieByHandle(movie, 3, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(PauseMovieByHandle(movie, 0), 0);
    EXPECT_EQ(record->stopped, 1);
    int paused = TellMovieByHandle(movie);
    EXPECT_GT(paused, 150);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(TellMovieByHandle(movie), paused);
    ASSERT_EQ(PlayMovieByHandle(movie, -1, 0), 0);
    EXPECT_EQ(record->playType, 3);
    // The clock runs on from the paused time, reaches the end, starts again from 0 and keeps playing.
    int last = paused, wraps = 0;
    ASSERT_TRUE(UpdateUntil(movie, 4000, [&] {
        int now = TellMovieByHandle(movie);
        if (now < last) ++wraps;
        last = now;
        return wraps >= 1 && now > 100;
    }));
    EXPECT_EQ(record->stopped, 0);
    EXPECT_EQ(record->playingWanted, 1);
    EXPECT_EQ(CloseMovie(movie), 0);
}

// Ending the library with a movie playing ends its graph, its threads and its sound buffer.
TEST_F(MediaMovieTest, EndingTheLibraryWithAMoviePlayingLeavesNothing) {
    int movie = OpenMovie(MovieFixture("bars_vp9_opus.webm").c_str(), nullptr, nullptr);
    ASSERT_GE(movie, 0);
    ASSERT_EQ(PlayMovieByHandle(movie, 3, 0), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(GetMediaLiveGraphCount(), 1);
    EXPECT_EQ(TerminateLibrary(), 0);
    EXPECT_EQ(GetMediaLiveGraphCount(), 0);
    EXPECT_EQ(GetAudioLiveObjectCount(), 0);
}

// A renderer offered rows top first takes them as they come; the picture is top row first either way.
TEST_F(MediaMovieTest, TopDownPicturesAreCopiedAsTheyCome) {
    MediaServiceSettings settings = {};
    settings.offerTopDownFirst = 1;
    SetMediaServiceSettings(&settings);
    int movie = OpenMovie(MovieFixture("short_vp8.webm").c_str(), nullptr, nullptr);
    ResetMediaServiceSettings();
    ASSERT_GE(movie, 0);
    SetMovieUpdateCallback(movie, RecordPicture, 0);
    PlayMovieByHandle(movie, 1, 0);
    ASSERT_TRUE(UpdateUntil(movie, 4000, [&] { return g_seen.calls >= 3; }));
    EXPECT_TRUE(NearColour(g_seen.band, {255, 255, 255}));
    EXPECT_TRUE(NearColour(g_seen.bodies.back(), {255, 0, 0}));
    EXPECT_EQ(CloseMovie(movie), 0);
}

// A movie inside an archive is played from a temporary copy, which closing deletes.
TEST_F(MediaMovieTest, AMovieInAnArchivePlaysFromATemporaryCopy) {
    fs::create_directories("MOVIES");
    fs::copy_file(MovieFixture("short_vp8.webm"), "MOVIES/short.webm");
    std::string command = std::string(ZBARC_PATH) + " pack MOVIES MOVIES.ZBA > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    fs::remove_all("MOVIES");
    int width = 0;
    int movie = OpenMovie("MOVIES\\short.webm", &width, nullptr);
    ASSERT_GE(movie, 0);
    EXPECT_EQ(width, 70);
    EXPECT_EQ(TemporaryFiles(), 1u);
    SetMovieUpdateCallback(movie, RecordPicture, 0);
    PlayMovieByHandle(movie, 1, 0);
    ASSERT_TRUE(UpdateUntil(movie, 4000, [&] { return LookUpMovie(movie)->stopped == 1; }));
    EXPECT_GE(g_seen.calls, 5);
    EXPECT_TRUE(NearColour(g_seen.bodies.back(), {255, 0, 0}));
    EXPECT_EQ(CloseMovie(movie), 0);
    EXPECT_EQ(TemporaryFiles(), 0u);
}

// What the log says when the service opens nothing: the file's line, then the table's (neither ends a line).
TEST_F(MediaMovieTest, AFileTheServiceCannotOpenIsRefusedWithItsLogLines) {
    std::ofstream("garbage.mp4") << std::string(3000, 'g');
    std::ofstream("garbage.webm") << std::string(3000, 'w');
    // An archived file that is no movie: copied out, refused, and its copy deleted.
    fs::create_directories("PACKED");
    std::ofstream("PACKED/junk.mp4") << std::string(5000, 'j');
    ASSERT_EQ(std::system((std::string(ZBARC_PATH) + " pack PACKED PACKED.ZBA > /dev/null").c_str()), 0);
    fs::remove_all("PACKED");
    const std::string movie = MovieFixture("bars_vp8.webm");
    struct Case {
        const char* name;
        const char* backend;                       // ZBLIB_MEDIA, or null for the default
        void (*configure)(MediaServiceSettings&);  // a step of the service made to fail, or null
        std::string file;
        std::string line;
    };
    const Case cases[] = {
        {"not a movie", nullptr, nullptr, "garbage.mp4", "ファイル:garbage.mp4 が開けませんでした"},
        {"no such file", nullptr, nullptr, "missing.webm", "ファイル:missing.webm が開けませんでした"},
        {"an archived file that is no movie", nullptr, nullptr, "PACKED\\junk.mp4",
         "ファイル:PACKED\\junk.mp4 が開けませんでした"},
        {"a service without decoders", "null", nullptr, movie, "ファイル:" + movie + " が開けませんでした"},
        {"no service", "none such", nullptr, movie, "CLSID_FilterGraph の作成に失敗しました"},
        {"no filter graph", nullptr, [](MediaServiceSettings& s) { s.refuseCreate = 1; }, movie,
         "CLSID_FilterGraph の作成に失敗しました"},
        {"no room for the renderer", nullptr, [](MediaServiceSettings& s) { s.refuseAddFilter = 1; }, movie,
         "Could not add renderer filter to graph!"},
        {"no basic audio", nullptr, [](MediaServiceSettings& s) { s.hideBasicAudio = 1; }, movie,
         "BasicAudio インターフェースの取得に失敗しました"},
        {"no media control", nullptr, [](MediaServiceSettings& s) { s.hideMediaControl = 1; }, movie,
         "IID_IMediaControlインターフェイスの取得に失敗しました"},
        {"no media seeking", nullptr, [](MediaServiceSettings& s) { s.hideMediaSeeking = 1; }, movie,
         "IID_IMediaSeekingインターフェイスの取得に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.backend)
            setenv("ZBLIB_MEDIA", c.backend, 1);
        else
            unsetenv("ZBLIB_MEDIA");
        MediaServiceSettings settings = {};
        if (c.configure) c.configure(settings);
        SetMediaServiceSettings(&settings);
        EXPECT_EQ(OpenMovie(c.file.c_str(), nullptr, nullptr), -1);
        ResetMediaServiceSettings();
        // The service's line, then the movie table's, each a line of its own.
        std::vector<std::string> lines = ReadLogLines();
        for (std::string& line : lines) line.erase(0, line.find_first_not_of('\t'));
        auto found = std::find(lines.begin(), lines.end(), c.line);
        ASSERT_NE(found, lines.end());
        ASSERT_NE(found + 1, lines.end());
        EXPECT_EQ(found[1], "ムービーファイルオープン処理時にエラーが発生しました");
        EXPECT_EQ(CountOpenMovies(), 0);
        EXPECT_EQ(GetMediaLiveGraphCount(), 0) << "no graph is left";
        EXPECT_EQ(TemporaryFiles(), 0u) << "no temporary copy is left";
    }
    unsetenv("ZBLIB_MEDIA");
}

}  // namespace

// Seeking, the length, the end of a movie played once and the volume, on the media service's clock.
TEST_F(MediaMovieTest, SeekLengthEndAndVolume) {
    int movie = OpenMovie(MovieFixture("bars_h264_aac.mp4").c_str(), nullptr, nullptr);
    ASSERT_GE(movie, 0);
    EXPECT_NEAR(zb::GetMovieLengthByHandle(movie), 3000, 40);
    ASSERT_EQ(zb::SeekMovieByHandle(movie, 2000), 0);
    EXPECT_NEAR(TellMovieByHandle(movie), 2000, 40) << "sought while stopped";
    EXPECT_EQ(zb::CheckMovieEndedByHandle(movie), 0);
    EXPECT_EQ(zb::GetMovieVolumeByHandle(movie), 255);
    ASSERT_EQ(zb::SetMovieVolumeByHandle(movie, 64), 0);
    EXPECT_EQ(zb::GetMovieVolumeByHandle(movie), 64);

    ASSERT_EQ(PlayMovieByHandle(movie, 1, 0), 0);
    ASSERT_TRUE(UpdateUntil(movie, 8000, [&] { return zb::CheckMovieEndedByHandle(movie) == 1; }))
        << "the movie never ended";
    EXPECT_NEAR(TellMovieByHandle(movie), 3000, 40);
    // Sought back, it is no longer at its end and plays again.
    ASSERT_EQ(zb::SeekMovieByHandle(movie, 0), 0);
    EXPECT_EQ(zb::CheckMovieEndedByHandle(movie), 0);
    ASSERT_EQ(PlayMovieByHandle(movie, 1, 0), 0);
    EXPECT_LT(TellMovieByHandle(movie), 1000);
    EXPECT_EQ(CloseMovie(movie), 0);
    EXPECT_EQ(zb::GetMovieLengthByHandle(movie), -1) << "a closed movie";
    EXPECT_EQ(zb::SeekMovieByHandle(movie, 0), -1);
}
}  // namespace zb
