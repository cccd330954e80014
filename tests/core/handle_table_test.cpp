// The shared handle table: the bit layout, what a look-up refuses, and where new records go.
#include "core/handle_table.h"

#include <gtest/gtest.h>

namespace zb {
namespace {

struct Item {
    int checkNumber;
};
// The kind is already shifted into place here: HandleKind(5) equals the 5 << 27 of the expected
// handles below.
constexpr int kKind = HandleKind(5);
using SmallTable = HandleTable<Item, kKind, 4>;

TEST(HandleTable, HandlesCarryKindCheckNumberAndSlot) {
    SmallTable table = {};
    Item items[2] = {};
    items[0].checkNumber = table.TakeCheckNumber();
    table.Place(0, &items[0]);
    items[1].checkNumber = table.TakeCheckNumber();
    table.Place(1, &items[1]);
    // A handle holds the slot in its low 16 bits, the check number from bit 16 and the kind from
    // bit 27. Slot 1 with check number 1 is 5 << 27 | 1 << 16 | 1.
    EXPECT_EQ(table.HandleOfSlot(0), 5 << 27 | 0 << 16 | 0);
    EXPECT_EQ(table.HandleOfSlot(1), 5 << 27 | 1 << 16 | 1);
    EXPECT_EQ(table.LookUp(table.HandleOfSlot(1)), &items[1]);
}

TEST(HandleTable, LookUpRefusesEveryHandleNotOfALiveRecord) {
    SmallTable table = {};
    Item item = {};
    // Set by hand, not taken from the table, so a look-up has to compare with the record's own
    // number.
    item.checkNumber = 7;
    table.Place(2, &item);
    const int valid = SmallTable::Encode(7, 2);
    ASSERT_EQ(table.LookUp(valid), &item);
    const struct {
        const char* what;
        int handle;
    } cases[] = {
        {"negative", -1},
        {"bit 31 set", static_cast<int>(0x80000000u | static_cast<unsigned>(valid))},
        {"another kind", (valid & ~HANDLE_KIND_MASK) | HandleKind(6)},
        {"another check number", SmallTable::Encode(8, 2)},
        {"an empty slot", SmallTable::Encode(7, 1)},
        {"a slot past the table", SmallTable::Encode(7, 4)},
        {"a slot in bit 15", SmallTable::Encode(7, 0x8002)},
    };
    // Slot 0x8002 without its bit 15 is slot 2, the live one, so a look-up that masked the bit off
    // would wrongly succeed.
    for (const auto& c : cases) EXPECT_EQ(table.LookUp(c.handle), nullptr) << c.what;
}

TEST(HandleTable, NewRecordsGoPastTheHighWaterMarkUntilTheEndThenIntoTheLowestHole) {
    SmallTable table = {};
    Item items[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(table.NextFreeSlot(), i);
        table.Place(i, &items[i]);
    }
    EXPECT_EQ(table.NextFreeSlot(), -1) << "full";
    // Slots 2 and 3 are still live, so the mark stays at 4.
    table.Remove(1);
    EXPECT_EQ(table.highWater, 4);
    EXPECT_EQ(table.NextFreeSlot(), 1) << "the mark is at the end: the lowest hole";
    table.Remove(3);
    EXPECT_EQ(table.highWater, 3);
    EXPECT_EQ(table.NextFreeSlot(), 3) << "the mark comes first again";
    EXPECT_EQ(table.FirstFreeSlot(), 1);
    // Slot 1 is already empty, so the mark drops from 3 to 1 in one call.
    table.Remove(2);
    EXPECT_EQ(table.highWater, 1) << "the mark falls past every empty slot";
    table.Remove(0);
    EXPECT_EQ(table.highWater, 0);
    EXPECT_EQ(table.liveCount, 0);
}

TEST(HandleTable, CheckNumbersRollOverAfter2047) {
    SmallTable table = {};
    // There are 2048 check numbers, as many as bits 16 to 26 can hold; 2048 itself would spill
    // into the kind.
    table.nextCheckNumber = HANDLE_CHECK_NUMBERS - 1;
    EXPECT_EQ(table.TakeCheckNumber(), 2047);
    EXPECT_EQ(table.TakeCheckNumber(), 0);
}

}  // namespace
}  // namespace zb
