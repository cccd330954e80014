// The handle classes: each owns its handle and releases it at the end of its
// scope, moves hand it on, release() gives it up; they cost one int; and a
// class of one kind is never taken for another or made from an int unasked.
#include <zblib.hpp>

#include <gtest/gtest.h>

#include <type_traits>

#include "tests/graphics/drawing_support.h"
#include "tests/movie/movie_test_support.h"
#include "tests/sound/sound_fixtures.h"

using namespace zb;  // the test support

namespace {
// Turns "does this call compile" into a bool, so a type the call must refuse can be asserted on
// instead of breaking the build.
template <typename T>
concept DrawTargetArgument = requires(const T& target) {
    zb::SelectDrawTarget(target);
};

// Constructible from int but not convertible from it means the constructor is explicit. Not
// convertible to int also rules out an implicit operator bool, which would let an object pass as 0
// or 1 where an int handle is expected.
template <typename T>
constexpr bool MoveOnlyInt =
    sizeof(T) == sizeof(int) && !std::is_copy_constructible_v<T> &&
    !std::is_copy_assignable_v<T> && std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T> &&
    !std::is_convertible_v<int, T> && std::is_constructible_v<T, int> && !std::is_convertible_v<T, int>;
static_assert(MoveOnlyInt<zb::Graph> && MoveOnlyInt<zb::Font> && MoveOnlyInt<zb::Sound> && MoveOnlyInt<zb::Movie>);

// No class is made from, assigned from or passed as another.
template <typename A, typename B>
constexpr bool Unrelated =
    !std::is_constructible_v<A, B&&> && !std::is_constructible_v<A, const B&> && !std::is_assignable_v<A&, B&&> &&
    !std::is_convertible_v<B&, A&> && !std::is_convertible_v<B*, A*>;
// The trait looks one way only, at making an A out of a B, so a pair is covered both ways just
// when both orders are listed. Its pointer and reference clauses also catch a B derived from A.
static_assert(Unrelated<zb::Graph, zb::Font> && Unrelated<zb::Font, zb::Graph> && Unrelated<zb::Graph, zb::Sound> &&
              Unrelated<zb::Graph, zb::Movie> && Unrelated<zb::Movie, zb::Graph> && Unrelated<zb::Sound, zb::Movie>);
static_assert(DrawTargetArgument<zb::Graph>);
// An int is refused although a Graph can be built from one: an explicit constructor takes no part
// in converting an argument.
static_assert(!DrawTargetArgument<zb::Font> && !DrawTargetArgument<zb::Movie> && !DrawTargetArgument<int>,
              "only a graph is a draw target");

using HandleClasses = zb::DrawingTest;

// Asks by raw handle, so it still works once the owning object is gone or empty.
bool GraphAlive(int handle) { return QueryGraphSize(handle, nullptr, nullptr) == 0; }
}  // namespace

TEST_F(HandleClasses, AGraphIsReleasedAtTheEndOfItsScopeUnlessHandedOn) {
    int kept = -1, moved = -1;
    {
        zb::Graph graph(GraphOf(MakeXrgbImage(16, 8, Pattern)));
        ASSERT_TRUE(graph);
        kept = graph.handle();
        int width = 0, height = 0;
        EXPECT_EQ(graph.Size(&width, &height), 0);
        EXPECT_EQ(width, 16);
        EXPECT_EQ(graph.Draw(10, 10), 0);
        EXPECT_EQ(graph.DrawRotated(100, 100, 2.0, 0.5), 0);

        zb::Graph other = std::move(graph);
        EXPECT_EQ(graph.handle(), -1) << "moved from: empty";
        EXPECT_FALSE(graph);
        EXPECT_EQ(other.handle(), kept);
        zb::Graph second(GraphOf(MakeXrgbImage(4, 4, Pattern)));
        moved = second.handle();
        // The assignment must free the graph second held and then take over kept. By now graph and
        // other are empty, so the end of the scope releases kept once, through second.
        second = std::move(other);
        EXPECT_FALSE(GraphAlive(moved)) << "the graph assigned over is released";
        EXPECT_EQ(second.handle(), kept);
        EXPECT_TRUE(GraphAlive(kept));
    }
    EXPECT_FALSE(GraphAlive(kept)) << "released at the end of the scope";

    int given = -1;
    {
        zb::Graph graph(GraphOf(MakeXrgbImage(4, 4, Pattern)));
        given = graph.release();
        EXPECT_EQ(graph.handle(), -1);
    }
    EXPECT_TRUE(GraphAlive(given)) << "release() hands the graph back unreleased";
    // Nothing owns the handle after release(), so the test frees it itself.
    EXPECT_EQ(ReleaseGraph(given), 0);

    zb::Graph missing = zb::Graph::Load("absent.png");
    EXPECT_FALSE(missing) << "a failed load holds -1";
    EXPECT_EQ(missing.Draw(0, 0), -1);
}

TEST_F(HandleClasses, FontSoundAndMovieOwnTheirs) {
    int font = -1, sound = -1, movie = -1;
    {
        zb::Font f = zb::Font::Create(nullptr, 20);
        ASSERT_TRUE(f);
        font = f.handle();
        EXPECT_GT(f.Width("abc"), 0);
        EXPECT_GT(f.Draw(0, 0, "abc", MakeDisplayColor(255, 255, 255)), 0);

        SoundBytes wav = MakePcmWav(1, 22050, 16, SineSamples(1, 22050, 2205, 440, 8000));
        zb::Sound s(CreateMemorySound(wav.data(), static_cast<int>(wav.size()), 1));
        ASSERT_TRUE(s);
        sound = s.handle();
        // 2,205 samples at 22,050 a second last 100 ms.
        EXPECT_EQ(s.LengthMs(), 100);
        EXPECT_EQ(s.SetVolume(128), 0);
        // Read back through the flat function: the object and the raw handle name the same sound.
        EXPECT_EQ(GetSoundVolume(sound), 128);

        ASSERT_TRUE(WriteBytes("movie.ogv", MakeMovie(SmallMovieOptions(30))));
        zb::Movie m = zb::Movie::Open("movie.ogv");
        ASSERT_TRUE(m);
        movie = m.handle();
        EXPECT_EQ(m.LengthMs(), 1000);
        EXPECT_EQ(m.Start(1), 0);
        // Half way into the 1,000 ms, so Ended() is still false below.
        EXPECT_EQ(m.Seek(500), 0);
        EXPECT_EQ(m.TellMs(), 500);
        EXPECT_EQ(m.Draw(0, 0), 0);
        EXPECT_FALSE(m.Ended());
    }
    // The raw ints outlive the block. Each kind has its own probe, and the movie is asked for as a
    // graph.
    EXPECT_EQ(IsFontHandleValid(font), 0);
    EXPECT_EQ(CheckSoundPlaying(sound), -1) << "the sound is deleted";
    EXPECT_FALSE(GraphAlive(movie)) << "the movie graph is released";
}

TEST_F(HandleClasses, AGraphIsADrawTarget) {
    SetCreateDrawableGraph(1);
    zb::Graph canvas(CreateBlankGraph(32, 32));
    // Switched back at once, so the setting covers just the creation of canvas.
    SetCreateDrawableGraph(0);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(zb::SelectDrawTarget(canvas), 0);
    EXPECT_EQ(GetDrawTarget(), canvas.handle());
    // An int argument picks the flat overload, since int does not convert to Graph.
    EXPECT_EQ(SelectDrawTarget(-2), 0) << "the flat function beside it";
}
