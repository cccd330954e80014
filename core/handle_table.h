// The one shape of the library's object handles, and the table behind each kind (graphs, sounds and stream
// sounds, movies, fonts, image data).
//
// A handle: bit 31 clear, bits 27-30 the kind, bits 16-26 the record's check number, bits 0-15 the slot.
// A handle is valid only while its slot holds a record with the same check number, so a stale handle fails
// the look-up and never touches memory. Each table counts its check numbers from 0 to 2047 and round again.
// Used on the thread that uses the library.
#pragma once

#include <cstring>

namespace zb {

constexpr int HANDLE_KIND_MASK = 0x78000000;
constexpr int HANDLE_CHECK_NUMBERS = 2048;

// The kind bits of a handle for kind 1 .. 15.
constexpr int HandleKind(int kind) { return kind << 27; }

// Record: a struct with an `int checkNumber` field. KindBits: HandleKind(kind). Slots: at most 65536.
template <class Record, int KindBits, int Slots>
struct HandleTable {
    static_assert(Slots > 0 && Slots <= 0x10000, "a slot is 16 bits");
    static_assert((KindBits & ~HANDLE_KIND_MASK) == 0 && KindBits != 0, "the kind is bits 27-30");

    Record* records[Slots];
    int liveCount;
    int highWater;  // one past the highest slot in use
    int nextCheckNumber;

    static constexpr int Encode(int checkNumber, int slot) {
        return KindBits | (checkNumber & (HANDLE_CHECK_NUMBERS - 1)) << 16 | slot;
    }
    // The slot of a valid handle, else -1.
    int SlotOf(int handle) const {
        if (handle < 0 || (handle & HANDLE_KIND_MASK) != KindBits) return -1;
        int slot = handle & 0xFFFF;
        if (slot >= Slots || !records[slot]) return -1;
        if (records[slot]->checkNumber != (handle >> 16 & (HANDLE_CHECK_NUMBERS - 1))) return -1;
        return slot;
    }
    // The record of a valid handle, else null.
    Record* LookUp(int handle) const {
        int slot = SlotOf(handle);
        return slot < 0 ? nullptr : records[slot];
    }
    // The handle of the record in a slot in use.
    int HandleOfSlot(int slot) const { return Encode(records[slot]->checkNumber, slot); }
    // The lowest empty slot; -1 when the table is full.
    int FirstFreeSlot() const {
        for (int slot = 0; slot < Slots; ++slot)
            if (!records[slot]) return slot;
        return -1;
    }
    // The slot at the high-water mark, or the lowest empty one once the mark reaches the end; -1 when full.
    int NextFreeSlot() const {
        if (liveCount >= Slots) return -1;
        return highWater < Slots ? highWater : FirstFreeSlot();
    }
    // The check number for a new record; the count moves on.
    int TakeCheckNumber() {
        int checkNumber = nextCheckNumber;
        nextCheckNumber = (nextCheckNumber + 1) % HANDLE_CHECK_NUMBERS;
        return checkNumber;
    }
    // Puts a record into an empty slot.
    void Place(int slot, Record* record) {
        records[slot] = record;
        liveCount += 1;
        if (slot + 1 > highWater) highWater = slot + 1;
    }
    // Empties a slot in use; the record is the caller's to free.
    void Remove(int slot) {
        records[slot] = nullptr;
        liveCount -= 1;
        while (highWater > 0 && !records[highWater - 1]) highWater -= 1;
    }
    // Forgets every record (their owner has freed them); the check numbers count on.
    void Forget() {
        memset(records, 0, sizeof(records));
        liveCount = 0;
        highWater = 0;
    }
};

}  // namespace zb
