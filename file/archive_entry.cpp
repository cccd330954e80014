// Entry streams: one file inside an archive, stored or compressed, read from
// the archive's file (possibly asynchronously) or from an image in memory.
// Compressed entries are decompressed once, when opened; reads then copy.
#include <cstring>

#include "core/memory.h"
#include "file/archive.h"
#include "file/decompress.h"
#include "platform/os/os.h"

namespace zb {

namespace {
// Both values are 32-bit, so the first is widened before adding: 0xFFFFFFF0 + 0x20 gives
// 0x100000010 instead of wrapping round to 0x10.
uint64_t DataStart(const ArchiveEntryStream* stream) {
    return static_cast<uint64_t>(stream->archive->dataOffset) + stream->dataPosition;
}

// Testing start first keeps the subtraction from going below zero, and no sum is formed that could
// overflow. With an archive of 100 bytes, start 90 and length 10 pass, length 11 fails; start 100
// passes only with length 0.
bool RangeInsideArchive(const ArchiveRecord* archive, uint64_t start, uint64_t length) {
    return start <= archive->archiveSize && length <= archive->archiveSize - start;
}

void WaitWhileArchiveFileBusy(ArchiveRecord* archive) {
    while (!PlainFileIdleCheck(archive->file)) OsSleep(0);
}

// Issues a read of the archive file; asynchronous files return at once.
bool StartArchiveFileRead(ArchiveRecord* archive, uint64_t offset, void* destination, size_t length) {
    // The bytes arrive still scrambled. The caller descrambles them with the same offset, and only
    // once the file is idle.
    PlainFile* file = archive->file;
    if (TellPlainFile(file) != static_cast<int64_t>(offset) &&
        SeekPlainFile(file, static_cast<int64_t>(offset), STREAM_SEEK_SET) != 0)
        return false;
    return ReadPlainFile(destination, 1, length, file) == length;
}

// A compressed block that does not decode to the entry's size leaves the entry empty.
void FinishDecompression(ArchiveEntryStream* stream) {
    int64_t produced = DecompressBlock(stream->compressed, stream->compressedSize, stream->decompressed, stream->size);
    FreeMemory(stream->compressed);
    stream->compressed = nullptr;
    // The open already reported success, so a bad block can only show up here as an empty entry:
    // the next read finds position 0 at size 0, sets the end flag and returns 0.
    if (produced != static_cast<int64_t>(stream->size)) {
        stream->size = 0;
        stream->position = 0;
    }
}

// More than a wait: the idle check that ends the loop also descrambles and decompresses what
// arrived, so position, size and buffers are settled afterwards.
void WaitForPendingRequest(ArchiveEntryStream* stream) {
    while (!ArchiveEntryIdleCheck(stream)) OsSleep(1);
}

// On failure the buffers allocated so far stay in the stream; OpenArchiveEntryAt frees them.
int OpenCompressed(ArchiveEntryStream* stream, uint32_t compressedSize) {
    ArchiveRecord* archive = stream->archive;
    uint64_t start = DataStart(stream);
    if (compressedSize < ARCHIVE_BLOCK_HEADER_BYTES || !RangeInsideArchive(archive, start, compressedSize)) return -1;
    // A size no block of this length can decode to is refused before its buffer is allocated.
    if (stream->size > MaxDecompressedSize(compressedSize)) return -1;
    // An empty entry still gets one byte, since a non-null buffer is what marks the stream as
    // decompressed for later reads.
    stream->decompressed = static_cast<unsigned char*>(ZB_ALLOC(stream->size ? stream->size : 1));
    if (!stream->decompressed) return -1;
    stream->compressedSize = compressedSize;
    // The image was descrambled in place when its record was opened, so the block decodes straight
    // from it.
    if (archive->memoryMode) {
        if (DecompressBlock(archive->image + start, compressedSize, stream->decompressed, stream->size) ==
            static_cast<int64_t>(stream->size))
            return 0;
        return -1;
    }
    stream->compressed = static_cast<unsigned char*>(ZB_ALLOC(compressedSize));
    if (!stream->compressed || !StartArchiveFileRead(archive, start, stream->compressed, compressedSize)) return -1;
    // The rest of the work is left to ArchiveEntryIdleCheck, which needs the start offset again
    // for descrambling.
    if (stream->asynchronous) {
        stream->pendingState = 1;
        stream->pendingOffset = start;
        return 0;
    }
    WaitWhileArchiveFileBusy(archive);
    ScrambleArchiveBytes(stream->compressed, compressedSize, start, archive->key);
    int64_t produced = DecompressBlock(stream->compressed, compressedSize, stream->decompressed, stream->size);
    FreeMemory(stream->compressed);
    stream->compressed = nullptr;
    return produced == static_cast<int64_t>(stream->size) ? 0 : -1;
}

void FreeStreamBuffers(ArchiveEntryStream* stream) {
    if (stream->decompressed) FreeMemory(stream->decompressed);
    if (stream->compressed) FreeMemory(stream->compressed);
    stream->decompressed = stream->compressed = nullptr;
}
}  // namespace

int OpenArchiveEntry(ArchiveEntryStream* stream, ArchiveRecord* archive, const char* entryPath, int asynchronous) {
    if (!stream || !archive) return -1;
    const unsigned char* entry = FindArchiveFile(archive, entryPath);
    if (!entry) return -1;
    return OpenArchiveEntryAt(stream, archive, entry, asynchronous);
}

// Overwrites the stream without freeing anything, so a stream in use must be closed before it is
// opened again.
int OpenArchiveEntryAt(ArchiveEntryStream* stream, ArchiveRecord* archive, const unsigned char* entry,
                       int asynchronous) {
    if (!stream || !archive || !entry) return -1;
    memset(stream, 0, sizeof(*stream));
    stream->archive = archive;
    stream->archiveIndex = -1;
    stream->entry = entry;
    stream->size = ReadLittle32(entry + ARCHIVE_ENTRY_SIZE);
    stream->dataPosition = ReadLittle32(entry + ARCHIVE_ENTRY_DATA);
    // Only archive files read asynchronously; an image is already in memory.
    stream->asynchronous = asynchronous != 0 && !archive->memoryMode;
    // Before version 2 the compressed size is not read from the entry, and every file counts as
    // stored.
    uint32_t compressedSize =
        archive->version >= 2 ? ReadLittle32(entry + ARCHIVE_ENTRY_COMPRESSED_SIZE) : ARCHIVE_STORED;
    int result = 0;
    if (compressedSize == ARCHIVE_STORED) {
        // This check covers the whole stored file, so reads only need to stay within its size.
        if (!RangeInsideArchive(archive, DataStart(stream), stream->size)) result = -1;
    } else {
        result = OpenCompressed(stream, compressedSize);
    }
    if (result != 0) {
        if (stream->pendingState) WaitWhileArchiveFileBusy(archive);
        FreeStreamBuffers(stream);
        memset(stream, 0, sizeof(*stream));
    }
    return result;
}

// Waits even though nothing is read, because a block that fails to decode sets the position back
// to 0.
int64_t TellArchiveEntry(ArchiveEntryStream* stream) {
    WaitForPendingRequest(stream);
    return stream->position;
}

int SeekArchiveEntry(ArchiveEntryStream* stream, int64_t offset, int origin) {
    WaitForPendingRequest(stream);
    int64_t target;
    if (!SeekTarget(offset, origin, stream->position, stream->size, &target)) return -1;
    if (target < 0) target = 0;
    // With size 100, a target of 150 becomes 100. The seek succeeds, and the next read is what
    // sets the end flag.
    if (target > static_cast<int64_t>(stream->size)) target = stream->size;
    stream->position = static_cast<uint32_t>(target);
    stream->endFlag = 0;
    return 0;
}

size_t ReadArchiveEntry(ArchiveEntryStream* stream, void* buffer, size_t length) {
    WaitForPendingRequest(stream);
    // Once set, the flag stops every read until a seek clears it.
    if (stream->endFlag) return 0;
    if (stream->position >= stream->size) {
        stream->endFlag = 1;
        return 0;
    }
    size_t left = stream->size - stream->position;
    // With size 100 and position 90, a request for 20 returns 10 and leaves the flag clear; the
    // following read sets it.
    if (length > left) length = left;
    if (length == 0) return 0;
    ArchiveRecord* archive = stream->archive;
    if (stream->decompressed) {
        memcpy(buffer, stream->decompressed + stream->position, length);
    } else if (archive->memoryMode) {
        memcpy(buffer, archive->image + DataStart(stream) + stream->position, length);
    } else {
        uint64_t offset = DataStart(stream) + stream->position;
        if (!StartArchiveFileRead(archive, offset, buffer, length)) return 0;
        // The count is returned and the position advanced before the data is there. The caller's
        // buffer must stay valid, and its content is usable only after the idle check returns 1.
        if (stream->asynchronous) {
            stream->pendingState = 2;
            stream->pendingOffset = offset;
            stream->pendingDestination = static_cast<unsigned char*>(buffer);
            stream->pendingLength = static_cast<uint32_t>(length);
        } else {
            WaitWhileArchiveFileBusy(archive);
            ScrambleArchiveBytes(buffer, length, offset, archive->key);
        }
    }
    stream->position += static_cast<uint32_t>(length);
    stream->endFlag = 0;
    return length;
}

size_t ReadArchiveEntryElements(ArchiveEntryStream* stream, void* buffer, size_t elementSize, size_t count) {
    WaitForPendingRequest(stream);
    if (elementSize == 0 || stream->endFlag) return 0;
    size_t left = stream->position < stream->size ? stream->size - stream->position : 0;
    if (left < elementSize) {
        stream->endFlag = 1;
        return 0;
    }
    // Dividing instead of multiplying avoids overflow for a huge count. With 10 bytes left and
    // elements of 4, two are read; the next call finds 2 bytes left, sets the flag and leaves them
    // unread.
    if (count > left / elementSize) count = left / elementSize;
    return ReadArchiveEntry(stream, buffer, count * elementSize) / elementSize;
}

int ArchiveEntryEndOfFile(ArchiveEntryStream* stream) {
    WaitForPendingRequest(stream);
    return stream->endFlag ? -1 : 0;
}

int ArchiveEntryIdleCheck(ArchiveEntryStream* stream) {
    if (!stream->asynchronous || stream->pendingState == 0) return 1;
    if (!PlainFileIdleCheck(stream->archive->file)) return 0;
    if (stream->pendingState == 1) {
        ScrambleArchiveBytes(stream->compressed, stream->compressedSize, stream->pendingOffset, stream->archive->key);
        FinishDecompression(stream);
    } else {
        ScrambleArchiveBytes(stream->pendingDestination, stream->pendingLength, stream->pendingOffset,
                             stream->archive->key);
    }
    // Cleared only after the data is processed, so each request is descrambled exactly once.
    stream->pendingState = 0;
    return 1;
}

int CloseArchiveEntry(ArchiveEntryStream* stream) {
    if (!stream || !stream->archive) return -1;
    // A read in flight still writes into the compressed block or the caller's buffer, so it must
    // finish before anything is freed. The archive itself stays open.
    WaitForPendingRequest(stream);
    FreeStreamBuffers(stream);
    memset(stream, 0, sizeof(*stream));
    return 0;
}

}  // namespace zb
