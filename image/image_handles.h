// The image-data handle table: up to 8192 RasterImages addressed by handle.
//
// Handles: kind 14 in the shape of core/handle_table.h; a new image takes the
// lowest empty slot. Deleting a handle releases its image; at
// library end every live handle is deleted. Nothing in this build creates
// image handles but the registration below, which tests and tools use.
#pragma once

#include "image/raster_image.h"

namespace zb {

constexpr int IMAGE_HANDLE_SLOTS = 8192;
constexpr int IMAGE_HANDLE_TYPE_BITS = 14 << 27;

// Takes the image over (the caller's record is cleared) and returns its handle, or -1 when
// the table is full.
int RegisterImageData(RasterImage* image);
// The image of a valid handle, else null.
RasterImage* LookUpImage(int handle);
// Releases the image and frees its slot. 0, or -1 for an invalid handle.
int DeleteImageData(int handle);
// Live handles and the high-water mark (one above the highest slot in use).
int GetImageDataCount();
int GetImageDataHighWater();
// The handle of a live slot, or -1 (for walking the table).
int ImageDataHandleOfSlot(int slot);

}  // namespace zb
