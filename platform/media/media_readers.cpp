// Where sources read from: a file of the file system (through the OS service) or a block of memory.
#include <cstring>
#include <new>

#include "platform/media/media_backend.h"
#include "platform/os/os.h"

namespace zb::dshow {
using namespace codec;

namespace {

int ReadFileBytes(void* context, uint8_t* buffer, int size) {
    int64_t read = OsReadFile(static_cast<OsFile*>(context), buffer, static_cast<size_t>(size));
    return read < 0 ? -1 : static_cast<int>(read);
}

int64_t SeekFileBytes(void* context, int64_t offset, int origin) {
    OsSeekOrigin from = origin == 0 ? OS_SEEK_SET : origin == 1 ? OS_SEEK_CURRENT : OS_SEEK_END;
    return OsSeekFile(static_cast<OsFile*>(context), offset, from);
}

void CloseFileBytes(void* context) { OsCloseFile(static_cast<OsFile*>(context)); }

struct MemoryBytes {
    const uint8_t* data;
    int64_t size;
    int64_t position;
};

int ReadMemoryBytes(void* context, uint8_t* buffer, int size) {
    auto* memory = static_cast<MemoryBytes*>(context);
    // The position may lie past the end after a seek there: nothing is left to read.
    int64_t left = memory->size - memory->position;
    if (left <= 0 || size <= 0) return 0;
    int count = left < size ? static_cast<int>(left) : size;
    std::memcpy(buffer, memory->data + memory->position, static_cast<size_t>(count));
    memory->position += count;
    return count;
}

int64_t SeekMemoryBytes(void* context, int64_t offset, int origin) {
    auto* memory = static_cast<MemoryBytes*>(context);
    int64_t base = origin == 0 ? 0 : origin == 1 ? memory->position : memory->size;
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return -1;
    // Past the end is allowed, as for files: reads there give 0 bytes.
    memory->position = base + offset;
    return memory->position;
}

void CloseMemoryBytes(void* context) { delete static_cast<MemoryBytes*>(context); }

}  // namespace

bool OpenMediaFileReader(const char* path, MediaByteReader* reader) {
    OsFile* file = OsOpenFile(path, OS_OPEN_READ, false);
    if (!file) return false;
    *reader = {file, ReadFileBytes, SeekFileBytes, OsGetFileSize(file), CloseFileBytes};
    return true;
}

bool OpenMediaMemoryReader(const void* data, size_t size, MediaByteReader* reader) {
    auto* memory = new (std::nothrow) MemoryBytes{static_cast<const uint8_t*>(data), static_cast<int64_t>(size), 0};
    if (!memory) return false;
    *reader = {memory, ReadMemoryBytes, SeekMemoryBytes, memory->size, CloseMemoryBytes};
    return true;
}

}  // namespace zb::dshow
