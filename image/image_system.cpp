// The image-data subsystem's step in the library's end sequence: every live
// image handle is deleted.
#include "image/image_system.h"

#include "image/image_handles.h"

namespace zb {
using namespace codec;

void DeleteAllImageData() {
    for (int slot = GetImageDataHighWater() - 1; slot >= 0; --slot) {
        int handle = ImageDataHandleOfSlot(slot);
        if (handle != -1) DeleteImageData(handle);
    }
}

}  // namespace zb
