// Graph handles and their textures: the handle check of every function, slot
// reuse and the high-water mark, the cut into power-of-two textures, derived
// graphs, loading from files and what a bad file leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
#include "file/file_ops.h"
#include "file/full_path.h"
#include "graphics/draw_target.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "platform/codec/dib.h"
#include "platform/os/os.h"
#include "tests/graphics/drawing_support.h"
#include "tests/graphics/graphics_harness.h"
#include "tests/image/image_fixtures.h"
#include "tests/support/test_support.h"
#include "tools/zbarc/zba_writer.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
using Graphs = DrawingTest;

// Tests that need particular device limits. The constructor keeps SetUp from starting the library,
// because the settings must be in place before the device is made; each test then calls StartWith
// from its body, after SetUp has reset the adapter settings.
class GraphsOnAnAdapter : public DrawingTest {
protected:
    GraphsOnAnAdapter() { startInSetUp_ = false; }
    int StartWith(const RenderAdapterSettings& adapter) {
        SetRenderAdapterSettings(&adapter);
        return StartLibrary();
    }
};
}  // namespace

TEST_F(Graphs, EveryFunctionRefusesHandlesThatAreNotLiveGraphs) {
    int live = GraphOf(MakeXrgbImage(8, 8, Pattern));
    int released = GraphOf(MakeXrgbImage(8, 8, Pattern));
    ASSERT_EQ(ReleaseGraph(released), 0);
    int* lost = nullptr;
    RasterImage image = MakeXrgbImage(8, 8, Pattern);
    // Besides negative numbers, zero and a released handle, the list bends one part of a live
    // handle at a time: the type bits, the slot number (raised to the highest, 0x7FFF), the bit
    // just above the slot number, and the check number, which the last entry raises by one while
    // slot and type stay the same.
    const std::vector<int> refused = {-1,
                                      -2,
                                      -4,
                                      -7,
                                      0,
                                      released,
                                      live ^ 0x08000000 ^ 0x20000000 /* a font's type */,
                                      (live & ~0x7FFF) | 0x7FFF,
                                      live | 0x8000,
                                      live + (1 << 16)};
    struct Call {
        const char* name;
        std::function<int(int)> call;
    };
    int width, height;
    const Call calls[] = {
        {"BlitGraph", [](int h) { return BlitGraph(0, 0, h, 0); }},
        {"StretchBlitGraph", [](int h) { return StretchBlitGraph(0, 0, 9, 9, h, 0); }},
        {"StretchBlitGraph without width", [](int h) { return StretchBlitGraph(0, 0, 0, 9, h, 0); }},
        {"StretchBlitGraph beyond the limit", [](int h) { return StretchBlitGraph(1 << 30, 0, 2 << 30, 9, h, 0); }},
        {"MirrorBlitGraph", [](int h) { return MirrorBlitGraph(0, 0, h, 0); }},
        {"BlitGraphPart", [](int h) { return BlitGraphPart(0, 0, 0, 0, 4, 4, h, 0, 0); }},
        {"StretchBlitGraphPart", [](int h) { return StretchBlitGraphPart(0, 0, 9, 9, 0, 0, 4, 4, h, 0); }},
        {"DrawGraphOnQuad", [](int h) { return DrawGraphOnQuad(0, 0, 8, 0, 8, 8, 0, 8, h, 0); }},
        {"DeriveGraph", [](int h) { return DeriveGraph(0, 0, 4, 4, h); }},
        {"ReleaseGraph", [](int h) { return ReleaseGraph(h); }},
        {"SetGraphLostNotifier", [&](int h) { return SetGraphLostNotifier(h, lost); }},
        {"ClearGraphToColour", [](int h) { return ClearGraphToColour(h, 0, 0, 0, 0); }},
        {"SelectBlendGraph", [](int h) { return SelectBlendGraph(h, 0, 0); }},
        {"GetDrawScreenGraph", [](int h) { return GetDrawScreenGraph(0, 0, 8, 8, h); }},
        {"TransferImageToGraph", [&](int h) { return TransferImageToGraph(h, &image, nullptr, 0, 0, 0); }},
        {"ReplaceGraphImage", [&](int h) { return ReplaceGraphImage(&image, nullptr, h); }},
        {"LoadGraphFromMemory", [](int h) { return LoadGraphFromMemory("x", 1, h); }},
    };
    for (const Call& c : calls)
        for (int handle : refused) {
            if (handle == -1 && std::string(c.name) == "SelectBlendGraph") continue;  // -1 switches it off
            EXPECT_EQ(c.call(handle), -1) << c.name << " with " << std::hex << handle;
        }
    for (int handle : refused) {
        if (handle == -2 || handle == -4) continue;  // the screen's size
        EXPECT_EQ(QueryGraphSize(handle, &width, &height), -1);
    }
    EXPECT_EQ(QueryGraphSize(-2, &width, &height), 0);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(QueryGraphSize(live, &width, &height), 0);
    EXPECT_EQ(width, 8);
    ReleaseImage(&image);
}

// A handle holds its slot in the low 15 bits and its type in the bits of 0x78000000; the check
// number lies between them. When a slot is taken again the check number must change, or the stale
// handle would draw the new graph instead of being refused.
TEST_F(Graphs, AReusedSlotGetsANewCheckNumber) {
    int first = CreateBlankGraph(8, 8);
    int second = CreateBlankGraph(8, 8);
    ASSERT_NE(first, -1);
    EXPECT_EQ(first & 0x78000000, 0x08000000) << "graph type";
    EXPECT_EQ((second & 0x7FFF) - (first & 0x7FFF), 1);
    ASSERT_EQ(ReleaseGraph(second), 0);
    int again = CreateBlankGraph(8, 8);
    EXPECT_EQ(again & 0x7FFF, second & 0x7FFF) << "the freed highest slot is taken again";
    EXPECT_NE(again, second);
    EXPECT_EQ(BlitGraph(0, 0, second, 0), -1);
    EXPECT_EQ(BlitGraph(0, 0, again, 0), 0);
}

TEST_F(Graphs, DeletingTheHighestGraphLowersTheHighWaterMark) {
    std::vector<int> graphs;
    for (int i = 0; i < 5; ++i) graphs.push_back(CreateBlankGraph(8, 8));
    int base = graphs[0] & 0x7FFF;
    // Slots base + 1 to base + 3 are emptied while base + 4 is still in use, so the mark has to
    // stay at base + 5. Releasing base + 4 must then step down over all three empty slots to base,
    // which gives base + 1 and not base + 4.
    ReleaseGraph(graphs[1]);
    ReleaseGraph(graphs[2]);
    ReleaseGraph(graphs[3]);
    EXPECT_EQ(g_graphTable.highWater, base + 5);
    ReleaseGraph(graphs[4]);
    EXPECT_EQ(g_graphTable.highWater, base + 1) << "the highest slot still in use, plus one";
    EXPECT_EQ(CreateBlankGraph(8, 8) & 0x7FFF, base + 1);
    ReleaseAllGraphs();
    EXPECT_EQ(g_graphTable.highWater, 0);
    EXPECT_EQ(g_graphTable.liveCount, 0);
}

TEST_F(Graphs, LostNotifierIsSetWhenTheGraphGoes) {
    int graph = CreateBlankGraph(8, 8);
    // Starts at 7, a value the library doesn't write here, so that both the 0 stored on
    // registering and the 1 stored on release show up as real writes.
    int lost = 7;
    ASSERT_EQ(SetGraphLostNotifier(graph, &lost), 0);
    EXPECT_EQ(lost, 0);
    ReleaseAllGraphs();
    EXPECT_EQ(lost, 1);
}

// Runs without the fixture and without starting the library, so it sets the two globals that the
// split reads, the largest texture size and the ban on dividing, and puts both back to 0 at the
// end for the tests that follow.
TEST(TextureSplit, SizesArePowersOfTwoThatCoverTheLength) {
    g_graphics.maxTextureSize = 2048;
    struct Case {
        int length, single, forbidden;
        std::vector<int> sizes;
    };
    // A length may be cut into several textures to waste less: 700 becomes 512 + 128 + 64 = 704,
    // where one texture would need 1024. With single or forbidden set, 640 has to be one texture
    // of 1024 instead of 512 + 128. Nothing is smaller than 8, and 3000 exceeds the limit of 2048,
    // so a second texture of 1024 covers the remaining 952.
    const std::vector<Case> cases = {
        {1, 0, 0, {8}},
        {8, 0, 0, {8}},
        {13, 0, 0, {16}},
        {300, 0, 0, {512}},
        {640, 0, 0, {512, 128}},
        {640, 0, 1, {1024}},
        {640, 1, 0, {1024}},
        {1000, 0, 0, {1024}},
        {3000, 0, 0, {2048, 1024}},
        {2048, 0, 0, {2048}},
        {4096, 0, 0, {2048, 2048}},
        {700, 0, 0, {512, 128, 64}},
    };
    for (const Case& c : cases) {
        g_graphCreation.dividedTexturesForbidden = c.forbidden;
        int sizes[64];
        int count = SplitTextureSizes(c.length, c.single, sizes, 64);
        EXPECT_EQ(std::vector<int>(sizes, sizes + count), c.sizes) << c.length << " single " << c.single;
    }
    g_graphCreation.dividedTexturesForbidden = 0;
    g_graphics.maxTextureSize = 0;
}

TEST_F(GraphsOnAnAdapter, SquareOnlyDeviceGetsSquareTiles) {
    RenderAdapterSettings adapter;
    adapter.textureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    ASSERT_EQ(StartWith(adapter), 0);
    int graph = GraphOf(MakeXrgbImage(512, 128, Pattern));
    ASSERT_NE(graph, -1);
    const GraphImageSet* set = LookUpGraph(graph)->set;
    // The shorter side sets the edge of the squares: 512 / 128 = 4 tiles, at x = 0, 128, 256 and
    // 384. One square texture for the whole graph would have to be 512 x 512 for only 128 used
    // rows. The assertion also guards the loop below, which indexes four tiles.
    ASSERT_EQ(set->tileCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set->tiles[i].textureWidth, 128);
        EXPECT_EQ(set->tiles[i].textureHeight, 128);
        EXPECT_EQ(set->tiles[i].x, 128 * i);
    }
    ClearDrawTarget();
    BlitGraph(0, 0, graph, 0);
    Frame frame = Present();
    // Mismatches are counted and checked once, so a broken tile gives one failure with a number
    // instead of up to 65,536 separate messages.
    int wrong = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 512; ++x)
            if (frame.At(x, y) != Pattern(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(GraphsOnAnAdapter, GraphLargerThanTheLargestTextureIsTiled) {
    RenderAdapterSettings adapter;
    adapter.maxTextureWidth = adapter.maxTextureHeight = 256;
    ASSERT_EQ(StartWith(adapter), 0);
    int graph = GraphOf(MakeXrgbImage(600, 450, Pattern));
    ASSERT_NE(graph, -1);
    // With textures of at most 256, a width of 600 needs at least three columns and a height of
    // 450 at least two rows. Comparing every pixel afterwards shows that no seam between the tiles
    // is missing, doubled or shifted.
    EXPECT_GT(LookUpGraph(graph)->set->tileCount, 4);
    ClearDrawTarget();
    // At (20, 10) the graph ends at column 620 and row 460, inside the 640 x 480 screen, so all of
    // it can be compared.
    BlitGraph(20, 10, graph, 0);
    Frame frame = Present();
    int wrong = 0;
    for (int y = 0; y < 450; ++y)
        for (int x = 0; x < 600; ++x)
            if (frame.At(20 + x, 10 + y) != Pattern(x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

TEST_F(Graphs, OnePixelWideGraphGetsAnEightPixelTexture) {
    int graph = CreateBlankGraph(1, 300);
    const GraphImageSet* set = LookUpGraph(graph)->set;
    // The narrow side is raised to the minimum of 8, and 300 is covered by a single 512 rather
    // than by several pieces, in line with the cases of TextureSplit.
    ASSERT_EQ(set->tileCount, 1);
    EXPECT_EQ(set->tiles[0].textureWidth, 8);
    EXPECT_EQ(set->tiles[0].textureHeight, 512);
}

TEST_F(Graphs, DeriveGraphChecksItsRectangle) {
    int source = CreateBlankGraph(20, 10);
    struct Case {
        int x, y, width, height;
        int wantWidth, wantHeight;  // -1: refused
    };
    // A rectangle that starts inside the source is clipped to it: (5, 5) with 100 x 100 on a 20 x
    // 10 source leaves 20 - 5 = 15 by 10 - 5 = 5. One that starts on or past the right or bottom
    // edge, starts at a negative position or has no width is refused, not clipped.
    const Case cases[] = {
        {0, 0, 20, 10, 20, 10}, {5, 5, 100, 100, 15, 5}, {19, 9, 1, 1, 1, 1},  {20, 0, 1, 1, -1, -1},
        {0, 10, 1, 1, -1, -1},  {-1, 0, 5, 5, -1, -1},   {0, 0, 0, 5, -1, -1},
    };
    for (const Case& c : cases) {
        int derived = DeriveGraph(c.x, c.y, c.width, c.height, source);
        if (c.wantWidth == -1) {
            EXPECT_EQ(derived, -1) << c.x << "," << c.y;
            continue;
        }
        int width = 0, height = 0;
        ASSERT_EQ(QueryGraphSize(derived, &width, &height), 0);
        EXPECT_EQ(width, c.wantWidth);
        EXPECT_EQ(height, c.wantHeight);
    }
}

TEST_F(Graphs, ImageFilesLoadAsGraphsMirroredOnRequest) {
    ASSERT_TRUE(WriteBytesToFile("picture.png", PatternPng(24, 10)));
    int graph = LoadGraphFromFile("picture.png", 0, 0, 0);
    int mirrored = LoadGraphFromFile("picture.png", 0, 1, 0);
    ASSERT_NE(graph, -1);
    ASSERT_NE(mirrored, -1);
    ClearDrawTarget();
    BlitGraph(10, 10, graph, 0);
    BlitGraph(10, 30, mirrored, 0);
    Frame frame = Present();
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x) {
            ASSERT_EQ(frame.At(10 + x, 10 + y), Pattern(x, y));
            // The picture is 24 wide, so mirrored column x holds source column 23 - x: the first
            // shows column 23 and the last shows column 0.
            ASSERT_EQ(frame.At(10 + x, 30 + y), Pattern(23 - x, y));
        }

    // The same file's bytes replace a graph's pixels; the size must match.
    Bytes bytes = PatternPng(24, 10);
    int blank = CreateBlankGraph(24, 10);
    EXPECT_EQ(LoadGraphFromMemory(bytes.data(), static_cast<int>(bytes.size()), blank), 0);
    Bytes other = PatternPng(23, 10);
    EXPECT_EQ(LoadGraphFromMemory(other.data(), static_cast<int>(other.size()), blank), -1);
    ClearDrawTarget();
    BlitGraph(0, 0, blank, 0);
    // Column 23 exists only in the 24-wide picture, so this pixel shows that the first load
    // reached the graph and that the refused 23-wide one did not disturb it there.
    EXPECT_EQ(Present().At(23, 9), Pattern(23, 9));
}

TEST_F(Graphs, BadFilesLeaveNoGraphAndNothingAllocated) {
    ASSERT_TRUE(WriteBytesToFile("junk.bin", Bytes(300, 0x5A)));
    Bytes truncated = PatternPng(40, 40);
    // Half of the file keeps the PNG signature at its start, so it is still recognised as an
    // image, and decoding fails only when the data runs out.
    truncated.resize(truncated.size() / 2);
    ASSERT_TRUE(WriteBytesToFile("truncated.png", truncated));
    // Both counts are taken before the first failing load and compared again once the graph made
    // further down is released. A buffer or a table slot left behind by one of the failing loads
    // shows as a difference.
    int blocks = GetMemoryBlockCount();
    int live = g_graphTable.liveCount;
    EXPECT_EQ(LoadGraphFromFile("missing.png", 0, 0, 0), -1);
    EXPECT_TRUE(LogHasLine("グラフィックファイル missing.png がありません"));
    // Not an image: opened as a movie, which the media player and then the movie table refuse, each on a
    // line of its own.
    EXPECT_EQ(LoadGraphFromFile("junk.bin", 0, 0, 0), -1);
    char junkPath[OS_MAX_PATH];
    ASSERT_EQ(MakeFullPath("junk.bin", junkPath, sizeof(junkPath), nullptr), 0);  // "C:/..." on Windows
    EXPECT_TRUE(LogHasLine("ファイル:" + std::string(junkPath) + " が開けませんでした"));
    EXPECT_TRUE(LogHasLine("ムービーファイルオープン処理時にエラーが発生しました"));
    EXPECT_TRUE(LogHasLine("右記のグラフィックファイルのロードに失敗しました：junk.bin "));
    // A damaged image is said to be one, and never tried as a movie; libpng writes nothing on stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadGraphFromFile("truncated.png", 0, 0, 0), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(LogHasLine("右記の画像ファイルは壊れているか、読めない形式です：truncated.png"));
    EXPECT_FALSE(LogHasLine("ファイル:" + TestFolder() + "/truncated.png が開けませんでした"));
    // Has the size of the picture before it was cut, so the load below is refused for the damaged
    // data and not for a size that doesn't match.
    int graph = CreateBlankGraph(40, 40);
    EXPECT_EQ(LoadGraphFromMemory(truncated.data(), static_cast<int>(truncated.size()), graph), -1);
    ReleaseGraph(graph);
    EXPECT_EQ(g_graphTable.liveCount, live);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(CreateBlankGraph(0, 5), -1);
    EXPECT_EQ(CreateBlankGraph(5, -1), -1);
}

namespace {
// The installed file operations with every open counted by the name it was given.
struct CountedOpens {
    // Static, because Open is installed as a plain function and has no object to read from. Only
    // one CountedOpens may be alive at a time: a second would store Open itself in forwarded, and
    // Open would then call itself without end.
    static inline FileOps forwarded{};
    static inline std::vector<std::string> names;
    static StreamHandle Open(const char* fileName, int useCache, int reserved, int asynchronous) {
        // Recorded before the call is passed on, so an attempt that fails is counted as well; the
        // missing file and the missing companion depend on this.
        names.emplace_back(fileName);
        return forwarded.open(fileName, useCache, reserved, asynchronous);
    }
    CountedOpens() {
        forwarded = *GetFileOps();
        FileOps counting = forwarded;
        counting.open = Open;
        SelectFileBackend(&counting);
    }
    ~CountedOpens() { SelectFileBackend(&forwarded); }
    // Opens of the file, by its name as given or by a path ending in it.
    static int Of(const std::string& file) {
        int count = 0;
        // The separator is part of the match, so an open of "folder/mypicture.png" does not count
        // for "picture.png", while "folder/picture.png" does.
        for (const std::string& name : names)
            count += name == file || name.ends_with("/" + file) || name.ends_with("\\" + file);
        return count;
    }
};
}  // namespace

// An image is read by one open of its file (and one of its "_a" companion), whether it loads, is damaged or is
// missing; the log says which.
TEST_F(Graphs, LoadingAnImageOpensItsFileOnce) {
    Bytes truncated = PatternPng(40, 40);
    truncated.resize(truncated.size() / 2);
    ASSERT_TRUE(WriteBytesToFile("picture.png", PatternPng(8, 8)));
    ASSERT_TRUE(WriteBytesToFile("shaded.png", PatternPng(8, 8)));
    ASSERT_TRUE(WriteBytesToFile("shaded_a.png", PatternPng(8, 8)));
    ASSERT_TRUE(WriteBytesToFile("broken.png", truncated));
    struct Case {
        const char* file;
        bool loads;
        const char* companion;
        std::string logLine;
    };
    // picture.png has no companion on disk, but the loader has to look for picture_a.png exactly
    // once all the same; shaded.png has one that is really read. A null companion means that the
    // number of such opens is not checked for that file.
    const Case cases[] = {
        {"picture.png", true, "picture_a.png", ""},
        {"shaded.png", true, "shaded_a.png", ""},
        {"broken.png", false, nullptr, "右記の画像ファイルは壊れているか、読めない形式です：broken.png"},
        {"absent.png", false, nullptr, "グラフィックファイル absent.png がありません"},
    };
    // Installed only after the test files are written. It is destroyed at the end of the test
    // body, so the former file operations are back before TearDown ends the library.
    CountedOpens opens;
    for (const Case& c : cases) {
        // The list is static and keeps growing, so it is emptied for each case; otherwise the
        // opens of earlier files would remain in it.
        CountedOpens::names.clear();
        int graph = LoadGraphFromFile(c.file, 0, 0, 0);
        EXPECT_EQ(graph != -1, c.loads) << c.file;
        EXPECT_EQ(CountedOpens::Of(c.file), 1) << c.file;
        if (c.companion) {
            EXPECT_EQ(CountedOpens::Of(c.companion), 1) << c.file;
        }
        if (!c.logLine.empty()) {
            EXPECT_TRUE(LogHasLine(c.logLine)) << c.file;
        }
        if (graph != -1) ReleaseGraph(graph);
    }
}

TEST_F(Graphs, RestoreCallbackOfTheProgramReplacesTheLibrarysOwn) {
    // Static, so that the lambda can reach it without a capture; a lambda that captures does not
    // convert to a plain function pointer.
    static int calls = 0;
    ASSERT_EQ(SetGraphRestoreCallback([] { ++calls; }), 0);
    RestoreDrawingDevice();
    EXPECT_EQ(calls, 1);
    // Has to be checked before the second restore. From then on the library's own callback has
    // written this line, and it stays in the log.
    EXPECT_FALSE(LogHasLine("グラフィックを復帰します"));
    // A null callback brings the library's own one back: the next restore writes the log line and
    // leaves calls at 1.
    ASSERT_EQ(SetGraphRestoreCallback(nullptr), 0);
    RestoreDrawingDevice();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LogHasLine("グラフィックを復帰します"));
}

TEST(GraphTable, TheGraphBeyondTheTableEndsTheProcess) {
    // The child is forked here, so its Log.txt lands in this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The child sets up the library by itself, as no fixture has run. It fills all
    // GRAPH_TABLE_SIZE slots and then asks for one graph more. Its exit code tells the failures
    // apart: 1 when the library did not start, 2 when the table was full too early, 3 when the
    // extra graph did not end the process. Only 255 passes.
    EXPECT_EXIT(
        {
            ChangeWindowMode(1);
            SetWaitForVerticalSync(0);
            if (InitializeLibrary() != 0) exit(1);
            for (int i = 0; i < GRAPH_TABLE_SIZE; ++i)
                if (CreateBlankGraph(1, 1) == -1) exit(2);
            CreateBlankGraph(1, 1);
            exit(3);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(LogHasLineStartingWith("グラフィックの数が許容量を越えました終了します"));
}

TEST_F(Graphs, BitmapsTransferLikeImages) {
    // A 24-bit bottom-up DIB section (rows stored last row first) and an 8-bit grey alpha bitmap.
    DibInfo info{};
    info.header = {40, 12, 6, 1, 24, DIB_COMPRESSION_RGB, 0, 0, 0, 0, 0};
    DibBitmap* bitmap = CreateDIBSection(&info);
    DibInfo greyInfo{};
    // The negative height makes this bitmap top-down, so its row y is stored at y, whereas the
    // colour bitmap above has a positive height and is filled from its last row.
    greyInfo.header = {40, 12, -6, 1, 8, DIB_COMPRESSION_RGB, 0, 0, 0, 256, 0};
    // Palette entry i is the grey of level i, so the index byte written for a pixel is also its
    // alpha value.
    for (uint32_t i = 0; i < 256; ++i) greyInfo.colors[i] = i << 16 | i << 8 | i;
    DibBitmap* alpha = CreateDIBSection(&greyInfo);
    DibBitmapInfo bits{}, alphaBits{};
    ASSERT_TRUE(GetDibBitmapInfo(bitmap, &bits));
    ASSERT_TRUE(GetDibBitmapInfo(alpha, &alphaBits));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            // Picture row 0 goes to stored row 5 and picture row 5 to stored row 0. Rows are
            // rowBytes apart, because a DIB pads its rows to four bytes, and each pixel is stored
            // as blue, green, red.
            uint8_t* p = bits.bits + (5 - y) * bits.rowBytes + x * 3;
            uint32_t c = Pattern(x, y);
            p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
            alphaBits.bits[y * alphaBits.rowBytes + x] = x < 6 ? 255 : 0;
        }
    int plain = CreateBlankGraph(12, 6);
    // The switch applies to graphs created while it is on, so only withAlpha gets an alpha
    // channel; plain was made before it.
    SetCreateGraphAlpha(1);
    int withAlpha = CreateBlankGraph(12, 6);
    SetCreateGraphAlpha(0);
    ASSERT_EQ(TransferBitmapToGraph(plain, bitmap, nullptr, 0, 0, 0), 0);
    ASSERT_EQ(TransferBitmapToGraph(withAlpha, bitmap, alpha, 0, 0, 0), 0);
    EXPECT_EQ(TransferBitmapToGraph(-1, bitmap, nullptr, 0, 0, 0), -1);
    EXPECT_EQ(TransferBitmapToGraph(plain, nullptr, nullptr, 0, 0, 0), -1);
    ClearDrawTarget();
    BlitGraph(10, 10, plain, 0);
    BlitGraph(10, 30, withAlpha, 1);
    Frame frame = Present();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            ASSERT_EQ(frame.At(10 + x, 10 + y), Pattern(x, y));
            // The left six columns have alpha 255 and show the picture. The right six have alpha 0
            // and leave the cleared black target visible.
            ASSERT_EQ(frame.At(10 + x, 30 + y), x < 6 ? Pattern(x, y) : 0u);
        }
    DeleteDibBitmap(bitmap);
    DeleteDibBitmap(alpha);
}

TEST_F(GraphsOnAnAdapter, DxtImageOnADeviceWithoutDxtIsDecodedIntoPlainTextures) {
    RenderAdapterSettings adapter;
    adapter.refusedTextureFormats = {5, {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}};
    ASSERT_EQ(StartWith(adapter), 0);
    // With all five DXT formats refused, the entry for DXT1 falls back to the 16-bit alpha-test
    // format, which shows that the refusal took effect before the file is loaded.
    EXPECT_EQ(g_graphics.formats.graph[GRAPH_FORMAT_DXT1], g_graphics.formats.graph[GRAPH_FORMAT_ALPHA_TEST_16]);
    DdsFixture dds;
    dds.width = 12;
    dds.height = 4;
    dds.fourCC = FourCCCode("DXT1");
    // One index per pixel of a 4 x 4 block, row by row: the two left columns take the first
    // colour, 0xF800, pure red in 5-6-5 bits, and the two right ones the second, 0x001F, pure
    // blue. Three such blocks side by side make the 12 x 4 image, so red and blue change every two
    // columns.
    std::array<int, 16> halves{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    for (int i = 0; i < 3; ++i) {
        Bytes block = DxtColourBlock(0xF800, 0x001F, halves);
        dds.data.insert(dds.data.end(), block.begin(), block.end());
    }
    ASSERT_TRUE(WriteBytesToFile("blocks.dds", MakeDds(dds)));
    int graph = LoadGraphFromFile("blocks.dds", 0, 0, 0);
    ASSERT_NE(graph, -1);
    ClearDrawTarget();
    BlitGraph(40, 40, graph, 0);
    Frame frame = Present();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(frame.At(40 + x, 40 + y), (x & 3) < 2 ? 0xFF0000u : 0x0000FFu) << x;
}

// Positions anywhere in the int range place the graph's rectangle beyond the image: nothing is copied, and
// nothing overflows on the way (the sanitizer build checks that).
TEST_F(Graphs, TransferFarOutsideTheImageCopiesNothing) {
    int graph = GraphOf(MakeXrgbImage(8, 8, Pattern));
    // A flat colour that differs from the graph's pattern at both pixels checked below, so a
    // wrongly copied pixel would be noticed there.
    RasterImage image = MakeXrgbImage(16, 16, [](int, int) { return 0x123456u; });
    const int big = 2147483647, small = -2147483647 - 1;
    // Adding the graph's 8 pixels to big - 3 would pass the largest int, and negating small is not
    // possible in an int either. An empty overlap counts as success, so each of these calls
    // returns 0 and not -1.
    const int positions[][2] = {{big - 3, 0}, {0, big - 3}, {big, big}, {small, 0}, {0, small}, {small + 4, small}};
    for (const auto& p : positions) EXPECT_EQ(TransferImageToGraph(graph, &image, nullptr, p[0], p[1], 0), 0);
    ClearDrawTarget();
    BlitGraph(0, 0, graph, 0);
    Frame frame = Present();
    EXPECT_EQ(frame.At(0, 0), Pattern(0, 0));
    EXPECT_EQ(frame.At(7, 7), Pattern(7, 7));
    // From (12, 12) the 16 x 16 image has 4 x 4 pixels left, so this transfer really changes the
    // graph. The frame presented next still shows the old pixel, because the graph is not drawn
    // again.
    EXPECT_EQ(TransferImageToGraph(graph, &image, nullptr, 12, 12, 0), 0) << "a corner still overlaps";
    EXPECT_EQ(Present().At(0, 0), Pattern(0, 0)) << "the drawn frame is not redrawn";
    ReleaseImage(&image);
}

// A device whose largest texture is 64 still covers a graph of 12,000 columns (187 textures wide): its last
// columns draw.
TEST_F(GraphsOnAnAdapter, GraphOfManySmallTexturesIsCoveredToItsEnd) {
    RenderAdapterSettings adapter;
    adapter.maxTextureWidth = adapter.maxTextureHeight = 64;
    ASSERT_EQ(StartWith(adapter), 0);
    constexpr int kWide = 12000;
    int graph = GraphOf(MakeXrgbImage(kWide, 4, Pattern));
    ASSERT_NE(graph, -1);
    const GraphImageSet* set = LookUpGraph(graph)->set;
    // Finds the right edge of the furthest tile in the top row. Tiles that merely exist are not
    // enough: they have to reach column 12,000.
    int covered = 0;
    for (int i = 0; i < set->tileCount; ++i)
        if (set->tiles[i].y == 0) covered = std::max(covered, set->tiles[i].x + set->tiles[i].textureWidth);
    EXPECT_GE(covered, kWide);
    ClearDrawTarget();
    // Drawn from x = 640 - 12000 = -11360, so the last 640 columns fill the screen, and screen
    // column x shows graph column 11360 + x.
    BlitGraph(640 - kWide, 0, graph, 0);
    Frame frame = Present();
    int wrong = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 640; ++x)
            if (frame.At(x, y) != Pattern(kWide - 640 + x, y)) ++wrong;
    EXPECT_EQ(wrong, 0);
}

// Blend modes 3 and 12 subtract; a device without the blend operation gets them by inverting, adding and
// inverting back, for graphs on rectangles and on four points alike.
TEST_F(GraphsOnAnAdapter, SubtractingModesAreEmulatedWithoutTheBlendOperation) {
    RenderAdapterSettings adapter;
    adapter.primitiveMiscCaps &= ~static_cast<uint32_t>(D3DPMISCCAPS_BLENDOP);
    ASSERT_EQ(StartWith(adapter), 0);
    // Makes sure that the emulation is what runs below; with the blend operation available, the
    // test would pass without touching it.
    ASSERT_EQ(g_graphics.blendOperationSupported, 0);
    const uint32_t S = 0x3C78F0, D = 0xC86432;
    const int parameter = 100;
    int graph = GraphOf(MakeXrgbImage(8, 8, [&](int, int) { return S; }));
    // Allows each channel to be off by one, since inverting, adding and inverting back can round
    // differently from the single formula below.
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift <= 16; shift += 8)
            if (std::abs(static_cast<int>(a >> shift & 255) - static_cast<int>(b >> shift & 255)) > 1) return false;
        return true;
    };
    // Each channel is the background less the graph's colour scaled by parameter / 255, rounded
    // and held at 0. Red: 200 - 60 * 100 / 255 gives 176. Green: 100 - 120 * 100 / 255 gives 53.
    // Blue: 50 - 240 * 100 / 255 is negative and gives 0. The result is 0xB03500, so the case of a
    // channel running below zero is covered too.
    uint32_t expected = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int s = static_cast<int>(S >> shift & 255), d = static_cast<int>(D >> shift & 255);
        expected |= static_cast<uint32_t>(std::max(0, (d * 255 - s * parameter + 127) / 255)) << shift;
    }
    for (int mode : {3, 12}) {
        SelectBlendMode(0, 0);
        // Repaints the whole background with blending off for each mode; otherwise the second mode
        // would subtract from the result of the first.
        DrawRectangle(0, 0, 640, 480, MakeDisplayColor(D >> 16 & 255, D >> 8 & 255, D & 255), 1);
        SelectBlendMode(mode, parameter);
        BlitGraph(50, 50, graph, 0);
        DrawGraphOnQuad(100, 50, 108, 50, 108, 58, 100, 58, graph, 0);
        SelectBlendMode(0, 0);
        Frame frame = Present();
        EXPECT_TRUE(near(frame.At(53, 53), expected)) << "mode " << mode << ": " << std::hex << frame.At(53, 53);
        EXPECT_TRUE(near(frame.At(103, 53), expected))
            << "mode " << mode << " on four points: " << std::hex << frame.At(103, 53);
        // One column left of the graph, which starts at 50. An inverting step that reached past
        // the graph's rectangle would change the background here.
        EXPECT_EQ(frame.At(49, 53), D) << "mode " << mode << " outside the graph";
    }
}

// A file missing because its archive was scrambled with another key: the log says the key may differ.
// A file missing from an archive that opens is only missing.
TEST_F(Graphs, AnArchiveThatDoesNotOpenIsNamedWhenItsFileIsMissing) {
    ZbaNode root;
    ZbaNode file;
    file.name = "picture.png";
    Bytes png = PatternPng(4, 4);
    file.data.assign(png.begin(), png.end());
    root.children.push_back(file);
    // The same tree is packed twice and only the key differs, so the different outcomes below come
    // from the key and not from the contents. The second archive uses the default options.
    ZbaPackOptions otherKey;
    otherKey.keyString = "another key";
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(BuildZbaArchive(root, otherKey, &bytes, &error)) << error;
    ASSERT_TRUE(WriteBytesToFile("locked.zba", Bytes(bytes.begin(), bytes.end())));
    ASSERT_TRUE(BuildZbaArchive(root, ZbaPackOptions{}, &bytes, &error)) << error;
    ASSERT_TRUE(WriteBytesToFile("open.zba", Bytes(bytes.begin(), bytes.end())));

    // The folder part of the path names the archive: "open/picture.png" is looked up as
    // picture.png inside open.zba.
    EXPECT_NE(LoadGraphFromFile("open/picture.png", 0, 0, 0), -1) << "the library's own key reads it";
    EXPECT_EQ(LoadGraphFromFile("locked/picture.png", 0, 0, 0), -1);
    EXPECT_TRUE(LogHasLine("グラフィックファイル locked/picture.png がありません"));
    char folder[OS_MAX_PATH];
    ASSERT_EQ(MakeFullPath(".", folder, sizeof(folder), nullptr), 0);  // "C:/..." on Windows
    EXPECT_TRUE(LogHasLine("アーカイブファイル " + std::string(folder) +
                           "/locked.zba が開けませんでした（アーカイブの鍵が違う可能性があります）"));
    // This archive opens but does not hold the file, so the log may report only the missing
    // graphic. The hint about the key would mislead here.
    EXPECT_EQ(LoadGraphFromFile("open/other.png", 0, 0, 0), -1);
    EXPECT_TRUE(LogHasLine("グラフィックファイル open/other.png がありません"));
    EXPECT_FALSE(LogHasLine("アーカイブファイル " + std::string(folder) +
                            "/open.zba が開けませんでした（アーカイブの鍵が違う可能性があります）"));
}
TEST_F(Graphs, DrawableGraphShowsEachTransferAndEachSize) {
    // A drawable graph's transfers go through a surface it keeps: every transfer must land whole, one of a
    // different rectangle (an offset into a smaller image) as well as one after the other.
    SetCreateDrawableGraph(1);
    int graph = CreateBlankGraph(20, 9);
    // Switched off as soon as the graph exists, so that graphs created later are ordinary ones.
    SetCreateDrawableGraph(0);
    ASSERT_NE(graph, -1);
    struct Case {
        int imageWidth, imageHeight, x, y;
        uint32_t tint;
    };
    // Each transfer has its own tint, XORed into the pattern, so pixels left from the transfer
    // before do not match. The third case starts at (3, 2) in a 12 x 6 image: 12 - 3 = 9 columns
    // and 6 - 2 = 4 rows remain, and graph pixel (0, 0) shows image pixel (3, 2). The fourth
    // covers the whole graph again after that partial one.
    const Case cases[] = {
        {20, 9, 0, 0, 0x000000}, {20, 9, 0, 0, 0x0F0F0F}, {12, 6, 3, 2, 0x300000}, {20, 9, 0, 0, 0x000030}};
    for (const Case& c : cases) {
        RasterImage image = MakeArgbImage(c.imageWidth, c.imageHeight,
                                          [&](int x, int y) { return 0xFF000000u | (Pattern(x, y) ^ c.tint); });
        ClearDrawTarget();
        ASSERT_EQ(TransferImageToGraph(graph, &image, nullptr, c.x, c.y, 0), 0);
        // Released before the graph is drawn, so the pixels in the frame have to come from what
        // the graph itself holds.
        ReleaseImage(&image);
        BlitGraph(10, 10, graph, 0);
        Frame frame = Present();
        // The image's part lands at the graph's origin.
        int width = std::min(20, c.imageWidth - c.x), height = std::min(9, c.imageHeight - c.y);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(frame.At(10 + x, 10 + y), Pattern(c.x + x, c.y + y) ^ c.tint)
                    << "tint " << c.tint << " at " << x << "," << y;
    }
}
}  // namespace zb
