// Loading images: the reader chain that turns a byte stream into a
// RasterImage, and the loaders on top of it that open a file (which may lie
// in a ZBA archive) or a block of memory, mirror on request and find the "_a"
// alpha companion of an image.
//
// The chain tries the additional-reader table (empty in this build), then the
// built-in readers in a fixed order: BMP, JPEG, PNG, BGRA, TGA, DDS. There is
// no separate probing step: a reader that recognises its signature but then
// fails passes the stream on to the next one. Readers never pick a format by
// file name and check every size against what the stream holds before they
// allocate; a refused stream leaves nothing allocated.
#pragma once

#include <cstddef>

#include "file/stream_ops.h"
#include "image/raster_image.h"

namespace zb {

// A stream as the readers see it: the six operations and the stream's handle.
struct ImageStream {
    const StreamOps* ops;
    StreamHandle handle;
};

// Runs the reader chain; 0 when a reader accepted the stream (the image is filled), else -1
// (the image is left cleared). readerName, when given, receives "BMP", "JPEG", "PNG", "BGRA",
// "TGA" or "DDS".
int ReadImageStream(const ImageStream* stream, RasterImage* image);
int ReadImageStreamNamed(const ImageStream* stream, RasterImage* image, const char** readerName);

// Loads from a file (fromMemory 0) or from memoryBlock[0 .. memorySize) (fromMemory 1);
// mirror 1 mirrors the result left to right (block data is decoded first). 0 or -1.
int LoadImageData(const char* fileName, const void* memoryBlock, size_t memorySize, int fromMemory, RasterImage* image,
                  int mirror);
// The file name of an image's alpha companion: "_a" before the last '.' of the whole string,
// or appended when there is none. -1 when it does not fit outSize.
int MakeAlphaFileName(const char* fileName, char* out, size_t outSize);
// Where LoadImageWithAlpha finds the alpha image.
enum class AlphaSource {
    CompanionFile,  // the "_a" companion of the file (none for a block of memory)
    Block,          // alphaBlock[0 .. alphaSize)
    None,
};

// What LoadImageWithAlpha reads: the file, or the block of memory when memoryBlock is set.
struct ImageLoadOptions {
    const char* fileName = nullptr;
    const void* memoryBlock = nullptr;
    size_t memorySize = 0;
    AlphaSource alphaSource = AlphaSource::CompanionFile;
    const void* alphaBlock = nullptr;
    size_t alphaSize = 0;
    bool mirror = false;  // mirror both images left to right (block data is decoded first)
};

// Why the image did not load.
enum class ImageLoadFailure {
    None,
    NotFound,    // the file (or a stream over the block) does not open
    NotAnImage,  // no reader took it and it does not begin as an image does
    Damaged,     // it begins as an image does (or a reader took it) but cannot be read
};

// Loads the image and its alpha image, opening each file once. -1 when the image fails (failure, when
// given, says why), 0 when both loaded, 1 when only the image did (alpha is left cleared).
int LoadImageWithAlpha(const ImageLoadOptions& options, RasterImage* image, RasterImage* alpha,
                       ImageLoadFailure* failure = nullptr);
}  // namespace zb
