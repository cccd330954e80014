// The two sets of stream operations: file streams (forwarding to the
// installed file operations) and memory streams over a borrowed block.
#include <climits>
#include <cstring>

#include "core/memory.h"
#include "file/file_ops.h"
#include "file/stream_ops.h"

namespace zb {

namespace {
// ---------------------------------------------------------------- file streams
int64_t FileStreamTell(StreamHandle handle) { return GetFileOps()->tell(handle); }
// GetFileOps is asked again on each call, so no function here holds on to a table of file
// operations that has since been replaced.
int FileStreamSeek(StreamHandle handle, int64_t offset, int origin) {
    return GetFileOps()->seek(handle, offset, origin);
}
size_t FileStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle handle) {
    return GetFileOps()->read(buffer, elementSize, count, handle);
}
int FileStreamEndOfFile(StreamHandle handle) { return GetFileOps()->endOfFile(handle); }
int FileStreamIdleCheck(StreamHandle handle) { return GetFileOps()->idleCheck(handle); }
int FileStreamClose(StreamHandle handle) { return GetFileOps()->close(handle); }

// The initialiser is positional: the functions must stand in the member order of StreamOps, here
// and in the memory table below.
const StreamOps g_fileStreamOps = {FileStreamTell,      FileStreamSeek,      FileStreamRead,
                                   FileStreamEndOfFile, FileStreamIdleCheck, FileStreamClose};

// ---------------------------------------------------------------- memory streams
MemoryStream* AsMemory(StreamHandle handle) { return reinterpret_cast<MemoryStream*>(handle); }

int64_t MemoryStreamTell(StreamHandle handle) { return handle ? AsMemory(handle)->position : -1; }

int MemoryStreamSeek(StreamHandle handle, int64_t offset, int origin) {
    MemoryStream* stream = AsMemory(handle);
    if (!stream) return -1;
    int64_t target;
    if (!SeekTarget(offset, origin, stream->position, stream->size, &target)) return -1;
    if (target < 0) target = 0;
    if (target > stream->size) target = stream->size;
    stream->position = static_cast<int>(target);
    stream->endFlag = 0;
    return 0;
}

// Whole elements only, as for files: a partial element left is not reported as read.
size_t MemoryStreamRead(void* buffer, size_t elementSize, size_t count, StreamHandle handle) {
    MemoryStream* stream = AsMemory(handle);
    if (!stream || !buffer || elementSize == 0) return 0;
    size_t left = static_cast<size_t>(stream->size - stream->position);
    // The end mark is set when less than one element is left, not when a read is merely cut short.
    // With 10 bytes and 4-byte elements, asking for 5 returns 2 and leaves the mark clear; the
    // next read finds 2 bytes, sets it and returns 0.
    if (left == 0 || left < elementSize) {
        stream->endFlag = 1;
        return 0;
    }
    // Limiting the count by division comes before the multiplication, so the byte count can
    // neither overflow nor pass the end of the block.
    if (count > left / elementSize) count = left / elementSize;
    if (count == 0) return 0;
    size_t bytes = count * elementSize;
    memcpy(buffer, stream->data + stream->position, bytes);
    stream->position += static_cast<int>(bytes);
    stream->endFlag = 0;
    return count;
}

int MemoryStreamEndOfFile(StreamHandle handle) { return handle && AsMemory(handle)->endFlag ? -1 : 0; }
int MemoryStreamIdleCheck(StreamHandle) { return 1; }
// Frees the stream record alone; the block it reads from is borrowed and stays with the caller.
int MemoryStreamClose(StreamHandle handle) {
    if (!handle) return -1;
    FreeMemory(AsMemory(handle));
    return 0;
}

const StreamOps g_memoryStreamOps = {MemoryStreamTell,      MemoryStreamSeek,      MemoryStreamRead,
                                     MemoryStreamEndOfFile, MemoryStreamIdleCheck, MemoryStreamClose};

const StreamOps* g_defaultStreamOps = &g_fileStreamOps;
}  // namespace

bool SeekTarget(int64_t offset, int origin, int64_t position, int64_t size, int64_t* target) {
    switch (origin) {
        case STREAM_SEEK_SET: *target = offset; return true;
        case STREAM_SEEK_CURRENT: *target = position + offset; return true;
        case STREAM_SEEK_END: *target = size + offset; return true;
        default: return false;
    }
}

// The data is not copied, so the block must outlive the stream. Returns 0 on failure. A null block
// is accepted only with size 0, and sizes above INT_MAX are refused because size and position are
// kept as int.
StreamHandle OpenMemoryStream(const void* data, size_t size) {
    if ((!data && size) || size > static_cast<size_t>(INT_MAX)) return 0;
    // Zeroed memory gives the stream its starting position of 0 and a clear end mark; neither is
    // set below.
    auto* stream = static_cast<MemoryStream*>(ZB_ALLOC_ZEROED(sizeof(MemoryStream)));
    if (!stream) return 0;
    stream->data = static_cast<const unsigned char*>(data);
    stream->size = static_cast<int>(size);
    return reinterpret_cast<StreamHandle>(stream);
}

StreamHandle OpenStreamFile(const char* fileName, int useCache, int reserved, int asynchronous) {
    return GetFileOps()->open(fileName, useCache, reserved, asynchronous);
}

const StreamOps* GetFileStreamOps() { return &g_fileStreamOps; }
const StreamOps* GetMemoryStreamOps() { return &g_memoryStreamOps; }
const StreamOps* GetDefaultStreamOps() { return g_defaultStreamOps; }

void InstallDefaultStreamOps() { g_defaultStreamOps = &g_fileStreamOps; }

}  // namespace zb
