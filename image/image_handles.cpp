// The image-data handle table.
#include "image/image_handles.h"

#include <cstring>

#include "core/memory.h"

namespace zb {
using namespace codec;

namespace {
struct ImageSlot {
    int check;
    RasterImage image;
};

// Slots are allocated when used, so the empty table costs 8192 pointers.
ImageSlot* g_slots[IMAGE_HANDLE_SLOTS];
int g_count = 0;
int g_highWater = 0;
int g_checkCounter = 0;

int SlotOf(int handle) {
    if (handle < 0 || (handle & 0x78000000) != IMAGE_HANDLE_TYPE_BITS) return -1;
    int slot = handle & 0xFFFF;
    int check = handle >> 16 & 0x7FF;
    if (slot >= IMAGE_HANDLE_SLOTS || !g_slots[slot] || g_slots[slot]->check != check) return -1;
    return slot;
}
}  // namespace

int RegisterImageData(RasterImage* image) {
    int slot = 0;
    while (slot < IMAGE_HANDLE_SLOTS && g_slots[slot]) ++slot;
    if (slot == IMAGE_HANDLE_SLOTS) return -1;
    auto* record = static_cast<ImageSlot*>(ZB_ALLOC_ZEROED(sizeof(ImageSlot)));
    if (!record) return -1;
    record->check = g_checkCounter;
    g_checkCounter = (g_checkCounter + 1) & 0x7FF;
    record->image = *image;
    memset(image, 0, sizeof(*image));
    g_slots[slot] = record;
    ++g_count;
    if (slot + 1 > g_highWater) g_highWater = slot + 1;
    return IMAGE_HANDLE_TYPE_BITS | record->check << 16 | slot;
}

RasterImage* GetImageData(int handle) {
    int slot = SlotOf(handle);
    return slot < 0 ? nullptr : &g_slots[slot]->image;
}

int DeleteImageData(int handle) {
    int slot = SlotOf(handle);
    if (slot < 0) return -1;
    ReleaseImage(&g_slots[slot]->image);
    FreeMemory(g_slots[slot]);
    g_slots[slot] = nullptr;
    --g_count;
    if (g_count == 0) {
        g_highWater = 0;
    } else if (slot + 1 == g_highWater) {
        while (g_highWater > 0 && !g_slots[g_highWater - 1]) --g_highWater;
    }
    return 0;
}

int GetImageDataCount() { return g_count; }
int GetImageDataHighWater() { return g_highWater; }

int ImageDataHandleOfSlot(int slot) {
    if (slot < 0 || slot >= IMAGE_HANDLE_SLOTS || !g_slots[slot]) return -1;
    return IMAGE_HANDLE_TYPE_BITS | g_slots[slot]->check << 16 | slot;
}

}  // namespace zb
