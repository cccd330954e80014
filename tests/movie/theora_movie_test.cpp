// The Theora decoder: refusals, the index, restarts through the page table,
// the stock and its wrap to frame 0, catch-up, and the converted pictures,
// every one compared with libtheora's own decoding of the same generated file.
#include <gtest/gtest.h>

#include <cstring>

#include "file/stream_ops.h"
#include "movie/theora_movie.h"
#include "movie/theora_movie_internal.h"
#include "movie/yuv_convert.h"
#include "tests/movie/movie_test_support.h"
#include "tests/support/test_support.h"

namespace zb {
using namespace codec;

namespace {
// Runs the Theora movie player on generated files and holds its pictures against libtheora's. A
// typical test builds a movie, opens it through MemoryMovie, moves the current frame with
// AdvanceTheoraFrame or SeekTheoraFrame, and calls RefreshTheoraFrame, which returns 1 when a new
// picture was converted and 0 when not. Only after that refresh does the frame image hold the
// picture that ImageShows compares pixel by pixel. ShownFrameNumber reads the number drawn into
// the picture itself, a check that needs no reference. The conversion tables are built before each
// test opens a movie.
class TheoraMovieTest : public ::testing::Test {
protected:
    void SetUp() override { BuildYuvTables(); }
};

// The frame image against the conversion of libtheora's picture, cut to the picture at (x, y) of the given
// size (-1: the whole coded frame); the first differing pixel on failure.
::testing::AssertionResult ImageShows(TheoraMovie* movie, const ReferenceFrame& frame, int x = 0, int y = 0,
                                      int width = -1, int height = -1) {
    // Only the width is tested for the default, and it replaces the height as well.
    if (width < 0) width = frame.yWidth, height = frame.yHeight;
    const RasterImage* image = GetTheoraFrameImage(movie);
    if (image->width != width || image->height != height)
        return ::testing::AssertionFailure() << "image " << image->width << "x" << image->height;
    std::vector<uint32_t> expected = ExpectedXrgb(frame);
    for (int row = 0; row < image->height; row++) {
        for (int column = 0; column < image->width; column++) {
            uint32_t pixel;
            // Copying the four bytes avoids an unaligned read. The value compares with 0xAARRGGBB
            // when the bytes lie in the order blue, green, red, alpha on a little-endian machine.
            memcpy(&pixel, image->pixels + size_t(row) * image->pitch + column * 4, 4);
            // The expected pixels cover the whole coded frame, so the offset is added here. With a
            // picture at (3, 5) in a frame 80 wide, image pixel (0, 0) is compared with entry 5 *
            // 80 + 3 = 403.
            uint32_t want = expected[size_t(row + y) * frame.yWidth + column + x];
            if (pixel != want)
                return ::testing::AssertionFailure() << "pixel (" << column << ", " << row << ") is " << std::hex
                                                     << pixel << ", the formula gives " << want;
        }
    }
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult PictureShows(TheoraMovie* movie, const ReferenceFrame& frame, const OgvOptions& options) {
    return ImageShows(movie, frame, options.pictureX, options.pictureY, options.pictureWidth, options.pictureHeight);
}

// The frame number that the picture's strip shows, read from the frame image (white cells are bright).
int ShownFrameNumber(TheoraMovie* movie, const OgvOptions& options) {
    const RasterImage* image = GetTheoraFrameImage(movie);
    int cell = OgvStripCell(options.pictureWidth), number = 0;
    for (int bit = 0; bit < OGV_STRIP_BITS; bit++) {
        // Samples the middle of each cell, away from edges that lossy coding may blur.
        const uint8_t* pixel = image->pixels + size_t(cell / 2) * image->pitch + size_t(bit * cell + cell / 2) * 4;
        // The leftmost cell is the highest bit, so cells ending in white, black, white add up to
        // 5. Byte 1 is the green channel.
        number = number * 2 + (pixel[1] > 128);
    }
    return number;
}

// Reads through a memory stream and counts the bytes asked for.
size_t g_bytesRead;
// The read returns a number of items, as fread does, so it is multiplied by the item size. What
// counts is the data delivered, so a read past the end adds nothing. The counter is global because
// the function is installed as a plain FileOps callback; the test resets it for each case.
size_t CountingRead(void* buffer, size_t size, size_t count, StreamHandle handle) {
    size_t got = GetMemoryStreamOps()->read(buffer, size, count, handle);
    g_bytesRead += got * size;
    return got;
}

TEST_F(TheoraMovieTest, RefusesFilesWithoutATheoraStreamLeavingNothingAndLoggingNothing) {
    OgvOptions vorbisOnly = SmallMovieOptions();
    vorbisOnly.video = false;
    vorbisOnly.audio = true;
    std::vector<uint8_t> good = MakeMovie(SmallMovieOptions());
    // The first 200 bytes keep the Ogg signature but end before the three Theora headers are
    // complete.
    std::vector<uint8_t> headersCut(good.begin(), good.begin() + 200);
    std::vector<uint8_t> junkAfterSignature = {'O', 'g', 'g', 'S', 1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"RIFF file", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
        {"three bytes", {'O', 'g', 'g'}},
        {"empty", {}},
        {"Vorbis only", MakeMovie(vorbisOnly)},
        {"headers cut short", headersCut},
        {"junk after the signature", junkAfterSignature},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOps ops = MemoryStreamFileOps();
        ops.read = CountingRead;
        g_bytesRead = 0;
        StreamHandle handle = OpenMemoryStream(c.bytes.data(), c.bytes.size());
        ASSERT_NE(handle, 0u);
        EXPECT_EQ(OpenTheoraMovie(&ops, handle, 10), nullptr);
        // A file that does not begin with the signature must be refused after at most its first
        // four bytes. The size is tested first so that memcmp never reads beyond the three-byte
        // and empty cases, which belong to this branch too.
        if (c.bytes.size() < 4 || memcmp(c.bytes.data(), "OggS", 4) != 0) {
            EXPECT_LE(g_bytesRead, 4u);
        }
        // A refused open leaves the handle with the caller, so it is still closed here.
        ops.close(handle);
    }
    EXPECT_TRUE(ReadLogLines().empty());
}

TEST_F(TheoraMovieTest, OpensWithFrameZeroCurrentAndConverted) {
    OgvOptions options = SmallMovieOptions();
    MemoryMovie opened(MakeMovie(options));
    ASSERT_NE(opened.movie, nullptr);
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
    ASSERT_EQ(reference.size(), size_t(options.frameCount));
    double rate = 0;
    int count = 0, width = 0, height = 0;
    GetTheoraMovieInfo(opened.movie, &rate, &count, &width, &height);
    EXPECT_EQ(rate, 30.0);
    EXPECT_EQ(count, options.frameCount);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(GetTheoraFrameNumber(opened.movie), 0);
    EXPECT_EQ(GetTheoraYuvSurface(opened.movie), nullptr);  // no drawing device here
    EXPECT_TRUE(ImageShows(opened.movie, reference[0]));
    EXPECT_EQ(ShownFrameNumber(opened.movie, options), 0);
    // Converting again without a change of frame does nothing.
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 1), 0);
    // The result reports a new picture, not that one is available: after a single step the first
    // refresh gives 1 and the second 0.
    AdvanceTheoraFrame(opened.movie, 1);
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1);
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 0);
}

// The frame image is the picture alone, wherever it lies in the coded frame: padding to a multiple of 16
// never shows, and an odd offset keeps every pixel's own chroma sample.
TEST_F(TheoraMovieTest, SizesFrameRatesAndPictureOffsetsGiveThePictureAlone) {
    // The sizes and offsets vary how much padding surrounds the picture: 58 + 6 fills a coded
    // width of 64 exactly, while 72 + 3 = 75 needs 80.
    struct Case {
        int width, height, x, y, fpsNumerator, fpsDenominator, chroma;
    } cases[] = {
        {64, 48, 0, 0, 24000, 1001, 420}, {58, 38, 6, 4, 60, 1, 420}, {72, 40, 3, 5, 30, 1, 420},
        {322, 242, 0, 0, 30, 1, 420},     {61, 37, 1, 1, 30, 1, 444}, {56, 30, 6, 2, 30, 1, 422},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "+" << c.x << "," << c.y << " " << c.chroma);
        OgvOptions options = SmallMovieOptions(12);
        options.pictureWidth = c.width, options.pictureHeight = c.height, options.pictureX = c.x,
        options.pictureY = c.y, options.chroma = c.chroma;
        options.fpsNumerator = c.fpsNumerator, options.fpsDenominator = c.fpsDenominator;
        MemoryMovie opened(MakeMovie(options));
        ASSERT_NE(opened.movie, nullptr);
        double rate = 0;
        int count = 0, width = 0, height = 0;
        GetTheoraMovieInfo(opened.movie, &rate, &count, &width, &height);
        // The exact comparison holds only if the rate is the plain quotient in double precision:
        // 24000 / 1001 must not come back rounded to 23.976 or 24.
        EXPECT_EQ(rate, double(c.fpsNumerator) / c.fpsDenominator);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
        EXPECT_EQ(reference[0].yWidth, OgvCodedWidth(options));
        EXPECT_TRUE(PictureShows(opened.movie, reference[0], options));
        // Goes forward, then to the last of the 12 frames, then backward.
        for (int frame : {5, 11, 2}) {
            SeekTheoraFrame(opened.movie, frame);
            ASSERT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1);
            EXPECT_TRUE(PictureShows(opened.movie, reference[frame], options));
            EXPECT_EQ(ShownFrameNumber(opened.movie, options), frame);
        }
    }
}

// Pages of the audio stream sit between the video pages in every interleaving; a restart at any frame
// must land on the byte where its page begins and come out as libtheora decodes it.
TEST_F(TheoraMovieTest, RestartsLandOnTheRightFrameWhateverTheInterleaving) {
    struct Case {
        const char* name;
        OgvInterleave interleave;
        bool audio;
    } cases[] = {
        {"by time", OgvInterleave::ByTime, true},         {"a page per packet", OgvInterleave::PagePerPacket, true},
        {"audio ahead", OgvInterleave::AudioAhead, true}, {"small pages", OgvInterleave::SmallPages, true},
        {"video only", OgvInterleave::ByTime, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OgvOptions options = SmallMovieOptions(60);
        // Both sizes are multiples of 16, so the picture fills the coded frame and ImageShows can
        // be used with its defaults.
        options.pictureWidth = 160, options.pictureHeight = 96;
        options.audio = c.audio;
        options.audioRate = 22050, options.audioChannels = 1;
        options.interleave = c.interleave;
        options.quality = 63;  // big key frames, continued over pages
        MemoryMovie opened(MakeMovie(options));
        ASSERT_NE(opened.movie, nullptr);
        std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
        ASSERT_EQ(opened.movie->frameCount, int64_t(reference.size()));
        int continued = 0;
        // Checks the page table against the raw file: each entry's offset must point at a page
        // signature, and that page must belong to the video stream rather than to the audio
        // between.
        for (int i = 0; i < opened.movie->pageCount; i++) {
            const uint8_t* page = opened.bytes.data() + opened.movie->pages[i].offset;
            ASSERT_EQ(memcmp(page, "OggS", 4), 0) << "page entry " << i;
            uint32_t serial;
            // An Ogg page header holds the serial number in bytes 14 to 17, lowest byte first.
            memcpy(&serial, page + 14, 4);
            EXPECT_EQ(int(serial), opened.movie->videoSerial) << "page entry " << i;
            // The lowest bit of header byte 5 says that the page begins with the rest of a packet
            // from an earlier page.
            continued += i > 0 && (page[5] & 1);
        }
        // Without such pages this case would not exercise a restart where a page begins inside a
        // packet, so their presence is required.
        if (c.interleave == OgvInterleave::SmallPages) {
            EXPECT_GT(continued, 0) << "no page starts mid-packet";
        }
        // The order mixes jumps back and forth. Frames 0, 16 and 48 are multiples of the key frame
        // interval of 16, frames 1, 17 and 33 come right after one, and 59 is the last frame.
        for (int frame : {59, 17, 33, 1, 48, 16, 0, 40}) {
            SeekTheoraFrame(opened.movie, frame);
            ASSERT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1) << "frame " << frame;
            EXPECT_TRUE(ImageShows(opened.movie, reference[frame])) << "frame " << frame;
            EXPECT_EQ(ShownFrameNumber(opened.movie, options), frame);
        }
    }
}

TEST_F(TheoraMovieTest, PlaysEveryFrameInOrderThenLoopsToFrameZero) {
    OgvOptions options = SmallMovieOptions(40);
    MemoryMovie opened(MakeMovie(options));
    ASSERT_NE(opened.movie, nullptr);
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
    // Frame 0 is current after opening, so the first step shows frame 1. Step 40 is back at frame
    // 0, and step 45 ends at frame 5, which proves that decoding goes on after the loop.
    for (int step = 1; step <= 45; step++) {
        int frame = step % 40;
        AdvanceTheoraFrame(opened.movie, 1);
        ASSERT_EQ(GetTheoraFrameNumber(opened.movie), frame);
        ASSERT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1) << "frame " << frame;
        ASSERT_TRUE(ImageShows(opened.movie, reference[frame])) << "frame " << frame;
    }
}

TEST_F(TheoraMovieTest, CatchesUpWhenTheClockJumpsAheadAndWrapsPastTheEnd) {
    OgvOptions options = SmallMovieOptions(100);
    MemoryMovie opened(MakeMovie(options));
    ASSERT_NE(opened.movie, nullptr);
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
    // Each landing is the previous one plus the jump, modulo 100 frames: from 98 a jump of 5 lands
    // on 3, and from 99 a jump of 1 on 0. Some jumps stay below the default stock size of 10,
    // others go far beyond it.
    struct Jump {
        int by, lands;
    } jumps[] = {{3, 3}, {30, 33}, {1, 34}, {20, 54}, {44, 98}, {5, 3}, {60, 63}, {36, 99}, {1, 0}};
    for (const Jump& jump : jumps) {
        AdvanceTheoraFrame(opened.movie, jump.by);
        ASSERT_EQ(GetTheoraFrameNumber(opened.movie), jump.lands);
        ASSERT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1) << "frame " << jump.lands;
        EXPECT_TRUE(ImageShows(opened.movie, reference[jump.lands])) << "frame " << jump.lands;
    }
    // Zero and negative steps must leave the current frame alone; the clock cannot move the movie
    // backward this way.
    AdvanceTheoraFrame(opened.movie, 0);
    AdvanceTheoraFrame(opened.movie, -4);
    EXPECT_EQ(GetTheoraFrameNumber(opened.movie), 0);
}

TEST_F(TheoraMovieTest, OtherChromaLayoutsTakeTheFloatingPointPath) {
    for (int chroma : {422, 444}) {
        SCOPED_TRACE(chroma);
        OgvOptions options = SmallMovieOptions(8);
        options.chroma = chroma;
        MemoryMovie opened(MakeMovie(options));
        ASSERT_NE(opened.movie, nullptr);
        std::vector<ReferenceFrame> reference = DecodeWithLibtheora(opened.bytes);
        // Both layouts keep the full chroma height, so ExpectedXrgb chooses the floating-point
        // formula. This also confirms that the generator did not fall back to 4:2:0, where the
        // height would be 24.
        ASSERT_EQ(reference[0].chromaHeight, 48);
        EXPECT_TRUE(ImageShows(opened.movie, reference[0]));
        AdvanceTheoraFrame(opened.movie, 5);
        ASSERT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 1);
        EXPECT_TRUE(ImageShows(opened.movie, reference[5]));
    }
}

TEST_F(TheoraMovieTest, MovieWithoutFramesOpensAndNeverDeliversAFrame) {
    MemoryMovie opened(MakeMovie(SmallMovieOptions(0)));
    ASSERT_NE(opened.movie, nullptr);
    // Starts at -1 so that the 0 expected below must have been written by the call. Null is passed
    // for the values that are not wanted.
    int count = -1;
    GetTheoraMovieInfo(opened.movie, nullptr, &count, nullptr, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 0);
    // With a count of 0 there is no frame to wrap to, yet the step must return and the refresh
    // must not wait for a picture.
    AdvanceTheoraFrame(opened.movie, 3);
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 0);
}

TEST_F(TheoraMovieTest, SeekingPastTheEndClampsToTheFrameCountAndEndsTheThread) {
    MemoryMovie opened(MakeMovie(SmallMovieOptions(20)));
    ASSERT_NE(opened.movie, nullptr);
    SeekTheoraFrame(opened.movie, 500);
    // Seeking does not wrap as advancing does: 500 becomes 20, one past the last frame, 19, so the
    // refresh has nothing to deliver.
    EXPECT_EQ(GetTheoraFrameNumber(opened.movie), 20);
    EXPECT_EQ(RefreshTheoraFrame(opened.movie, 1, 0), 0);
    // The state is read directly after the refresh, so the thread must have ended by the time the
    // refresh gives up.
    EXPECT_EQ(opened.movie->threadState.load(), THEORA_ENDED);
}

// A file cut in the middle: the frames before the cut come out as they should, the ones after give up
// (result 0) instead of waiting for ever, whatever way the clock moves.
TEST_F(TheoraMovieTest, DamagedFilePlaysUpToTheDamageAndNeverHangs) {
    OgvOptions options = SmallMovieOptions(60);
    std::vector<uint8_t> whole = MakeMovie(options);
    std::vector<ReferenceFrame> reference = DecodeWithLibtheora(whole);
    // Keeps the first 60 percent. For a file of 100000 bytes the cut is at 60000, and the loop
    // below alters bytes 30000 to 30063; XOR with a nonzero value changes each of them, so the
    // page checksum no longer fits.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() * 6 / 10);
    for (size_t i = cut.size() / 2; i < cut.size() / 2 + 64; i++) cut[i] ^= 0x5A;  // and a damaged page before it
    MemoryMovie opened(cut);
    ASSERT_NE(opened.movie, nullptr);
    int count = 0;
    GetTheoraMovieInfo(opened.movie, nullptr, &count, nullptr, nullptr);
    // The count must come from the pages that are present, not from the length the movie was
    // generated with.
    EXPECT_LT(count, options.frameCount);
    std::vector<ReferenceFrame> cutReference = DecodeWithLibtheora(cut);
    int shown = 0;
    // The steps repeat 1, 2, 3, two frames on average, so 2 * count steps go round the movie about
    // four times. With a count of 30, 60 steps move 120 frames, which takes the clock across the
    // damage and the wrap repeatedly.
    for (int step = 0; step < 2 * count; step++) {
        AdvanceTheoraFrame(opened.movie, step % 3 + 1);
        // A result of 0 is accepted for any frame here; only a delivered picture has to be right.
        if (RefreshTheoraFrame(opened.movie, 1, 0) == 1) {
            int frame = GetTheoraFrameNumber(opened.movie);
            shown++;
            // DecodeWithLibtheora stops at the first damaged page, so its list can be shorter than
            // the movie's index. Frames beyond it have no reference and are not compared.
            if (frame < int(cutReference.size())) {
                EXPECT_TRUE(ImageShows(opened.movie, cutReference[frame]));
            }
        }
    }
    // Keeps the test from passing when every refresh gave up and no picture was compared.
    EXPECT_GT(shown, 0);
}

// Closing while the thread decodes, with requests in flight, ends it and frees everything.
TEST_F(TheoraMovieTest, ClosingWhileTheThreadDecodesLeavesNothingBehind) {
    std::vector<uint8_t> bytes = MakeMovie(SmallMovieOptions(60));
    for (int round = 0; round < 10; round++) {
        // The destructor closes the movie at the end of each round, with no refresh before it to
        // wait for the requested frame. The small stock of 3 differs from the default of 10.
        MemoryMovie opened(bytes, 3);
        ASSERT_NE(opened.movie, nullptr);
        // The target moves with the round, from frame 1 up to a step of 64, which wraps to frame 4
        // of 60. Odd rounds then replace the request by a seek at once, in round 9 to frame 45.
        AdvanceTheoraFrame(opened.movie, 7 * round + 1);
        if (round % 2) SeekTheoraFrame(opened.movie, round * 5);
    }
}
}  // namespace

}  // namespace zb
