// Draw targets, the clear, the flip, the front screen's timer, copying the
// screen into a graph, the device rebuilt after a loss, and the batching of
// drawing calls into few device calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/main_window.h"
#include "graphics/graph.h"
#include "graphics/graphics_state.h"
#include "platform/render/render_device.h"
#include "tests/graphics/drawing_support.h"
#include "tests/graphics/graphics_harness.h"
#include "tests/image/image_fixtures.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace d3d9;
using namespace codec;

namespace {
// Draws through the public calls, presents the picture and then counts or reads pixels in the
// captured frame. Statistics() takes a copy of the device's running counters, so two copies can be
// subtracted to find what the calls between them cost. Most tests use DrawingTest directly under
// the name Targets; VerticalSync and FullScreen turn off its automatic start because they must
// choose settings first. Drawing may wait in a batch until a flip, so pixels and draw counts are
// read after presenting. The selected target, the draw area and the drawable setting persist
// between calls, which is why tests set them back.
RenderStatistics Statistics() {
    RenderStatistics statistics{};
    GetRenderStatistics(&statistics);
    return statistics;
}

using Targets = DrawingTest;
}  // namespace

TEST_F(Targets, DrawingIntoADrawableGraphAndDrawingThatGraph) {
    int picture = GraphOf(MakeXrgbImage(8, 8, Pattern));
    // The setting applies to graphs created while it is on. It goes back to 0 straight away so
    // that later graphs are plain ones.
    SetCreateDrawableGraph(1);
    int canvas = CreateBlankGraph(64, 32);
    SetCreateDrawableGraph(0);
    ASSERT_NE(canvas, -1);
    ASSERT_EQ(SelectDrawTarget(canvas), 0);
    EXPECT_EQ(GetDrawTarget(), canvas);
    ClearDrawTarget();
    // The draw area is the graph now: a fill of the whole screen covers just the graph.
    DrawRectangle(0, 0, 640, 480, MakeDisplayColor(0, 0, 200), 1);
    BlitGraph(4, 4, picture, 0);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ClearDrawTarget();
    BlitGraph(300, 200, canvas, 0);
    Frame frame = Present();
    // The fill's 200 is 0xC8. The canvas has 64 x 32 such pixels, less the 64 covered by the 8 x 8
    // picture.
    EXPECT_EQ(frame.Count(300, 200, 364, 232, 0x0000C8), 64 * 32 - 64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(frame.At(304 + x, 204 + y), Pattern(x, y));
    EXPECT_EQ(frame.Count(0, 0, 640, 480, 0x0000C8), 64 * 32 - 64) << "nothing of the fill outside the graph";
}

TEST_F(Targets, ADerivedGraphAsTargetDrawsClearsAndCopiesOnlyInsideItsRectangle) {
    int picture = GraphOf(MakeXrgbImage(8, 8, Pattern));
    SetCreateDrawableGraph(1);
    int parent = CreateBlankGraph(128, 128);
    SetCreateDrawableGraph(0);
    // The arguments are left, top, width and height: the part covers x 32 to 79 and y 32 to 71 of
    // the parent.
    int part = DeriveGraph(32, 32, 48, 40, parent);
    ASSERT_NE(part, -1);
    // Blue everywhere first, so that any drawing which leaks out of the part shows up as missing
    // blue.
    ASSERT_EQ(ClearGraphToColour(parent, 0, 0, 255, 255), 0);
    ASSERT_EQ(SelectDrawTarget(part), 0);
    ASSERT_EQ(ClearDrawTarget(), 0);                                   // black inside the part only
    DrawRectangle(0, 0, 8, 8, MakeDisplayColor(255, 0, 0), 1);         // at the part's own (0, 0)
    // The part is 48 wide and 40 high, so of this rectangle only columns 40 to 47 over the full
    // height remain: 8 x 40 pixels, from (72, 32) in the parent.
    DrawRectangle(40, -10, 100, 100, MakeDisplayColor(0, 255, 0), 1);  // cut at the part's right edge
    BlitGraph(16, 16, picture, 0);
    DrawGraphOnQuad(20, 30, 28, 30, 29, 38, 21, 38, picture, 0);  // bent: the grid's own draw
    int copy = CreateBlankGraph(8, 8);
    // The coordinates are the part's own. Its (16, 16) is the parent's (48, 48), where the picture
    // was just drawn, while the parent's (16, 16) is still blue.
    ASSERT_EQ(GetDrawScreenGraph(16, 16, 24, 24, copy), 0) << "read from the part, not from the parent";
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    ClearDrawTarget();
    BlitGraph(0, 0, parent, 0);
    BlitGraph(200, 0, copy, 0);
    Frame frame = Present();
    EXPECT_EQ(frame.Count(32, 32, 40, 40, 0xFF0000), 64);
    EXPECT_EQ(frame.Count(72, 32, 80, 72, 0x00FF00), 8 * 40) << "the green bar stops at the part's edge";
    EXPECT_EQ(frame.Count(0, 0, 128, 128, 0x00FF00), 8 * 40);
    // The whole parent less the part: 16,384 - 1,920 = 14,464 pixels must still be blue.
    EXPECT_EQ(frame.Count(0, 0, 128, 128, 0x0000FF), 128 * 128 - 48 * 40) << "the parent outside the part kept";
    EXPECT_GT(frame.Count(32, 32, 80, 72, 0), 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(frame.At(48 + x, 48 + y), Pattern(x, y));
            ASSERT_EQ(frame.At(200 + x, y), Pattern(x, y));
        }
    // The quad's corners move by (32, 32) to x 52 to 61 and y 62 to 70 in the parent. It covers
    // about 64 pixels; asking for more than 40 leaves room for its slanted edges and for pattern
    // pixels that happen to be black.
    int bent = 0;
    for (int y = 62; y < 70; ++y)
        for (int x = 52; x < 61; ++x) bent += frame.At(x, y) != 0 && frame.At(x, y) != 0xFF0000 ? 1 : 0;
    EXPECT_GT(bent, 40) << "the bent quad lands inside the part too";
}

TEST_F(Targets, AGraphWiderThanTheLargestTextureIsRefusedAsATarget) {
    // 3,000 pixels wide on a device whose textures reach 2,048: the graph is two textures side by side.
    SetCreateDrawableGraph(1);
    int wide = CreateBlankGraph(3000, 16);
    SetCreateDrawableGraph(0);
    ASSERT_NE(wide, -1);
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    EXPECT_EQ(SelectDrawTarget(wide), -1);
    EXPECT_EQ(GetDrawTarget(), -2);
    EXPECT_TRUE(LogHasLineStartingWith("描画可能グラフィック( 3000 x 16 )が一枚のテクスチャ"));
    int inFirstTexture = DeriveGraph(0, 0, 100, 16, wide);
    // Column 2550 is beyond the 2,048 that the first texture can hold, so this part lies wholly in
    // the second one.
    int inSecondTexture = DeriveGraph(2550, 0, 100, 16, wide);
    EXPECT_EQ(SelectDrawTarget(inFirstTexture), 0) << "a part within one texture can still be drawn into";
    EXPECT_EQ(SelectDrawTarget(inSecondTexture), 0);
    ClearDrawTarget();
    DrawRectangle(0, 0, 10, 10, MakeDisplayColor(255, 255, 255), 1);
    SelectDrawTarget(-2);
    ClearDrawTarget();
    // Shifted left by 2,500, the graph shows its column 2550 at screen x 50, which is where the
    // white square must appear.
    BlitGraph(-2500, 0, wide, 0);
    EXPECT_EQ(Present().Count(50, 0, 60, 10, 0xFFFFFF), 100);
}

TEST_F(Targets, RefusedTargetsLeaveTheTargetAsItWas) {
    int plain = GraphOf(MakeXrgbImage(8, 8, Pattern));
    ASSERT_EQ(SelectDrawTarget(-2), 0);
    // The plain graph exists but was not made drawable, and the number after it belongs to no
    // graph made here. Each refusal must leave the back screen selected, which is checked every
    // time round.
    for (int target : {-1, -6, 0, plain, plain + 1}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(SelectDrawTarget(target), -1);
        EXPECT_EQ(GetDrawTarget(), -2);
    }
    // The accepted negative targets, with -2 last so that the back screen is the selected one when
    // the test ends.
    for (int target : {-3, -5, -4, -2}) EXPECT_EQ(SelectDrawTarget(target), 0);
}

TEST_F(Targets, ATargetOfAnotherSizeResetsTheDrawArea) {
    SetCreateDrawableGraph(1);
    int canvas = CreateBlankGraph(256, 256);
    SetCreateDrawableGraph(0);
    // Set before the switch on purpose: if this 10 x 10 area survived, the white fill would leave
    // most of the canvas black.
    SetClipArea(10, 10, 20, 20);
    SelectDrawTarget(canvas);
    ClearDrawTarget();
    DrawRectangle(-10, -10, 1000, 1000, MakeDisplayColor(255, 255, 255), 1);
    SelectDrawTarget(-2);
    ClearDrawTarget();
    DrawRectangle(0, 0, 640, 480, MakeDisplayColor(0, 255, 0), 1);
    BlitGraph(0, 0, canvas, 0);
    Frame frame = Present();
    EXPECT_EQ(frame.Count(0, 0, 256, 256, 0xFFFFFF), 256 * 256) << "the whole graph was drawable";
    // To the right of the canvas 640 - 256 = 384 columns remain. They are all green only if going
    // back to the screen widened the draw area from 256 x 256 again.
    EXPECT_EQ(frame.Count(256, 0, 640, 480, 0x00FF00), 384 * 480) << "and the whole screen again after it";
}

TEST_F(Targets, ClearIgnoresTheDrawArea) {
    DrawRectangle(0, 0, 640, 480, MakeDisplayColor(0, 255, 0), 1);
    // If the clear kept to this area, all but 100 pixels would stay green.
    SetClipArea(0, 0, 10, 10);
    ClearDrawTarget();
    EXPECT_EQ(Present().Count(0, 0, 640, 480, 0), 640 * 480);
}

TEST_F(Targets, ScreenRectangleCopiedIntoAGraph) {
    int picture = GraphOf(MakeXrgbImage(16, 8, Pattern));
    ClearDrawTarget();
    BlitGraph(100, 50, picture, 0);
    int copy = CreateBlankGraph(16, 8);
    // A plain and a drawable destination are both tried, as they are different kinds of texture to
    // copy into.
    SetCreateDrawableGraph(1);
    int drawableCopy = CreateBlankGraph(16, 8);
    SetCreateDrawableGraph(0);
    ASSERT_EQ(GetDrawScreenGraph(100, 50, 116, 58, copy), 0);
    ASSERT_EQ(GetDrawScreenGraph(100, 50, 116, 58, drawableCopy), 0);
    EXPECT_EQ(GetDrawScreenGraph(100, 50, 117, 58, copy), -1) << "one pixel wider than the graph";
    // The size fits the graph, but 630 + 16 = 646 passes the right edge at 640. Nothing is copied
    // in part: the call fails, and the earlier copy is still intact below.
    EXPECT_EQ(GetDrawScreenGraph(630, 50, 646, 58, copy), -1) << "beyond the screen";
    EXPECT_EQ(GetDrawScreenGraph(100, 50, 116, 58, -1), -1);
    ClearDrawTarget();
    BlitGraph(300, 300, copy, 0);
    BlitGraph(400, 300, drawableCopy, 0);
    Frame frame = Present();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            ASSERT_EQ(frame.At(300 + x, 300 + y), Pattern(x, y));
            ASSERT_EQ(frame.At(400 + x, 300 + y), Pattern(x, y));
        }
}

TEST_F(Targets, FrontScreenIsShownByItsTimerWithoutAFlip) {
    ASSERT_EQ(SelectDrawTarget(-4), 0);
    ClearDrawTarget();
    DrawRectangle(20, 20, 40, 40, MakeDisplayColor(255, 0, 0), 1);
    int start = GetTickMilliseconds(0);
    bool shown = false;
    // The two-second limit ends the loop if the picture never comes. Messages have to be processed
    // in each round because the timer is served from there; no flip is called.
    while (!shown && GetTickMilliseconds(0) - start < 2000) {
        ASSERT_EQ(ProcessWindowMessages(), 0);
        Frame frame = LastFrame();
        // The width is tested first because there may be no captured frame yet. The square is 20 x
        // 20, so 400 red pixels mean it is complete.
        shown = frame.width > 0 && frame.Count(20, 20, 40, 40, 0xFF0000) == 400;
    }
    EXPECT_TRUE(shown) << "the 32 ms timer showed the front screen";
    EXPECT_LT(GetTickMilliseconds(0) - start, 1000);
}

TEST_F(Targets, ThousandBlitsOfOneGraphBatchIntoFullBatches) {
    int graph = GraphOf(MakeXrgbImage(32, 32, Pattern));
    ClearDrawTarget();
    // The first blit sends the texture and blend settings, so it comes before the first reading.
    // Its quad is still waiting in the batch and counts as one of the 1,000.
    BlitGraph(0, 0, graph, 1);
    RenderStatistics before = Statistics();
    // The remainders keep every quad on the screen: x goes up to 599 + 32 = 631 and y up to 439 +
    // 32 = 471, so each one really adds its vertices.
    for (int i = 1; i < 1000; ++i) BlitGraph(i % 600, i % 440, graph, 1);
    RenderStatistics during = Statistics();
    // The last, partly filled batch is sent at the flip, so the draw calls are counted only after
    // it. A quad takes six vertices, and 390 x 6 = 2,340.
    ASSERT_EQ(PresentScreen(), 0);
    RenderStatistics after = Statistics();
    EXPECT_EQ(during.stateCalls, before.stateCalls) << "unchanged settings send nothing";
    // 2,340 vertices a batch, flushed before the 390th quad would fill it: 389, 389 and 222 quads.
    EXPECT_EQ(after.drawCalls - before.drawCalls, 3u);

    // Two graphs in turn: every call changes the texture, and each change ends a draw call.
    int other = GraphOf(MakeXrgbImage(32, 32, Pattern));
    ClearDrawTarget();
    RenderStatistics start = Statistics();
    for (int i = 0; i < 100; ++i) BlitGraph(i, i, i % 2 ? other : graph, 1);
    ASSERT_EQ(PresentScreen(), 0);
    EXPECT_EQ(Statistics().drawCalls - start.drawCalls, 100u);
}

TEST_F(Targets, LostDeviceIsRebuiltAtTheFlipAndGraphsFromFilesComeBack) {
    // The graphs that must return with their pixels are loaded from this file or derived from such
    // a graph; the blank one has no source to reload from.
    ASSERT_TRUE(WriteBytesToFile("picture.png", PatternPng(10, 6)));
    int loaded = LoadGraphFromFile("picture.png", 0, 0, 0);
    int mirrored = LoadGraphFromFile("picture.png", 0, 1, 0);
    int derived = DeriveGraph(2, 1, 4, 3, loaded);
    int blank = CreateBlankGraph(8, 8);
    ASSERT_NE(loaded, -1);
    ASSERT_NE(mirrored, -1);
    ASSERT_NE(derived, -1);
    ClearDrawTarget();
    BlitGraph(10, 10, loaded, 0);
    // The loss comes after drawing and before the flip. The flip therefore has two jobs: it
    // reports the lost frame with -1 and rebuilds the device in the same call.
    g_graphics.device->SimulateDeviceLoss();
    EXPECT_EQ(PresentScreen(), -1) << "the frame of the lost device is lost";
    EXPECT_TRUE(LogHasLine("グラフィックを復帰します"));
    EXPECT_TRUE(LogHasLine("入力関連の終了処理... 完了")) << "input ends with the old device";
    // This query is more than a check: it starts input again, and so it must come before the log
    // lines are collected.
    EXPECT_EQ(IsKeyDown(1), 0);
    // Reading from the line about the end of input keeps the message of the very first start from
    // being taken for the second one.
    std::vector<std::string> after = LogLinesFrom("入力関連の終了処理... 完了");
    EXPECT_NE(std::find(after.begin(), after.end(), "入力関連の初期化をしました"), after.end())
        << "and the next key query starts it again";

    ClearDrawTarget();
    BlitGraph(100, 100, loaded, 0);
    BlitGraph(200, 100, mirrored, 0);
    BlitGraph(300, 100, derived, 0);
    // The blank graph's handle must still be valid and drawable, but its pixels are not checked.
    EXPECT_EQ(BlitGraph(400, 100, blank, 0), 0);
    Frame frame = Present();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            ASSERT_EQ(frame.At(100 + x, 100 + y), Pattern(x, y));
            // The mirrored graph is 10 wide, so its column x shows source column 9 - x; the
            // mirroring has to be applied again on reloading.
            ASSERT_EQ(frame.At(200 + x, 100 + y), Pattern(9 - x, y));
        }
    // The derived graph began at (2, 1) in its parent, and that offset must still hold once the
    // parent has been reloaded.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(frame.At(300 + x, 100 + y), Pattern(2 + x, 1 + y));
}

TEST_F(Targets, ADeviceThatCannotBeRebuiltFailsEveryFrameUntilAFlipRebuildsIt) {
    ASSERT_TRUE(WriteBytesToFile("picture.png", PatternPng(10, 6)));
    int graph = LoadGraphFromFile("picture.png", 0, 0, 0);
    ASSERT_NE(graph, -1);
    RenderAdapterSettings settings{};
    // The current settings are read first so that only the refusal changes. It has to be in place
    // before the loss, or the first flip would succeed in rebuilding.
    GetRenderAdapterSettings(&settings);
    settings.refuseDevice = 1;
    SetRenderAdapterSettings(&settings);
    g_graphics.device->SimulateDeviceLoss();
    EXPECT_EQ(PresentScreen(), -1);
    // Two rounds show that a failed rebuild leaves a state which fails in the same way again and
    // does not break on the missing device.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(ClearDrawTarget(), -1) << "no device to clear";
        EXPECT_EQ(BlitGraph(10, 10, graph, 0), -1) << "no device to draw with";
        EXPECT_EQ(PresentScreen(), -1) << "and the rebuild at the flip fails again";
    }
    EXPECT_EQ(g_graphics.deviceMode, DrawingMode::Direct3D)
        << "the graphs live in textures: no software mode in their place";
    std::vector<std::string> lines = LogLinesFrom("描画デバイスを作り直せませんでした。画面更新のたびに再び試みます");
    ASSERT_FALSE(lines.empty());
    // Three flips have failed by now, one before the loop and two in it, yet the message may stand
    // in the log just once.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), lines.front()), 1) << "said once, however many flips fail";

    settings.refuseDevice = 0;
    SetRenderAdapterSettings(&settings);
    // The flip's own result is left unchecked; what counts is that a device exists afterwards and
    // that the graph comes back from its file.
    PresentScreen();  // the flip that rebuilds the device
    ASSERT_NE(g_graphics.device, nullptr);
    EXPECT_EQ(ClearDrawTarget(), 0);
    EXPECT_EQ(BlitGraph(100, 100, graph, 0), 0);
    Frame frame = Present();
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) ASSERT_EQ(frame.At(100 + x, 100 + y), Pattern(x, y));
}

namespace {
class VerticalSync : public DrawingTest {
protected:
    // The library must not be running yet, since the test chooses hardware or software before each
    // of its two starts.
    VerticalSync() { startInSetUp_ = false; }
};

// A display clock that stands still (outside a vertical blank) until a flip sleeps until the next blank;
// the flip then finds the clock a little after that blank.
struct StillClock {
    uint64_t now = 1005000;
    int sleeps = 0;
};
}  // namespace

TEST_F(VerticalSync, EveryFlipWaitsForTheDisplayInBothModes) {
    for (int hardware : {1, 0}) {
        SCOPED_TRACE(hardware ? "device" : "software");
        SetUseHardwareDrawing(hardware);
        SetWaitForVerticalSync(1);
        ASSERT_EQ(StartLibrary(), 0);
        ASSERT_EQ(g_graphics.deviceMode, hardware ? DrawingMode::Direct3D : DrawingMode::Software);
        StillClock clock;
        // Lambdas without captures can serve as plain function pointers, so the clock travels as
        // the untyped last member and is cast back in each callback.
        RenderDisplayClock fake{[](void* c) { return static_cast<StillClock*>(c)->now; },
                                [](void* c, uint64_t until) {
                                    auto* self = static_cast<StillClock*>(c);
                                    self->sleeps += 1;
                                    // Waking a little after the blank means the next flip has
                                    // missed it and must wait for another one. Three flips thus
                                    // give exactly three sleeps.
                                    self->now = until + 2000;
                                },
                                &clock};
        SetRenderDisplayClock(&fake);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(PresentScreen(), 0);
        EXPECT_EQ(clock.sleeps, 3);
        // The fake points to locals of this loop round, so it is taken out before they go out of
        // scope.
        SetRenderDisplayClock(nullptr);
        TerminateLibrary();
        // The second round starts from default state; both choices are made again at the top of
        // the loop.
        g_graphics = GraphicsState{};
    }
    SetUseHardwareDrawing(1);
}

TEST_F(Targets, WindowModeSwitchRestartsTheScreenAndDrawingGoesOn) {
    int graph = GraphOf(MakeXrgbImage(8, 8, Pattern));
    ASSERT_EQ(ChangeWindowMode(0), 0);
    EXPECT_TRUE(LogHasLine("画面モード変更処理を開始します"));
    EXPECT_TRUE(LogHasLine("画面モード変更処理は正常に終了しました"));
    EXPECT_EQ(g_graphics.initialised, 1);
    // The old number is refused rather than drawn with a texture of the former screen, so the
    // picture has to be created anew after the switch back.
    EXPECT_EQ(BlitGraph(0, 0, graph, 0), -1) << "graphs do not survive a new screen";
    EXPECT_EQ(GetDrawTarget(), -2);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    int again = GraphOf(MakeXrgbImage(8, 8, Pattern));
    ClearDrawTarget();
    BlitGraph(5, 5, again, 0);
    // The picture was drawn at (5, 5), so (12, 12) shows its last pixel, (7, 7).
    EXPECT_EQ(Present().At(12, 12), Pattern(7, 7));
}

TEST_F(Targets, ALibraryStartedAgainDrawsWithTheFilterItResetsTo) {
    // Leaves a different filter behind before the library ends. The new start reports 0, and the
    // drawing must agree with that rather than with the old setting.
    SetFilterMode(1);
    TerminateLibrary();
    g_graphics = GraphicsState{};
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(GetFilterMode(), 0);
    int graph = GraphOf(MakeXrgbImage(4, 4, Pattern));
    ClearDrawTarget();
    StretchBlitGraph(100, 100, 116, 116, graph, 0);
    Frame frame = Present();
    // A 4 x 4 picture on a 16 x 16 area gives each source pixel a 4 x 4 block of one exact colour;
    // a blending filter would mix colours across the blocks.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(frame.At(100 + x, 100 + y), Pattern(x / 4, y / 4)) << "nearest";
}

TEST_F(Targets, ReleasingTheTargetGraphSendsDrawingBackToTheScreen) {
    SetCreateDrawableGraph(1);
    int canvas = CreateBlankGraph(32, 32);
    SetCreateDrawableGraph(0);
    ASSERT_EQ(SelectDrawTarget(canvas), 0);
    DrawRectangle(0, 0, 8, 8, MakeDisplayColor(255, 0, 0), 1);
    ASSERT_EQ(ReleaseGraph(canvas), 0);
    // The release itself selects the back screen again. The clear and fill below show that drawing
    // really arrives there, beyond the 32 x 32 of the released graph.
    EXPECT_EQ(GetDrawTarget(), -2);
    ClearDrawTarget();
    DrawRectangle(0, 0, 100, 100, MakeDisplayColor(0, 0, 255), 1);
    EXPECT_EQ(Present().Count(0, 0, 100, 100, 0x0000FF), 100 * 100);
}

TEST_F(Targets, AReleasedGraphIsNeverDrawnInPlaceOfANewOne) {
    // The new graph's texture may take the released one's memory; what was bound must not stand for it.
    for (int round = 0; round < 4; ++round) {
        // Alternating colours make a mistake visible: a texture left over from the round before
        // would show the other colour.
        uint32_t colour = round % 2 ? 0x2040F0u : 0xF04020u;
        int graph = GraphOf(MakeXrgbImage(16, 16, [&](int, int) { return colour; }));
        ClearDrawTarget();
        BlitGraph(10, 10, graph, 0);
        EXPECT_EQ(Present().Count(10, 10, 26, 26, colour), 256) << round;
        // Drawn once more without a flip, so the graph is released while it is the one last used
        // for drawing.
        BlitGraph(40, 10, graph, 0);
        ReleaseGraph(graph);
    }
}

namespace {
class FullScreen : public DrawingTest {
protected:
    FullScreen() { startInSetUp_ = false; }
};
}  // namespace

TEST_F(FullScreen, SixteenBitScreenShowsGraphsInItsPrecision) {
    // Chosen before the start, so the library begins in full screen and needs no restart.
    ChangeWindowMode(0);
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(GetScreenColorDepth(), 16);
    EXPECT_EQ(MakeDisplayColor(0, 255, 0), 0x07E0u);
    int graph = GraphOf(MakeXrgbImage(32, 16, Pattern));
    // The left column is black, the colour treated as transparent by the keyed blit below; there
    // the blue background must show through.
    int keyed = GraphOf(MakeXrgbImage(4, 4, [](int x, int) { return x == 0 ? 0u : 0xFFFFFFu; }));
    ClearDrawTarget();
    DrawRectangle(0, 0, 640, 480, MakeDisplayColor(0, 0, 255), 1);
    BlitGraph(100, 100, graph, 0);
    BlitGraph(200, 100, keyed, 1);
    Frame frame = Present();
    ASSERT_EQ(frame.width, 640);
    int far = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t got = frame.At(100 + x, 100 + y), want = Pattern(x, y);
            for (int shift = 0; shift <= 16; shift += 8) {
                int g = static_cast<int>(got >> shift & 255), w = static_cast<int>(want >> shift & 255);
                // Five bits per channel give steps of 8, so each of blue, green and red may differ
                // by up to 8 from the original. Channels further off are counted and reported once
                // instead of failing pixel by pixel.
                if (g < w - 8 || g > w + 8) ++far;
            }
        }
    EXPECT_EQ(far, 0) << "16-bit textures and screen keep every channel within its step";
    EXPECT_EQ(frame.At(200, 100), 0x0000FFu) << "the key colour is transparent in the one-bit-alpha format";
    EXPECT_EQ(frame.At(201, 100), 0xFFFFFFu);
}

TEST_F(FullScreen, Emulated320x240IsShownDoubled) {
    ChangeWindowMode(0);
    SetScreenModeSettings(320, 240, 32, -1);
    ASSERT_EQ(StartLibrary(), 0);
    ASSERT_EQ(g_graphics.emulated320x240, 1);
    int width = 0, height = 0;
    GetScreenMode(&width, &height, nullptr);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    int graph = GraphOf(MakeXrgbImage(32, 16, Pattern));
    ClearDrawTarget();
    // Only 320 - 300 = 20 columns and 240 - 230 = 10 rows of the picture are visible.
    BlitGraph(300, 230, graph, 0);  // its right and bottom parts lie outside the 320 x 240 shown
    Frame frame = Present();
    ASSERT_EQ(frame.width, 640);
    int wrong = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            // The marker has its top byte set, unlike the pattern's colours, and means that this
            // point is not compared. Points outside the visible 20 x 10 get it, and the test for
            // it comes first below, so no pixel beyond the frame's edge is read.
            uint32_t want = x < 20 && y < 10 ? Pattern(x, y) : 0xFF000000u;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    if (want != 0xFF000000u && frame.At(600 + 2 * x + dx, 460 + 2 * y + dy) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Targets, ASurfaceStretchedIntoADrawableGraph) {
    // As a movie's frame reaches its graph: a default-pool surface copied into the graph's texture.
    IDirect3DSurface9* frame = nullptr;
    ASSERT_EQ(g_graphics.device->CreateOffscreenPlainSurface(40, 20, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &frame, nullptr),
              D3D_OK);
    // Two halves of different colour make it possible to see where the boundary falls after the
    // copy.
    RECT left{0, 0, 20, 20}, right{20, 0, 40, 20};
    g_graphics.device->ColorFill(frame, &left, 0xFF102030);
    g_graphics.device->ColorFill(frame, &right, 0xFFA0B0C0);
    SetCreateDrawableGraph(1);
    int movieLike = CreateBlankGraph(32, 16);
    SetCreateDrawableGraph(0);
    int plain = CreateBlankGraph(32, 16);
    ASSERT_EQ(StretchSurfaceIntoGraph(LookUpGraph(movieLike), frame), 0);
    EXPECT_EQ(StretchSurfaceIntoGraph(LookUpGraph(plain), frame), -1) << "not drawable";
    // Released before the graph is drawn, so the picture must come from the graph's own texture.
    frame->Release();
    ClearDrawTarget();
    BlitGraph(100, 100, movieLike, 0);
    Frame shown = Present();
    // The 40 x 20 surface is copied pixel for pixel and cut to 32 x 16: all 20 left columns and 12
    // of the right ones remain. Scaling would have put the boundary at column 16.
    EXPECT_EQ(shown.Count(100, 100, 120, 116, 0x102030), 20 * 16);
    EXPECT_EQ(shown.Count(120, 100, 132, 116, 0xA0B0C0), 12 * 16);
}

TEST_F(Targets, TheCameraOfATargetMakesOneUnitOnePixelAtDepthZero) {
    SetCreateDrawableGraph(1);
    int canvas = CreateBlankGraph(256, 128);
    SetCreateDrawableGraph(0);
    struct Case {
        int target, width, height;
    };
    for (const Case& c : {Case{-2, 640, 480}, Case{canvas, 256, 128}}) {
        ASSERT_EQ(SelectDrawTarget(c.target), 0);
        D3DMATRIX view{}, projection{};
        g_graphics.device->GetTransform(D3DTS_VIEW, &view);
        g_graphics.device->GetTransform(D3DTS_PROJECTION, &projection);
        // The target's corners at depth 0 land on the corners of the clip square.
        for (auto [x, y] : {std::pair{0.0f, 0.0f}, std::pair{float(c.width), float(c.height)}}) {
            float p[4] = {x, y, 0.0f, 1.0f}, v[4] = {}, clip[4] = {};
            // Direct3D multiplies a row vector by the matrix, so the sum runs over the rows i.
            // With p[3] at 1 the matrix's last row adds its translation.
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) v[j] += p[i] * view.m[i][j];
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 4; ++i) clip[j] += v[i] * projection.m[i][j];
            // Dividing by the fourth component gives clip coordinates. Zero must fall on -1 and
            // the target's width or height on 1, in both axes.
            EXPECT_NEAR(clip[0] / clip[3], x == 0 ? -1.0f : 1.0f, 1e-5f) << c.target;
            EXPECT_NEAR(clip[1] / clip[3], y == 0 ? -1.0f : 1.0f, 1e-5f) << c.target;
            // Strictly between 0 and 1, so flat drawing at depth 0 is cut by neither the near nor
            // the far plane.
            EXPECT_GT(clip[2] / clip[3], 0.0f);
            EXPECT_LT(clip[2] / clip[3], 1.0f);
        }
    }
}

}  // namespace zb
