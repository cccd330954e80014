// The image-data subsystem's step in the library's end sequence.
#pragma once

// Deletes every image-data handle.
void DeleteAllImageData();
