// Font handles: the table's limit, stale and foreign handles, creation
// settings (edge forcing the type, the automatic character set), the lost
// notifier, the default font and its settings, re-creation after a device
// reset, and the console's font hook. Both device modes make fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/hooks.h"
#include "core/memory.h"
#include "core/system_state.h"
#include "graphics/graphics_parts.h"
#include "tests/font/font_test_support.h"
#include "zblib.h"

namespace zb {
using namespace win32;
using namespace codec;
using namespace gdi;

namespace {
// Each test runs twice, with parameter 0 for the software mode and 1 for the drawing device. The
// inherited TearDown ends the library afterwards, also for tests that have already ended it
// themselves.
class FontHandles : public FontLibrary, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override { StartLibrary(GetParam()); }
};

// How many live memory blocks say they were made in this source file (a block keeps the name's end).
int LiveBlocksFrom(const std::string& sourceName) {
    // The searched name is shortened exactly as the block header shortens it. Otherwise a source
    // name longer than the field would match no block.
    constexpr size_t kKept = sizeof(MemoryBlockHeader::sourceName) - 1;
    const std::string kept = sourceName.size() > kKept ? sourceName.substr(sourceName.size() - kKept) : sourceName;
    struct Count {
        const char* name;
        int blocks;
    } count{kept.c_str(), 0};
    // The callback has no captures, so the name and the running count travel through the context
    // pointer.
    ForEachMemoryBlock(
        [](const MemoryBlockHeader* header, void* context) {
            auto* c = static_cast<Count*>(context);
            c->blocks += strcmp(header->sourceName, c->name) == 0;
        },
        &count);
    return count.blocks;
}

// Occupied slots of the handle table are the non-null records, whoever created them.
int LiveFonts() {
    int live = 0;
    for (FontRecord* font : g_fonts.handles.records) live += font != nullptr;
    return live;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(BothModes, FontHandles, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& mode) { return mode.param ? "Device" : "Software"; });

// Two slots are in use from the start, so the loop begins at 2 and fills the rest of the table.
// The next request must fail and log the limit. Deleting one font is enough to make creation work
// again.
TEST_P(FontHandles, TheFortyFirstFontIsRefusedWithTheLimitMessage) {
    ASSERT_EQ(LiveFonts(), 2) << "the default font and the console's";
    std::vector<int> handles;
    for (int i = 2; i < FONT_TABLE_SLOTS; ++i) {
        int handle = CreateFontToHandle(nullptr, 12, -1, -1);
        ASSERT_NE(handle, -1) << i;
        // These bits carry the handle's kind, and 0x20000000 marks a font.
        EXPECT_EQ(handle & 0x78000000, 0x20000000);
        handles.push_back(handle);
    }
    EXPECT_EQ(CreateFontToHandle(nullptr, 12, -1, -1), -1);
    EXPECT_TRUE(FontLogHasLine("作成できるフォントハンドル数 40 の限界を超えました"));
    EXPECT_EQ(DeleteFontHandle(handles[5]), 0);
    EXPECT_NE(CreateFontToHandle(nullptr, 12, -1, -1), -1) << "a freed slot is used again";
}

TEST_P(FontHandles, AFontAndALongTextsCharacterListRecordWhereTheyWereMade) {
    // A baseline is needed because the default and the console's font exist before this one is
    // made.
    const int fontBlocks = LiveBlocksFrom("font_handles.cpp");
    int handle = CreateFontToHandle(nullptr, 16, -1, -1);
    ASSERT_NE(handle, -1);
    EXPECT_GT(LiveBlocksFrom("font_handles.cpp"), fontBlocks);
    const std::string text(300, 'a');
    uint8_t* characters = nullptr;
    int count = 0;
    // The list comes back through the pointer and belongs to the caller until
    // ReleaseFontCharacterList. Three hundred characters are too many for the static list, so the
    // block count rises to one and must drop back to zero.
    ASSERT_EQ(CacheFontCharacters(handle, text.c_str(), -1, &characters, &count), 0);
    EXPECT_EQ(LiveBlocksFrom("font_cache.cpp"), 1) << "the list of a text this long is a block of its own";
    ReleaseFontCharacterList(characters);
    EXPECT_EQ(LiveBlocksFrom("font_cache.cpp"), 0);
    EXPECT_EQ(DeleteFontHandle(handle), 0);
}

// The second font takes over the freed slot, so an index check alone would accept the stale
// handle. The check number and the kind bits have to reject it. The last two lines confirm that
// the refused calls left the slot's new owner alone.
TEST_P(FontHandles, StaleAndForeignHandlesAreRefused) {
    int first = CreateFontToHandle(nullptr, 20, -1, -1);
    ASSERT_NE(first, -1);
    ASSERT_EQ(DeleteFontHandle(first), 0);
    int second = CreateFontToHandle(nullptr, 20, -1, -1);
    ASSERT_EQ(second & 0xFFFF, first & 0xFFFF) << "the same slot";
    ASSERT_NE(second, first) << "with another check number";
    int foreign = (first & ~0x78000000) | 0x08000000;  // the same bits as a graph handle
    // In order: a stale handle, one of another kind, a font handle whose index is one past the
    // last slot, and the error value.
    for (int handle : {first, foreign, 0x20000000 | 40, -1}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(IsFontHandleValid(handle), 0);
        EXPECT_EQ(GetFontHandleSize(handle), -1);
        EXPECT_EQ(SetFontHandleSpacing(1, handle), -1);
        EXPECT_EQ(DeleteFontHandle(handle), -1);
        EXPECT_EQ(GetFontHandleInfo(nullptr, nullptr, nullptr, handle), -1);
        EXPECT_EQ(DrawTextWithFont(0, 0, "A", 0, handle), -1);
    }
    EXPECT_TRUE(FontLogHasLine("フォントハンドル値が異常です"));
    EXPECT_EQ(IsFontHandleValid(second), 1);
    EXPECT_EQ(GetFontHandleSize(second), 20);
}

// Minus one asks for a default: size 16, thickness 6, and a character set picked automatically.
// Type 0 with edge size 3 is stored as type 1, and the cell grows by 3 above and below.
TEST_P(FontHandles, CreationSettingsAndTheirDefaults) {
    int edged = CreateFontToHandle(nullptr, 16, -1, 0, -1, 3);
    FontRecord* font = LookUpFont(edged);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->fontType, 1) << "an edge above 1 turns the edge on";
    EXPECT_EQ(font->edgeSize, 3);
    EXPECT_EQ(font->cellHeight, 16 + 6);
    EXPECT_EQ(font->charsetIndex, 1);
    EXPECT_EQ(font->textureMode, GetParam());

    char face[FONT_FACE_BYTES] = "x";
    int size = 0, thickness = 0;
    ASSERT_EQ(GetFontHandleInfo(face, &size, &thickness, CreateFontToHandle("IPAPGothic", -1, -1, 2)), 0);
    EXPECT_STREQ(face, "IPAPGothic");
    EXPECT_EQ(size, 16);
    EXPECT_EQ(thickness, 6);

    // The automatic character set is chosen while the font is created, so the variable is needed
    // for that call alone. It is removed before the assertion, which could otherwise leave the
    // test early and leave the setting to later tests.
    setenv("ZBLIB_OEM_CODEPAGE", "949", 1);
    int hangul = CreateFontToHandle(nullptr, 16, -1, -1);
    unsetenv("ZBLIB_OEM_CODEPAGE");
    ASSERT_NE(LookUpFont(hangul), nullptr);
    EXPECT_EQ(LookUpFont(hangul)->charsetIndex, 2);
    EXPECT_GT(DrawTextWithFont(0, 0, "\xB0\xA1 A", MakeDisplayColor(255, 255, 255), hangul), 0);
}

// The library keeps the address and writes to it when the font goes, so the variable must outlive
// the font. Starting at 7 tells a write of 0 or 1 from no write at all.
TEST_P(FontHandles, TheLostNotifierIsClearedThenSetOnDeletion) {
    int lost = 7, lostAtEnd = 7;
    int handle = CreateFontToHandle(nullptr, 16, -1, -1);
    int kept = CreateFontToHandle(nullptr, 24, -1, -1);
    ASSERT_EQ(SetFontHandleLostNotifier(handle, &lost), 0);
    ASSERT_EQ(SetFontHandleLostNotifier(kept, &lostAtEnd), 0);
    EXPECT_EQ(lost, 0);
    DeleteFontHandle(handle);
    EXPECT_EQ(lost, 1);
    TerminateLibrary();
    EXPECT_EQ(lostAtEnd, 1) << "no font survives the end of the graphics";
    EXPECT_EQ(LiveFonts(), 0);
}

// An unchanged setting must not cost a new font, while a changed one invalidates the old handle.
// SetStandardFontSize takes a name but does not use it: the face stays empty after "ignored".
TEST_P(FontHandles, TheDefaultFontFollowsItsSettings) {
    int standard = GetStandardFontHandle();
    ASSERT_EQ(IsFontHandleValid(standard), 1);
    char face[FONT_FACE_BYTES] = "x";
    int size = 0, thickness = 0;
    GetFontHandleInfo(face, &size, &thickness, standard);
    EXPECT_STREQ(face, "");
    EXPECT_EQ(size, 16);
    EXPECT_EQ(thickness, 6);
    EXPECT_EQ(LookUpFont(standard)->fontType, 0);

    DrawFormattedText(0, 0, 0, "%d", 1);
    EXPECT_EQ(GetStandardFontHandle(), standard) << "unchanged settings keep the font";
    EXPECT_EQ(SetStandardFontSize("ignored", 24, 3), 0);
    int bigger = GetStandardFontHandle();
    EXPECT_EQ(IsFontHandleValid(standard), 0);
    EXPECT_EQ(GetFontHandleSize(bigger), 24);
    GetFontHandleInfo(face, nullptr, &thickness, bigger);
    EXPECT_EQ(thickness, 3);
    EXPECT_STREQ(face, "");
    SetStandardFontSize(nullptr, -1, -1);
    EXPECT_EQ(GetFontHandleSize(GetStandardFontHandle()), 16);
}

TEST_P(FontHandles, RecreatingEveryFontKeepsHandlesSpacingAndNotifiers) {
    int lost = 5;
    int handle = CreateFontToHandle(nullptr, 20, 3, 3, -1, 2);
    ASSERT_NE(handle, -1);
    SetFontHandleSpacing(3, handle);
    SetFontHandleLostNotifier(handle, &lost);
    // Measuring also fills the cache, which gives the later check for an empty code map its
    // meaning. That check has to come before the second measurement, which fills the cache again.
    int before = GetTextWidthWithFont("AB", -1, handle);
    ASSERT_NE(g_hooks.fonts, nullptr);
    g_hooks.fonts->restoreFonts();
    ASSERT_EQ(IsFontHandleValid(handle), 1);
    FontRecord* font = LookUpFont(handle);
    EXPECT_EQ(font->spacing, 3);
    EXPECT_EQ(font->fontType, 3);
    EXPECT_EQ(font->edgeSize, 2);
    EXPECT_EQ(font->thickness, 3);
    EXPECT_EQ(font->codeMap[static_cast<int>('A')].present, 0) << "the cache starts empty";
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(GetTextWidthWithFont("AB", -1, handle), before);
    EXPECT_EQ(IsFontHandleValid(GetStandardFontHandle()), 1);
}

// The hook's console font follows the same notifier rule as other fonts: 0 on creation, 1 on
// deletion. The hook itself is gone once the library has ended.
TEST_P(FontHandles, TheConsoleGetsItsFontThroughTheHook) {
    ASSERT_NE(g_hooks.fonts, nullptr);
    int lost = 3;
    int console = g_hooks.fonts->createConsoleFont(16, &lost);
    EXPECT_EQ(IsFontHandleValid(console), 1);
    EXPECT_EQ(lost, 0);
    g_hooks.fonts->deleteFont(console);
    EXPECT_EQ(lost, 1);
    TerminateLibrary();
    EXPECT_EQ(g_hooks.fonts, nullptr);
}

TEST_P(FontHandles, TheDefaultFontOutlivesAScreenModeChange) {
    SetStandardFontSize(nullptr, 24, 3);
    ASSERT_EQ(ChangeWindowMode(0), 0);
    EXPECT_EQ(GetFontHandleSize(GetStandardFontHandle()), 24);
    ASSERT_EQ(ChangeWindowMode(1), 0);
    int standard = GetStandardFontHandle();
    EXPECT_EQ(GetFontHandleSize(standard), 24);
    int thickness = 0;
    GetFontHandleInfo(nullptr, nullptr, &thickness, standard);
    EXPECT_EQ(thickness, 3);
    // Drawing with settings that differ from the font's would replace it, so an unchanged handle
    // shows that the stored settings survived along with the font.
    DrawFormattedText(0, 0, 0, "%d", 1);
    EXPECT_EQ(GetStandardFontHandle(), standard) << "the settings came along too";
    TerminateLibrary();
    StartLibrary(GetParam());
    EXPECT_EQ(GetFontHandleSize(GetStandardFontHandle()), 16) << "a new start begins from the defaults";
}

}  // namespace zb
