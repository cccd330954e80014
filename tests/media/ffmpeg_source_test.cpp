// The FFmpeg back end's source on its own, over files in memory: only movie
// containers and movie codecs open, a duration the file cannot hold is taken
// as unknown, pictures of any width stay inside the caller's rows, and
// FFmpeg's messages stay off standard error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/media/media_backend.h"
#include "tests/media/media_test_support.h"
#include "tests/support/test_support.h"
#include "tools/ogvgen/ogv_writer.h"

namespace zb {
using namespace dshow;
using namespace com;

namespace {
constexpr REFERENCE_TIME kSecond = 10000000;

// A source over the bytes (kept by the caller); null when the back end refuses them.
MediaSource* OpenBytes(const std::string& bytes, HRESULT* result) {
    MediaByteReader reader;
    if (!OpenMediaMemoryReader(bytes.data(), bytes.size(), &reader)) return nullptr;
    return g_ffmpegMediaBackend.openSource(reader, result);
}

// Every unit of the source (at most `most`); the pictures converted both ways up into rows followed by
// guard bytes, which must stay as they were.
int DecodeAll(MediaSource* source, int most, bool* guardsKept) {
    const MediaStreamInfo& info = source->Info();
    int pitch = (info.width * 3 + 3) & ~3, units = 0;
    constexpr size_t GUARD = 256;
    std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * info.height + GUARD, 0xA5);
    *guardsKept = true;
    for (; units < most; ++units) {
        MediaUnit unit = source->DecodeNext();
        if (unit.kind == MediaUnitKind::End || unit.kind == MediaUnitKind::Error) break;
        if (unit.kind != MediaUnitKind::Video) continue;
        source->ConvertPicture(pixels.data(), pitch, units % 2 == 0);
        for (size_t i = pixels.size() - GUARD; i < pixels.size(); ++i) *guardsKept &= pixels[i] == 0xA5;
    }
    return units;
}

// A 322 x 242 Theora movie whose picture lies at (2, 2) of its 336 x 256 coded frame.
std::string OddWidthMovie() {
    OgvOptions options;
    options.pictureWidth = 322, options.pictureHeight = 242, options.pictureX = 2, options.pictureY = 2;
    options.frameCount = 6;
    options.audio = false;
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(WriteOgv(options, &bytes, &error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// Files FFmpeg reads that are no movie, and bytes that are nothing, are refused before they are decoded.
TEST(FfmpegSource, OnlyMovieContainersWithMovieCodecsOpen) {
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& entry : std::filesystem::directory_iterator(MovieFixture("not_movies")))
        refused.emplace_back(entry.path().filename().string(), ReadFileBytes(entry.path().string()));
    ASSERT_GE(refused.size(), 5u);
    std::mt19937 random(151);
    for (int length : {151, 4096}) {
        std::string garbage(static_cast<size_t>(length), '\0');
        for (char& byte : garbage) byte = static_cast<char>(random());
        refused.emplace_back(std::to_string(length) + " bytes of garbage", garbage);
    }
    testing::internal::CaptureStderr();
    for (const auto& [name, bytes] : refused) {
        SCOPED_TRACE(name);
        HRESULT result = S_OK;
        MediaSource* source = OpenBytes(bytes, &result);
        EXPECT_EQ(source, nullptr);
        EXPECT_TRUE(FAILED(result));
        delete source;
    }
    std::string damaged = ReadFileBytes(MovieFixture("bars_h264_aac.mp4"));
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 400; ++i) damaged[i] ^= 0x55;
    for (const char* name : {"bars_h264_aac.mp4", "bars_vp8.webm", "bars_vp9_opus.webm", "bars_mpeg4.avi",
                             "tone_aac.m4a", "tone_jump_opus.mka", "Ogg Theora", "damaged H.264"}) {
        SCOPED_TRACE(name);
        std::string bytes = name[0] == 'O'   ? OddWidthMovie()
                            : name[0] == 'd' ? damaged
                                             : ReadFileBytes(MovieFixture(name));
        HRESULT result = S_OK;
        MediaSource* source = OpenBytes(bytes, &result);
        ASSERT_NE(source, nullptr) << std::hex << result;
        bool guardsKept = false;
        EXPECT_GT(DecodeAll(source, 100, &guardsKept), 0);
        delete source;
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "FFmpeg's own messages go to the debugger output only";
}

// A picture whose rows are not a whole number of 16 pixels is scaled without writing past the caller's rows.
TEST(FfmpegSource, PicturesOfAnyWidthStayInsideTheirRows) {
    std::string bytes = OddWidthMovie();
    HRESULT result = S_OK;
    MediaSource* source = OpenBytes(bytes, &result);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Info().width, 322);
    EXPECT_EQ(source->Info().height, 242);
    bool guardsKept = false;
    EXPECT_GE(DecodeAll(source, 100, &guardsKept), 5);
    EXPECT_TRUE(guardsKept);
    delete source;
}

// The Matroska duration (an 8-byte float of milliseconds after the element id 0x4489) set to what a file of
// this size cannot hold: the duration is taken as unknown, and the movie still plays.
TEST(FfmpegSource, ADurationTheFileCannotHoldIsTakenAsUnknown) {
    const std::string original = ReadFileBytes(MovieFixture("bars_vp8.webm"));
    size_t at = original.find("\x44\x89\x88");
    ASSERT_NE(at, std::string::npos);
    struct Case {
        const char* name;
        double milliseconds;
        REFERENCE_TIME expected;
    } cases[] = {
        {"as written", -1, 3 * kSecond},
        {"a million seconds in under 2 KB", 1e9, 0},
        {"longer than any movie", 1e15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = original;
        if (c.milliseconds > 0) {
            uint64_t bits;
            std::memcpy(&bits, &c.milliseconds, 8);
            for (int i = 0; i < 8; ++i) bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
        }
        HRESULT result = S_OK;
        MediaSource* source = OpenBytes(bytes, &result);
        ASSERT_NE(source, nullptr);
        if (c.expected > 0) {
            EXPECT_NEAR(static_cast<double>(source->Info().duration), static_cast<double>(c.expected), kSecond / 10);
        } else {
            EXPECT_EQ(source->Info().duration, 0);
        }
        bool guardsKept = false;
        EXPECT_GT(DecodeAll(source, 100, &guardsKept), 20) << "every picture still comes";
        delete source;
    }
}
}  // namespace

}  // namespace zb
