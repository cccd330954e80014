// Graph handles and their textures: the handle check of every function, slot
// reuse and the high-water mark, the cut into power-of-two textures, derived
// graphs, loading from files and what a bad file leaves behind.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/memory.h"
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
#include "zblib.h"

namespace {
using Graphs = DrawingTest;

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
    int lost = 7;
    ASSERT_EQ(SetGraphLostNotifier(graph, &lost), 0);
    EXPECT_EQ(lost, 0);
    ReleaseAllGraphs();
    EXPECT_EQ(lost, 1);
}

TEST(TextureSplit, SizesArePowersOfTwoThatCoverTheLength) {
    g_graphics.maxTextureSize = 2048;
    struct Case {
        int length, single, forbidden;
        std::vector<int> sizes;
    };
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
    ASSERT_EQ(set->tileCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(set->tiles[i].textureWidth, 128);
        EXPECT_EQ(set->tiles[i].textureHeight, 128);
        EXPECT_EQ(set->tiles[i].x, 128 * i);
    }
    ClearDrawTarget();
    BlitGraph(0, 0, graph, 0);
    Frame frame = Present();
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
    EXPECT_GT(LookUpGraph(graph)->set->tileCount, 4);
    ClearDrawTarget();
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
    EXPECT_EQ(Present().At(23, 9), Pattern(23, 9));
}

TEST_F(Graphs, BadFilesLeaveNoGraphAndNothingAllocated) {
    ASSERT_TRUE(WriteBytesToFile("junk.bin", Bytes(300, 0x5A)));
    Bytes truncated = PatternPng(40, 40);
    truncated.resize(truncated.size() / 2);
    ASSERT_TRUE(WriteBytesToFile("truncated.png", truncated));
    int blocks = GetMemoryBlockCount();
    int live = g_graphTable.liveCount;
    EXPECT_EQ(LoadGraphFromFile("missing.png", 0, 0, 0), -1);
    EXPECT_TRUE(LogHasLine("グラフィックファイル missing.png がありません"));
    // Not an image: opened as a movie, which the media player and then the movie table refuse (log texts
    // without a line feed).
    EXPECT_EQ(LoadGraphFromFile("junk.bin", 0, 0, 0), -1);
    char junkPath[OS_MAX_PATH];
    ASSERT_EQ(MakeFullPath("junk.bin", junkPath, sizeof(junkPath), nullptr), 0);  // "C:/..." on Windows
    EXPECT_TRUE(LogHasLine("ファイル:" + std::string(junkPath) + " が開けませんでした" +
                           "ムービーファイルオープン処理時にエラーが発生しました" +
                           "右記のグラフィックファイルのロードに失敗しました：junk.bin "));
    EXPECT_EQ(LoadGraphFromFile("truncated.png", 0, 0, 0), -1);
    int graph = CreateBlankGraph(40, 40);
    EXPECT_EQ(LoadGraphFromMemory(truncated.data(), static_cast<int>(truncated.size()), graph), -1);
    ReleaseGraph(graph);
    EXPECT_EQ(g_graphTable.liveCount, live);
    EXPECT_EQ(GetMemoryBlockCount(), blocks);
    EXPECT_EQ(CreateBlankGraph(0, 5), -1);
    EXPECT_EQ(CreateBlankGraph(5, -1), -1);
}

TEST_F(Graphs, RestoreCallbackOfTheProgramReplacesTheLibrarysOwn) {
    static int calls = 0;
    ASSERT_EQ(SetGraphRestoreCallback([] { ++calls; }), 0);
    RestoreDrawingDevice();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(LogHasLine("グラフィックを復帰します"));
    ASSERT_EQ(SetGraphRestoreCallback(nullptr), 0);
    RestoreDrawingDevice();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(LogHasLine("グラフィックを復帰します"));
}

TEST(GraphTable, TheGraphBeyondTheTableEndsTheProcess) {
    // The child is forked here, so its Log.txt lands in this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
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
    DibBitmap* bitmap = CreateDibSection(&info);
    DibInfo greyInfo{};
    greyInfo.header = {40, 12, -6, 1, 8, DIB_COMPRESSION_RGB, 0, 0, 0, 256, 0};
    for (uint32_t i = 0; i < 256; ++i) greyInfo.colors[i] = i << 16 | i << 8 | i;
    DibBitmap* alpha = CreateDibSection(&greyInfo);
    DibBitmapInfo bits{}, alphaBits{};
    ASSERT_TRUE(GetDibBitmapInfo(bitmap, &bits));
    ASSERT_TRUE(GetDibBitmapInfo(alpha, &alphaBits));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t* p = bits.bits + (5 - y) * bits.rowBytes + x * 3;
            uint32_t c = Pattern(x, y);
            p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16);
            alphaBits.bits[y * alphaBits.rowBytes + x] = x < 6 ? 255 : 0;
        }
    int plain = CreateBlankGraph(12, 6);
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
            ASSERT_EQ(frame.At(10 + x, 30 + y), x < 6 ? Pattern(x, y) : 0u);
        }
    DeleteDibBitmap(bitmap);
    DeleteDibBitmap(alpha);
}

TEST_F(GraphsOnAnAdapter, DxtImageOnADeviceWithoutDxtIsDecodedIntoPlainTextures) {
    RenderAdapterSettings adapter;
    adapter.refusedTextureFormats = {5, {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5}};
    ASSERT_EQ(StartWith(adapter), 0);
    EXPECT_EQ(g_graphics.formats.graph[GRAPH_FORMAT_DXT1], g_graphics.formats.graph[GRAPH_FORMAT_ALPHA_TEST_16]);
    DdsFixture dds;
    dds.width = 12;
    dds.height = 4;
    dds.fourCC = FourCCCode("DXT1");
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
