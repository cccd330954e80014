// The reader chain, the file and memory loaders, mirroring and the "_a" companion.
#include "image/image_load.h"

#include <cstring>

#include "core/memory.h"
#include "image/image_ops.h"
#include "image/image_readers.h"

namespace zb {
using namespace codec;

namespace {
// Readers a program could add in front of the built-in ones; nothing registers any in this build.
constexpr int kMaxAdditionalReaders = 10;
ImageReader g_additionalReaders[kMaxAdditionalReaders];
int g_additionalReaderCount = 0;

struct NamedReader {
    const char* name;
    ImageReader read;
};
// Tried in this order, and the first reader to accept the stream wins.
constexpr NamedReader kBuiltInReaders[] = {
    {"BMP", ReadBmpImage},   {"JPEG", ReadJpegImage}, {"PNG", ReadPngImage},
    {"BGRA", ReadBgraImage}, {"TGA", ReadTgaImage},   {"DDS", ReadDdsImage},
};

// The image mirrored left to right into a new buffer of the same format.
int MirrorLoadedImage(RasterImage* image) {
    // Pixels inside a compressed block cannot be moved one by one, so block formats are decoded
    // before mirroring.
    if (DecodeBlockImage(image) != 0) return -1;
    size_t bytes = static_cast<size_t>(image->pitch) * static_cast<size_t>(image->height);
    auto* mirrored = static_cast<uint8_t*>(ZB_ALLOC(bytes));
    if (!mirrored) return -1;
    ImageRect all{0, 0, image->width, image->height};
    // Source and destination share layout and pitch, so only the pixel positions change, not their
    // values.
    ConvertPixels({mirrored, image->pitch, &image->colorData}, 0, 0, {image->pixels, image->pitch, &image->colorData},
                  all, {.mirror = true});
    FreeMemory(image->pixels);
    image->pixels = mirrored;
    image->mipCount = 0;  // the new buffer holds the first level only
    return 0;
}

// True when the bytes begin as a BMP, JPEG, PNG, BGRA or DDS file begins (TGA files have no signature):
// such a file that no reader accepts is a damaged image, not some other kind of file.
bool HasImageSignature(const uint8_t* bytes, size_t size) {
    static const struct {
        const char* bytes;
        size_t size;
    } SIGNATURES[] = {
        {"\x89PNG\r\n\x1A\n", 8}, {"\xFF\xD8\xFF", 3}, {"BM", 2}, {"BGRA", 4}, {"DDS ", 4},
    };
    for (const auto& signature : SIGNATURES)
        if (size >= signature.size && memcmp(bytes, signature.bytes, signature.size) == 0) return true;
    return false;
}

// The reader chain on one opened file or block; on failure, whether its first bytes are an image's.
int LoadImageFrom(const char* fileName, const void* memoryBlock, size_t memorySize, RasterImage* image, bool mirror,
                  ImageLoadFailure* failure) {
    *failure = ImageLoadFailure::None;
    ImageStream stream{};
    if (memoryBlock) {
        stream.ops = GetMemoryStreamOps();
        stream.handle = OpenMemoryStream(memoryBlock, memorySize);
    } else {
        stream.ops = GetDefaultStreamOps();
        stream.handle = fileName ? OpenStreamFile(fileName, 0, 1, 0) : 0;
    }
    if (!stream.handle || !stream.ops) {
        // The record is cleared here because no reader runs on this path; the caller gets an empty
        // image as after any other failed load.
        memset(image, 0, sizeof(*image));
        *failure = ImageLoadFailure::NotFound;
        return -1;
    }
    int result = ReadImageStream(&stream, image);
    if (result != 0) {
        uint8_t start[8] = {};
        // The readers leave the stream anywhere, so it is rewound first. Eight bytes cover the
        // longest signature, PNG's. If the seek fails, got is 0 and the result is NotAnImage.
        size_t got = StreamSeek(&stream, 0, STREAM_SEEK_SET) ? StreamRead(&stream, start, 1, sizeof(start)) : 0;
        *failure = HasImageSignature(start, got) ? ImageLoadFailure::Damaged : ImageLoadFailure::NotAnImage;
    }
    // The close has to wait until the signature has been read, and it happens on success and
    // failure alike.
    stream.ops->close(stream.handle);
    if (result != 0) return -1;
    if (mirror && MirrorLoadedImage(image) != 0) {
        ReleaseImage(image);
        *failure = ImageLoadFailure::Damaged;
        return -1;
    }
    return 0;
}
}  // namespace

int64_t StreamTell(const ImageStream* stream) { return stream->ops->tell(stream->handle); }

bool StreamSeek(const ImageStream* stream, int64_t offset, int origin) {
    return stream->ops->seek(stream->handle, offset, origin) == 0;
}

size_t StreamRead(const ImageStream* stream, void* buffer, size_t elementSize, size_t count) {
    // An empty request returns before the stream's read function is called.
    if (count == 0 || elementSize == 0) return 0;
    return stream->ops->read(buffer, elementSize, count, stream->handle);
}

bool StreamReadExactly(const ImageStream* stream, void* buffer, size_t bytes) {
    if (bytes == 0) return true;
    return StreamRead(stream, buffer, 1, bytes) == bytes;
}

// Measures by seeking to the end and back, so the position is unchanged on success: at byte 100 of
// 1000 it returns 900. A failed seek or tell gives -1, and the position may then have moved.
int64_t StreamRemaining(const ImageStream* stream) {
    int64_t position = StreamTell(stream);
    if (position < 0 || !StreamSeek(stream, 0, STREAM_SEEK_END)) return -1;
    int64_t end = StreamTell(stream);
    if (!StreamSeek(stream, position, STREAM_SEEK_SET) || end < position) return -1;
    return end - position;
}

// Returns 0 with the image filled by the first reader that accepts it, or -1 with an empty record.
// The reader's name is reported for built-in readers only and stays null when an additional one
// succeeds.
int ReadImageStreamNamed(const ImageStream* stream, RasterImage* image, const char** readerName) {
    memset(image, 0, sizeof(*image));
    if (readerName) *readerName = nullptr;
    for (int i = 0; i < g_additionalReaderCount; ++i) {
        // Reading starts at the beginning of the stream, wherever the caller had left it.
        StreamSeek(stream, 0, STREAM_SEEK_SET);
        memset(image, 0, sizeof(*image));
        if (g_additionalReaders[i](stream, image) == 0) return 0;
    }
    for (const NamedReader& reader : kBuiltInReaders) {
        StreamSeek(stream, 0, STREAM_SEEK_SET);
        // A reader that gave up may have filled in some fields, so the next one starts from an
        // empty record.
        memset(image, 0, sizeof(*image));
        if (reader.read(stream, image) == 0) {
            if (readerName) *readerName = reader.name;
            return 0;
        }
    }
    memset(image, 0, sizeof(*image));
    return -1;
}

int ReadImageStream(const ImageStream* stream, RasterImage* image) {
    return ReadImageStreamNamed(stream, image, nullptr);
}

int LoadImageData(const char* fileName, const void* memoryBlock, size_t memorySize, int fromMemory, RasterImage* image,
                  int mirror) {
    ImageLoadFailure failure;
    // LoadImageFrom takes a null block to mean a file, so a memory request without a block is
    // turned away here.
    if (fromMemory && !memoryBlock) {
        memset(image, 0, sizeof(*image));
        return -1;
    }
    return LoadImageFrom(fromMemory ? nullptr : fileName, fromMemory ? memoryBlock : nullptr, memorySize, image,
                         mirror != 0, &failure);
}

int MakeAlphaFileName(const char* fileName, char* out, size_t outSize) {
    size_t length = strlen(fileName);
    // Three extra bytes are needed, two for "_a" and one for the terminator: "tree.png" has 8
    // characters and needs room for 11.
    if (length + 3 > outSize) return -1;
    const char* dot = strrchr(fileName, '.');
    // The suffix goes before the last dot, or at the end when there is none: "tree.png" becomes
    // "tree_a.png" and "tree" becomes "tree_a".
    size_t stem = dot ? static_cast<size_t>(dot - fileName) : length;
    memcpy(out, fileName, stem);
    memcpy(out + stem, "_a", 2);
    // The extra byte copied is the terminating zero.
    memcpy(out + stem + 2, fileName + stem, length - stem + 1);
    return 0;
}

// Returns 0 with both images, 1 with the image alone and -1 when the image itself fails. Only that
// last case sets a failure reason; a missing or unreadable alpha image just gives 1 and leaves
// alpha empty.
int LoadImageWithAlpha(const ImageLoadOptions& options, RasterImage* image, RasterImage* alpha,
                       ImageLoadFailure* failure) {
    memset(alpha, 0, sizeof(*alpha));
    ImageLoadFailure imageFailure, alphaFailure;
    if (failure) *failure = ImageLoadFailure::None;
    // A memory block takes precedence over a file name. Since the name is then null, the companion
    // file is not looked for either.
    const char* fileName = options.memoryBlock ? nullptr : options.fileName;
    if (LoadImageFrom(fileName, options.memoryBlock, options.memorySize, image, options.mirror, &imageFailure) != 0) {
        if (failure) *failure = imageFailure;
        return -1;
    }
    if (options.alphaSource == AlphaSource::Block) {
        if (!options.alphaBlock) return 1;
        // The alpha image is mirrored like the main one, so that the two still match pixel for
        // pixel.
        return LoadImageFrom(nullptr, options.alphaBlock, options.alphaSize, alpha, options.mirror, &alphaFailure) == 0
                   ? 0
                   : 1;
    }
    if (options.alphaSource == AlphaSource::CompanionFile && fileName) {
        char alphaName[1024];
        // A companion name that does not fit the buffer is treated as no companion at all.
        if (MakeAlphaFileName(fileName, alphaName, sizeof(alphaName)) != 0) return 1;
        return LoadImageFrom(alphaName, nullptr, 0, alpha, options.mirror, &alphaFailure) == 0 ? 0 : 1;
    }
    return 1;
}
}  // namespace zb
