// The image-data handle table.
#include "image/image_handles.h"

#include <cstring>

#include "core/handle_table.h"
#include "core/memory.h"

namespace zb {
using namespace codec;

namespace {
struct ImageSlot {
    int checkNumber;
    RasterImage image;
};

// Slots are allocated when used, so the empty table costs 8192 pointers.
HandleTable<ImageSlot, IMAGE_HANDLE_TYPE_BITS, IMAGE_HANDLE_SLOTS> g_images;
}  // namespace

int RegisterImageData(RasterImage* image) {
    int slot = g_images.FirstFreeSlot();
    if (slot < 0) return -1;
    auto* record = static_cast<ImageSlot*>(ZB_ALLOC_ZEROED(sizeof(ImageSlot)));
    if (!record) return -1;
    // The check number is taken only once the allocation has succeeded, so a failed call leaves
    // the table as it was.
    record->checkNumber = g_images.TakeCheckNumber();
    record->image = *image;
    // The pixel buffer now belongs to the table. Clearing the caller's record keeps it from being
    // released twice.
    memset(image, 0, sizeof(*image));
    g_images.Place(slot, record);
    return g_images.HandleOfSlot(slot);
}

RasterImage* LookUpImage(int handle) {
    ImageSlot* record = g_images.LookUp(handle);
    // The pointer leads into the slot's record, so it is valid only until the handle is deleted.
    return record ? &record->image : nullptr;
}

int DeleteImageData(int handle) {
    int slot = g_images.SlotOf(handle);
    if (slot < 0) return -1;
    ReleaseImage(&g_images.records[slot]->image);
    FreeMemory(g_images.records[slot]);
    // The slot is emptied last, because the two calls above still reach the record through it.
    g_images.Remove(slot);
    return 0;
}

int GetImageDataCount() { return g_images.liveCount; }
int GetImageDataHighWater() { return g_images.highWater; }

int ImageDataHandleOfSlot(int slot) {
    // The range is tested before the table is indexed, and an empty slot gives -1, so a walk can
    // simply skip it.
    if (slot < 0 || slot >= IMAGE_HANDLE_SLOTS || !g_images.records[slot]) return -1;
    return g_images.HandleOfSlot(slot);
}

}  // namespace zb
