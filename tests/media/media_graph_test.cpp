// The filter graph over FFmpeg with the fixture movies: what RenderFile
// connects, the pictures and sound the renderers get, positions, pause, stop,
// seeking, the end of the stream, and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/media/media.h"
#include "tests/media/media_test_support.h"

namespace zb {
using namespace dshow;
using namespace codec;

namespace {

constexpr REFERENCE_TIME kSecond = 10000000;

struct Movie {
    const char* file;
    bool audio;
    int sampleRate;
};

// Every fixture with pictures: three seconds of bars at 10 frames a second.
const Movie kBarMovies[] = {
    {"bars_h264_aac.mp4", true, 44100},  {"bars_h264_bt709.mp4", false, 0}, {"bars_vp8.webm", false, 0},
    {"bars_vp9_opus.webm", true, 48000}, {"bars_mpeg4.avi", false, 0},
};

class BarMovieTest : public testing::TestWithParam<Movie> {};

// Without a clock every picture arrives, in order, right side up, in the colour of its time.
TEST_P(BarMovieTest, EveryPictureArrivesInOrderWithItsColours) {
    TestGraph test({.clock = false});
    RecordingRenderer* renderer = test.renderer;
    ASSERT_EQ(test.Render(GetParam().file), S_OK);
    EXPECT_EQ(renderer->width, 70);
    EXPECT_EQ(renderer->height, 42);
    EXPECT_EQ(renderer->pitch, 212);
    EXPECT_TRUE(renderer->bottomUp);
    REFERENCE_TIME duration = 0, stop = 0;
    ASSERT_EQ(test.seeking->GetDuration(&duration), S_OK);
    ASSERT_EQ(test.seeking->GetStopPosition(&stop), S_OK);
    EXPECT_NEAR(static_cast<double>(duration), 3.0 * kSecond, 0.05 * kSecond);
    EXPECT_EQ(stop, duration);

    ASSERT_EQ(test.control->Run(), S_OK);
    ASSERT_EQ(test.WaitForEnd(10000), S_OK);
    EXPECT_EQ(test.Position(), stop);

    std::vector<RenderedFrame> frames = renderer->Frames();
    ASSERT_EQ(frames.size(), 30u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(static_cast<double>(frames[i].start), i * kSecond / 10.0, kSecond / 50.0);
        EXPECT_GT(frames[i].stop, frames[i].start);
        EXPECT_TRUE(NearColour(frames[i].band, {255, 255, 255})) << frames[i].band.red << "," << frames[i].band.green;
        Rgb expected = BarsColourAt(frames[i].start + kSecond / 20);
        EXPECT_TRUE(NearColour(frames[i].body, expected))
            << frames[i].body.red << "," << frames[i].body.green << "," << frames[i].body.blue;
    }
    EXPECT_EQ(renderer->GetFramesDrawn(), 30);
    EXPECT_EQ(renderer->GetFramesDropped(), 0);
}

// A seek while paused shows the picture at the new position and holds it.
TEST_P(BarMovieTest, SeekWhilePausedShowsThePictureThere) {
    TestGraph test;
    RecordingRenderer* renderer = test.renderer;
    ASSERT_TRUE(SUCCEEDED(test.Render(GetParam().file)));
    ASSERT_EQ(test.control->Pause(), S_OK);
    // The paused graph first shows the picture at 0; wait for it so that it is not taken for a seek's picture.
    for (int wait = 0; wait < 500 && renderer->Frames().empty(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(renderer->Frames().size(), 1u);

    const REFERENCE_TIME targets[] = {kSecond * 3 / 2, kSecond / 2, kSecond * 25 / 10};
    size_t seen = 1;
    for (REFERENCE_TIME target : targets) {
        SCOPED_TRACE(target);
        REFERENCE_TIME position = target;
        ASSERT_EQ(
            test.seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
            S_OK);
        for (int wait = 0; wait < 500 && renderer->Frames().size() == seen; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::vector<RenderedFrame> frames = renderer->Frames();
        ASSERT_EQ(frames.size(), seen + 1);  // one picture, then the graph holds
        seen = frames.size();
        EXPECT_LE(frames.back().start, target);
        EXPECT_GT(frames.back().stop, target);
        EXPECT_TRUE(NearColour(frames.back().body, BarsColourAt(target)));
        EXPECT_EQ(test.Position(), target);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, BarMovieTest, testing::ValuesIn(kBarMovies),
                         [](const testing::TestParamInfo<Movie>& movie) {
                             std::string name = movie.param.file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The clock: the position runs while running, holds while paused and stopped, and picks up from there.
TEST(MediaGraphClockTest, PositionRunsHoldsAndResumes) {
    TestGraph test({.sink = true});
    RecordingRenderer* renderer = test.renderer;
    IMediaControl* control = test.control;
    ASSERT_EQ(test.Render("bars_h264_aac.mp4"), S_OK);
    auto position = [&] { return test.Position(); };
    EXPECT_EQ(position(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(position(), 0) << "a stopped graph keeps its position";
    EXPECT_TRUE(renderer->Frames().empty()) << "a stopped graph shows nothing";

    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    REFERENCE_TIME running = position();
    EXPECT_GE(running, 3 * kSecond / 10);
    EXPECT_LT(running, 3 * kSecond / 2);
    ASSERT_EQ(control->Pause(), S_OK);
    REFERENCE_TIME paused = position();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(position(), paused);
    FILTER_STATE state = State_Running;
    ASSERT_EQ(control->GetState(0, &state), S_OK);
    EXPECT_EQ(state, State_Paused);

    // The pictures shown so far belong to the time played, the last one to the paused position.
    std::vector<RenderedFrame> frames = renderer->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(frames.back().start, paused);
    EXPECT_GT(frames.back().start, paused - 3 * kSecond / 10);

    ASSERT_EQ(control->Run(), S_OK);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    REFERENCE_TIME resumed = position();
    EXPECT_GE(resumed, paused + kSecond / 10);
    EXPECT_LT(resumed, paused + kSecond);
    ASSERT_EQ(control->Stop(), S_OK);
    REFERENCE_TIME stopped = position();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(position(), stopped);
}

// The end of the stream on the clock, then the loop the movie code makes of it: back to 0 and run.
TEST(MediaGraphClockTest, EndsAtTheStopPositionAndPlaysAgainFromZero) {
    TestGraph test;
    RecordingRenderer* renderer = test.renderer;
    IMediaSeeking* seeking = test.seeking;
    ASSERT_EQ(test.Render("bars_vp8.webm"), S_OK);
    // Play only the last 0.6 s of the movie, then the first 0.4 s (a stop position set anew).
    REFERENCE_TIME start = kSecond * 24 / 10;
    ASSERT_EQ(seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning), S_OK);
    ASSERT_EQ(test.control->Run(), S_OK);
    EXPECT_EQ(test.WaitForEnd(50), VFW_E_TIMEOUT);
    ASSERT_EQ(test.WaitForEnd(5000), S_OK);
    REFERENCE_TIME stop = 0;
    seeking->GetStopPosition(&stop);
    EXPECT_EQ(test.Position(), stop);
    size_t firstPass = renderer->Frames().size();
    EXPECT_GE(firstPass, 1u);
    EXPECT_LE(firstPass, 7u) << "only the tail is played";
    EXPECT_TRUE(NearColour(renderer->Frames().back().body, {0, 0, 255}));

    REFERENCE_TIME zero = 0, shortStop = kSecond * 4 / 10;
    ASSERT_EQ(seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, &shortStop, AM_SEEKING_AbsolutePositioning),
              S_OK);
    ASSERT_EQ(test.control->Run(), S_OK);
    ASSERT_EQ(test.WaitForEnd(5000), S_OK);
    EXPECT_EQ(test.Position(), shortStop);
    std::vector<RenderedFrame> frames = renderer->Frames();
    ASSERT_GT(frames.size(), firstPass);
    EXPECT_EQ(frames[firstPass].start, 0);
    for (size_t i = firstPass; i < frames.size(); ++i) {
        EXPECT_LT(frames[i].start, shortStop);
        EXPECT_TRUE(NearColour(frames[i].body, {255, 0, 0}));
    }
}

// The sound track: the format handed to the sink, the whole tone delivered, and the sink told of each state change.
TEST(MediaGraphAudioTest, TheSoundTrackReachesTheSinkWhole) {
    struct Case {
        const char* file;
        int sampleRate;
    };
    const Case cases[] = {{"bars_h264_aac.mp4", 44100}, {"bars_vp9_opus.webm", 48000}, {"tone_aac.m4a", 44100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestGraph test({.renderer = false, .sink = true, .clock = false});
        RecordingAudioSink* sink = test.sink;
        IBasicAudio* audio = test.audio;
        ASSERT_EQ(test.Render(c.file), S_OK);
        WAVEFORMATEX format = sink->Format();
        EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(format.nChannels, 2);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(format.nSamplesPerSec, static_cast<uint32_t>(c.sampleRate));
        EXPECT_EQ(format.nBlockAlign, 4);
        EXPECT_EQ(audio->put_Volume(-2500), S_OK);
        EXPECT_EQ(audio->put_Balance(700), S_OK);
        EXPECT_EQ(audio->put_Volume(1), E_INVALIDARG);
        EXPECT_EQ(sink->volume, -2500);
        EXPECT_EQ(sink->balance, 700);

        ASSERT_EQ(test.control->Run(), S_OK);
        ASSERT_EQ(test.WaitForEnd(10000), S_OK);
        std::vector<int16_t> samples = sink->Samples();
        double seconds = samples.size() / 2.0 / c.sampleRate;
        EXPECT_NEAR(seconds, 3.0, 0.1);
        // A 1 kHz sine: about 2,000 sign changes a second in the left channel, and loud.
        int changes = 0, peak = 0;
        for (size_t i = 2; i < samples.size(); i += 2) {
            changes += (samples[i] < 0) != (samples[i - 2] < 0);
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        }
        EXPECT_NEAR(changes / seconds, 2000.0, 100.0);
        EXPECT_GT(peak, 2000);  // the generator's sine peaks near 3,100
        std::vector<std::string> calls = sink->Calls();
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ(calls[0], "open");
        EXPECT_EQ(calls[1], "run");
        EXPECT_EQ(calls.back(), "end");
    }
}

// Seeking drops what was decoded for the old position: the sound after a seek starts at the target.
TEST(MediaGraphAudioTest, SeekFlushesTheSinkAndCutsTheSoundAtTheTarget) {
    TestGraph test({.renderer = false, .sink = true, .clock = false});
    RecordingAudioSink* sink = test.sink;
    ASSERT_EQ(test.Render("tone_aac.m4a"), S_OK);
    REFERENCE_TIME target = 2 * kSecond;
    ASSERT_EQ(test.seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning),
              S_OK);
    ASSERT_EQ(test.control->Run(), S_OK);
    ASSERT_EQ(test.WaitForEnd(10000), S_OK);
    double seconds = sink->Samples().size() / 2.0 / 44100;
    EXPECT_NEAR(seconds, 1.0, 0.05);
    std::vector<std::string> calls = sink->Calls();
    EXPECT_EQ(calls[1], "flush");
}

// Sound whose time stamps leap minutes ahead (damage) plays on from the samples before it, and the stream ends
// with the sound's real length instead of waiting for a time that never comes.
TEST(MediaGraphAudioTest, SoundWhoseTimeStampsLeapAheadPlaysOnAndEnds) {
    TestGraph test({.renderer = false, .sink = true});
    ASSERT_EQ(test.Render("tone_jump_opus.mka"), S_OK);
    ASSERT_EQ(test.control->Run(), S_OK);
    ASSERT_EQ(test.WaitForEnd(8000), S_OK);
    double seconds = test.sink->Samples().size() / 2.0 / 48000;
    EXPECT_NEAR(seconds, 3.0, 0.1);
}

// What RenderFile refuses, and what it plays partly.
TEST(MediaGraphRefusalTest, RenderFileRefusesWhatItCannotPlay) {
    std::ofstream("garbage.mp4") << std::string(4096, 'x');
    std::ofstream("empty.webm");
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {
        {"missing file", "./no such movie.mp4"},
        {"not a movie", "./garbage.mp4"},
        {"empty file", "./empty.webm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraph test;
        HRESULT result = test.Render(c.path);
        EXPECT_TRUE(FAILED(result)) << std::hex << result;
        EXPECT_EQ(test.control->Run(), VFW_E_NOT_CONNECTED);
    }
    EXPECT_EQ(GetMediaLiveGraphCount(), 0);
}

TEST(MediaGraphRefusalTest, ARendererThatTakesNoOfferedTypeLeavesThePictureUnplayed) {
    auto refuseAll = [](const CMediaType&) { return false; };
    // Pictures only: nothing can be played.
    {
        TestGraph test({.accept = refuseAll});
        EXPECT_EQ(test.Render("bars_vp8.webm"), VFW_E_CANNOT_CONNECT);
        EXPECT_EQ(test.renderer->setMediaTypeCalls, 0);
    }
    // Pictures and sound: the sound plays.
    {
        TestGraph test({.sink = true, .accept = refuseAll});
        EXPECT_EQ(test.Render("bars_h264_aac.mp4"), VFW_S_PARTIAL_RENDER);
    }
    // A sink that cannot open: the pictures play.
    {
        TestGraph test({.sink = true});
        test.sink->refuseOpen = true;
        EXPECT_EQ(test.Render("bars_h264_aac.mp4"), VFW_S_PARTIAL_RENDER);
    }
}

// A renderer that wants the rows top first gets them so.
TEST(MediaGraphRefusalTest, ATopDownRendererGetsTopDownRows) {
    auto topDownOnly = [](const CMediaType& type) {
        return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biHeight < 0;
    };
    TestGraph test({.clock = false, .accept = topDownOnly});
    ASSERT_EQ(test.Render("bars_vp8.webm"), S_OK);
    EXPECT_FALSE(test.renderer->bottomUp);
    test.control->Run();
    ASSERT_EQ(test.WaitForEnd(10000), S_OK);
    std::vector<RenderedFrame> frames = test.renderer->Frames();
    ASSERT_EQ(frames.size(), 30u);
    EXPECT_TRUE(NearColour(frames[0].band, {255, 255, 255}));
    EXPECT_TRUE(NearColour(frames[0].body, {255, 0, 0}));
}

TEST(MediaGraphRefusalTest, TheServiceRefusesWhatItDoesNotMake) {
    void* object = nullptr;
    EXPECT_EQ(MediaCreateFilterGraph(IID_IMediaControl, IID_IGraphBuilder, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(MediaCreateFilterGraph(CLSID_FilterGraph, IID_IMediaSeeking, &object), S_OK);
    auto* seeking = static_cast<IMediaSeeking*>(object);
    REFERENCE_TIME position = 0;
    EXPECT_EQ(seeking->GetCurrentPosition(&position), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(seeking->QueryInterface(IID_IBaseFilter, &object), E_NOINTERFACE);
    EXPECT_EQ(seeking->Release(), 0u);

    // The null back end opens nothing; a name that matches no back end makes no graph.
    setenv("ZBLIB_MEDIA", "null", 1);
    EXPECT_STREQ(GetMediaBackendName(), "null");
    {
        TestGraph test;
        EXPECT_EQ(test.Render("bars_vp8.webm"), VFW_E_UNKNOWN_FILE_TYPE);
    }
    setenv("ZBLIB_MEDIA", "quicktime", 1);
    EXPECT_EQ(GetMediaBackendName(), nullptr);
    EXPECT_EQ(MediaCreateFilterGraph(CLSID_FilterGraph, IID_IGraphBuilder, &object), E_FAIL);
    unsetenv("ZBLIB_MEDIA");
    EXPECT_STREQ(GetMediaBackendName(), "ffmpeg");
}

// Releasing a graph while it plays ends its threads; nothing is left.
TEST(MediaGraphLifetimeTest, ReleasingAPlayingGraphEndsItsThreads) {
    for (int i = 0; i < 5; ++i) {
        TestGraph test({.sink = true});
        ASSERT_EQ(test.Render("bars_vp9_opus.webm"), S_OK);
        test.control->Run();
        std::this_thread::sleep_for(std::chrono::milliseconds(i * 20));
    }
    EXPECT_EQ(GetMediaLiveGraphCount(), 0);
}

// Damaged movies: cut short or overwritten in the middle, each opens and plays to an end or is refused; none hangs.
TEST(MediaGraphDamageTest, DamagedMoviesEndOrAreRefused) {
    std::string whole;
    {
        std::ifstream in(MovieFixture("bars_h264_aac.mp4"), std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(whole.size(), 4000u);
    struct Case {
        const char* name;
        std::string bytes;
        bool plays;
    };
    std::string overwritten = whole;
    for (size_t i = whole.size() / 3; i < whole.size() / 2; ++i) overwritten[i] = static_cast<char>(i * 37);
    const Case cases[] = {
        {"cut at two thirds", whole.substr(0, whole.size() * 2 / 3), true},
        {"middle overwritten", overwritten, true},
        {"only the first 100 bytes", whole.substr(0, 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("damaged.mp4", std::ios::binary | std::ios::trunc) << c.bytes;
        TestGraph test({.clock = false});
        HRESULT rendered = test.Render("./damaged.mp4");
        if (!c.plays) {
            EXPECT_TRUE(FAILED(rendered));
            continue;
        }
        ASSERT_TRUE(SUCCEEDED(rendered)) << std::hex << rendered;
        test.control->Run();
        EXPECT_EQ(test.WaitForEnd(10000), S_OK);
        EXPECT_GT(test.renderer->Frames().size(), 3u) << "the pictures before the damage play";
    }
}

}  // namespace

}  // namespace zb
