// The six operations every loader (images, sounds, movies) reads through, and
// the two sets of them: file streams, which forward to the installed file
// operations (archives first, then plain files), and memory streams over a
// block the caller keeps alive.
//
// A loader receives a `StreamOps` table and a handle, and never asks the
// operating system directly. Results follow the C stream conventions the
// library grew up with: read returns whole elements, end of file is -1 at the
// end and 0 otherwise, the idle check is 1 when no asynchronous read is
// pending. Loaders open files with use cache 0, reserved 1, asynchronous 0.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

// A stream handle: an archive-front file handle (slot | 0xF0000000), a plain
// file record or a memory-stream record. 0 is never a valid handle.
using StreamHandle = uintptr_t;

// Seek origins.
constexpr int STREAM_SEEK_SET = 0;
constexpr int STREAM_SEEK_CURRENT = 1;
constexpr int STREAM_SEEK_END = 2;

// The position a seek names: offset from the start, from `position` or from `size` as origin says; false
// (target untouched) for an origin that is none of the three. Limits are the caller's to apply.
bool SeekTarget(int64_t offset, int origin, int64_t position, int64_t size, int64_t* target);

struct StreamOps {
    // The read position.
    int64_t (*tell)(StreamHandle handle);
    // origin: STREAM_SEEK_SET, _CURRENT or _END. 0 or -1.
    int (*seek)(StreamHandle handle, int64_t offset, int origin);
    // Reads up to count elements of elementSize bytes; returns the elements read.
    size_t (*read)(void* buffer, size_t elementSize, size_t count, StreamHandle handle);
    // -1 once a read found the end, else 0.
    int (*endOfFile)(StreamHandle handle);
    // 1 when no asynchronous request is pending, else 0.
    int (*idleCheck)(StreamHandle handle);
    // Closes the stream (a memory stream frees its record, never the data). 0 or -1.
    int (*close)(StreamHandle handle);
};

// A block of memory read as a stream. The data is borrowed: it must outlive the stream.
struct MemoryStream {
    const unsigned char* data;
    int size;
    int position;
    int endFlag;
};

// Opens a memory stream over data[0 .. size); the record comes from the memory
// manager and is freed by the stream's close. 0 on failure (no memory, or a
// size beyond 2^31 - 1).
StreamHandle OpenMemoryStream(const void* data, size_t size);

// Opens a named file through the installed file operations (archives first);
// 0 on failure. Read it with GetFileStreamOps().
StreamHandle OpenStreamFile(const char* fileName, int useCache, int reserved, int asynchronous);

// The two sets of stream operations. File streams forward to the file
// operations installed by the library's start; memory streams work on
// OpenMemoryStream handles.
const StreamOps* GetFileStreamOps();
const StreamOps* GetMemoryStreamOps();

// The stream operations loaders use for files, installed at every start
// (the file streams above unless a program installed its own).
const StreamOps* GetDefaultStreamOps();

}  // namespace zb
