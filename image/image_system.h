// The image-data subsystem's step in the library's end sequence.
#pragma once

namespace zb {

// Deletes every image-data handle.
void DeleteAllImageData();

}  // namespace zb
