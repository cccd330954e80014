// Stream reads at the ends of files and memory blocks, seeking, the threaded
// file modes against direct reads, and the archive front's table of 512 files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/file_ops.h"
#include "file/plain_file.h"
#include "file/stream_ops.h"
#include "platform/os/os.h"
#include "tests/file/file_test_support.h"
#include "zblib.h"

namespace zb {

namespace {
// Adds nothing to the shared fixture; it gives these tests their suite name and the settings reset
// before and after each one.
class Stream : public FileLayerTest {};

// A stream under test: its operations and handle.
struct OpenedStream {
    const StreamOps* ops;
    // 0 means that opening failed, which is why the tests assert on it before using the
    // operations.
    StreamHandle handle;
};

enum class Source { DirectFile, CachedFile, AsynchronousFile, MemoryBlock };
const Source kAllSources[] = {Source::DirectFile, Source::CachedFile, Source::AsynchronousFile, Source::MemoryBlock};

const char* Name(Source source) {
    switch (source) {
        case Source::DirectFile: return "direct file";
        case Source::CachedFile: return "cached file";
        case Source::AsynchronousFile: return "asynchronous file";
        default: return "memory block";
    }
}

// The memory source gets only a pointer and a length, so the string has to outlive any read from
// the stream. The file sources rewrite the same stream.bin on each call, so a test closes one
// stream before it opens the next.
OpenedStream Open(Source source, const std::string& bytes) {
    if (source == Source::MemoryBlock) return {GetMemoryStreamOps(), OpenMemoryStream(bytes.data(), bytes.size())};
    WriteBytes("stream.bin", bytes);
    // At most one of the two flags becomes 1; for the direct file both stay 0.
    int useCache = source == Source::CachedFile;
    int asynchronous = source == Source::AsynchronousFile;
    return {GetFileStreamOps(), OpenStreamFile("stream.bin", useCache, 1, asynchronous)};
}

// An asynchronous read can return before its bytes have arrived, so this must run between a read
// and the first look at its buffer. Sources with nothing pending pass at once.
void WaitIdle(const OpenedStream& s) {
    while (!s.ops->idleCheck(s.handle)) OsSleep(1);
}
}  // namespace

TEST_F(Stream, ElementReadsStopAtTheLastWholeElement) {
    // 14 bytes, positioned at 4: 10 bytes left, read as 3 elements of 4 bytes.
    const std::string bytes = "0123456789ABCD";
    for (Source source : kAllSources) {
        SCOPED_TRACE(Name(source));
        OpenedStream s = Open(source, bytes);
        ASSERT_NE(s.handle, 0u);
        ASSERT_EQ(s.ops->seek(s.handle, 4, STREAM_SEEK_SET), 0);
        char buffer[12] = {};
        // The count is in elements, not bytes: 10 / 4 gives 2, so 8 bytes are delivered and the
        // position moves from 4 to 12.
        EXPECT_EQ(s.ops->read(buffer, 4, 3, s.handle), 2u);
        WaitIdle(s);
        EXPECT_EQ(std::string(buffer, 8), "456789AB");
        EXPECT_EQ(s.ops->tell(s.handle), 12);
        // A read that delivers fewer elements than asked for does not report the end by itself.
        EXPECT_EQ(s.ops->endOfFile(s.handle), 0);
        // Two bytes are left: not a whole element, so nothing is read and the end is reported.
        char rest[4] = {'x', 'x', 'x', 'x'};
        EXPECT_EQ(s.ops->read(rest, 4, 3, s.handle), 0u);
        EXPECT_EQ(s.ops->endOfFile(s.handle), -1);
        // The refused read must not use up the two odd bytes, or the byte read below could not
        // find them.
        EXPECT_EQ(s.ops->tell(s.handle), 12);
        EXPECT_EQ(rest[0], 'x');
        // Byte reads still get the last two; then the end again.
        EXPECT_EQ(s.ops->read(rest, 1, 4, s.handle), 2u);
        WaitIdle(s);
        EXPECT_EQ(std::string(rest, 2), "CD");
        EXPECT_EQ(s.ops->read(rest, 1, 4, s.handle), 0u);
        EXPECT_EQ(s.ops->endOfFile(s.handle), -1);
        // An element size of 0 has to give 0 and must not end in a division by zero.
        EXPECT_EQ(s.ops->read(rest, 0, 4, s.handle), 0u);
        EXPECT_EQ(s.ops->close(s.handle), 0);
    }
}

// Each case starts at position 3 in 10 bytes. Offset -20 from there aims at -17: memory goes to 0
// and reports success, while a file returns -1 and stays at 3. Offset 5 from the end aims at 15:
// memory stops at 10, a file really stands at 15.
TEST_F(Stream, SeekingClampsMemoryAndLetsFilesPassTheEnd) {
    const std::string bytes = "abcdefghij";
    struct Case {
        int64_t offset;
        int origin;
        int64_t memoryPosition;  // clamped to 0 … size
        int fileResult;          // files: no clamping, but never before the start
        // Stays at 3, the starting position, in the cases where the seek is refused.
        int64_t filePosition;
    };
    const Case cases[] = {
        {-5, STREAM_SEEK_SET, 0, -1, 3},      {4, STREAM_SEEK_SET, 4, 0, 4},    {2, STREAM_SEEK_CURRENT, 5, 0, 5},
        {-3, STREAM_SEEK_END, 7, 0, 7},       {25, STREAM_SEEK_SET, 10, 0, 25}, {5, STREAM_SEEK_END, 10, 0, 15},
        {-20, STREAM_SEEK_CURRENT, 0, -1, 3},
    };
    for (Source source : kAllSources) {
        SCOPED_TRACE(Name(source));
        for (const Case& c : cases) {
            // Opened anew for each case, so that neither the position nor the end state carries
            // over from the previous one.
            OpenedStream s = Open(source, bytes);
            ASSERT_NE(s.handle, 0u);
            ASSERT_EQ(s.ops->seek(s.handle, 3, STREAM_SEEK_SET), 0);
            int result = s.ops->seek(s.handle, c.offset, c.origin);
            if (source == Source::MemoryBlock) {
                // Clamping counts as success, so only the position shows that the target was out
                // of range.
                EXPECT_EQ(result, 0);
                EXPECT_EQ(s.ops->tell(s.handle), c.memoryPosition) << c.offset << " from " << c.origin;
            } else {
                EXPECT_EQ(result, c.fileResult) << c.offset << " from " << c.origin;
                EXPECT_EQ(s.ops->tell(s.handle), c.filePosition) << c.offset << " from " << c.origin;
                // Holds for the targets 25 and 15. Seeking there succeeds, and only the read that
                // follows finds nothing and reports the end.
                if (c.filePosition > 10) {
                    char byte;
                    EXPECT_EQ(s.ops->read(&byte, 1, 1, s.handle), 0u);
                    EXPECT_EQ(s.ops->endOfFile(s.handle), -1);
                    // A seek clears the end again.
                    EXPECT_EQ(s.ops->seek(s.handle, 0, STREAM_SEEK_SET), 0);
                    EXPECT_EQ(s.ops->endOfFile(s.handle), 0);
                }
            }
            EXPECT_EQ(s.ops->close(s.handle), 0);
        }
    }
}

TEST_F(Stream, AnUnknownSeekOriginIsRefusedAndLeavesThePosition) {
    for (Source source : kAllSources) {
        SCOPED_TRACE(Name(source));
        OpenedStream s = Open(source, "abcdefghij");
        ASSERT_NE(s.handle, 0u);
        ASSERT_EQ(s.ops->seek(s.handle, 3, STREAM_SEEK_SET), 0);
        // Offset 2 would show up if one of these values were taken for a real origin: from the
        // start it gives 2, from the current position 5, and from the end 10 or 12, never 3.
        for (int origin : {-1, 3, 7}) {
            EXPECT_EQ(s.ops->seek(s.handle, 2, origin), -1) << origin;
            EXPECT_EQ(s.ops->tell(s.handle), 3) << origin;
        }
        EXPECT_EQ(s.ops->close(s.handle), 0);
    }
}

TEST_F(Stream, MemoryStreamBorrowsItsData) {
    std::string data = "borrowed";
    StreamHandle stream = OpenMemoryStream(data.data(), data.size());
    ASSERT_NE(stream, 0u);
    EXPECT_EQ(GetMemoryStreamOps()->idleCheck(stream), 1);
    EXPECT_EQ(GetMemoryStreamOps()->close(stream), 0);
    // Closing must leave the caller's buffer as it was.
    EXPECT_EQ(data, "borrowed");
    EXPECT_EQ(OpenMemoryStream(nullptr, 4), 0u);
    // 2147483648 is one more than a signed 32-bit integer can hold. The size has to be refused
    // before any data is touched, since the string has only 8 bytes.
    EXPECT_EQ(OpenMemoryStream(data.data(), size_t{1} << 31), 0u);
}

// Every way of reading a file gives the bytes a direct read gives, through a
// mix of seeks and reads of many sizes, with pauses long enough for the
// cache's read-ahead to run in between.
TEST_F(Stream, ThreadedModesReadTheSameBytesAsDirectReads) {
    // The extra 12345 bytes make the file longer than three caches, so no single cache fill can
    // cover it.
    const std::string bytes = GeneratedBytes(3 * PLAIN_FILE_CACHE_BYTES + 12345, 7);
    WriteBytes("modes.bin", bytes);
    struct Mode {
        const char* name;
        int useCache, asynchronous;
    };
    const Mode modes[] = {{"direct", 0, 0}, {"cache", 1, 0}, {"asynchronous", 0, 1}, {"cache and asynchronous", 1, 1}};
    struct Step {
        // The first steps run on without a seek: 1 and 4095 bytes lead to position 4096, and the
        // next 70000 to 74096.
        int64_t seekTo;  // -1: read on from where the last read ended
        size_t length;
        bool pause;  // give the file thread its idle 100 ms first
    };
    // The last two steps read exactly up to the end of the file, then go back to 0 and take the
    // whole file in one read that is larger than the cache.
    const Step steps[] = {
        {-1, 1, false},
        {-1, 4095, false},
        {-1, 70000, true},
        {-1, 200000, false},
        {10, 16, true},
        {-1, 131072, false},
        {-1, 5, true},
        {300000, 100, false},
        {-1, 100000, false},
        {static_cast<int64_t>(bytes.size()) - 3, 3, true},
        {0, bytes.size(), false},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        PlainFile* file = OpenPlainFile("modes.bin", mode.useCache, 1, mode.asynchronous);
        ASSERT_NE(file, nullptr);
        // Either flag alone is enough to make the file threaded; only the direct mode does
        // without.
        EXPECT_EQ(file->threaded, mode.useCache || mode.asynchronous);
        EXPECT_EQ(file->size, static_cast<int64_t>(bytes.size()));
        int64_t expectedPosition = 0;
        for (const Step& step : steps) {
            if (step.seekTo >= 0) {
                ASSERT_EQ(SeekPlainFile(file, step.seekTo, STREAM_SEEK_SET), 0);
                expectedPosition = step.seekTo;
            }
            // The extra 60 ms take the wait clearly past the idle limit. Modes without the cache
            // have no read-ahead to wait for, so they skip it.
            if (step.pause && mode.useCache) OsSleep(PLAIN_FILE_READ_AHEAD_IDLE_MS + 60);
            // A new, zeroed buffer for each step, so bytes left from an earlier read cannot pass
            // for this one's.
            std::vector<char> buffer(step.length);
            // The full count is expected even in the asynchronous modes, where the bytes may still
            // be on their way; the loop below waits for them before the buffer is compared.
            ASSERT_EQ(ReadPlainFile(buffer.data(), 1, step.length, file), step.length);
            while (!PlainFileIdleCheck(file)) OsSleep(1);
            ASSERT_EQ(std::string(buffer.data(), step.length),
                      bytes.substr(static_cast<size_t>(expectedPosition), step.length))
                << "at " << expectedPosition << ", " << step.length << " bytes";
            expectedPosition += static_cast<int64_t>(step.length);
            // The position has to advance by the whole length in each mode, because the next step
            // without a seek relies on it.
            EXPECT_EQ(TellPlainFile(file), expectedPosition);
        }
        EXPECT_EQ(ClosePlainFile(file), 0);
    }
}

// The cache fills in the background once the thread has been idle for 100 ms:
// bytes changed on disk afterwards are read as they were, up to the cache's size.
TEST_F(Stream, CacheFillsAheadAfterAnIdlePause) {
    // Same length but different seeds, so the contents of a read tell whether it came from the
    // cache or from the rewritten file.
    const std::string before = GeneratedBytes(2 * PLAIN_FILE_CACHE_BYTES, 1);
    const std::string after = GeneratedBytes(2 * PLAIN_FILE_CACHE_BYTES, 2);
    WriteBytes("cached.bin", before);
    PlainFile* file = OpenPlainFile("cached.bin", 1, 1, 0);
    ASSERT_NE(file, nullptr);
    std::string buffer(PLAIN_FILE_CACHE_BYTES, 0);
    // Leaves the position at 10, so what is read ahead during the pause is expected to start
    // there.
    ASSERT_EQ(ReadPlainFile(buffer.data(), 1, 10, file), 10u);
    // Four times the idle limit: one part for the read-ahead to begin, the rest for it to finish
    // before the file is overwritten.
    OsSleep(PLAIN_FILE_READ_AHEAD_IDLE_MS * 4);
    WriteBytes("cached.bin", after);
    ASSERT_EQ(ReadPlainFile(buffer.data(), 1, PLAIN_FILE_CACHE_BYTES, file), PLAIN_FILE_CACHE_BYTES);
    // Compared with == inside EXPECT_TRUE, so a failure does not print two cache-sized binary
    // strings.
    EXPECT_TRUE(buffer == before.substr(10, PLAIN_FILE_CACHE_BYTES));
    // Past what the cache held, the file is read again.
    ASSERT_EQ(ReadPlainFile(buffer.data(), 1, 100, file), 100u);
    // The two earlier reads took 10 bytes and one cache size, which is the offset used here. Only
    // the first 100 bytes of the buffer are new.
    EXPECT_EQ(buffer.substr(0, 100), after.substr(10 + PLAIN_FILE_CACHE_BYTES, 100));
    EXPECT_EQ(ClosePlainFile(file), 0);
}

TEST_F(Stream, MissingFilesDoNotOpenInAnyMode) {
    // Pairs of cache and asynchronous flags. The threaded modes must also fail in the open call
    // itself and not at a later read.
    const int flags[][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (const auto& f : flags) {
        EXPECT_EQ(OpenPlainFile("absent.bin", f[0], 1, f[1]), nullptr);
        EXPECT_EQ(OpenStreamFile("absent.bin", f[0], 1, f[1]), 0u);
    }
}

TEST_F(Stream, TheFiveHundredThirteenthOpenFileIsRefused) {
    // The log has to be running before the limit is reached, because the refusal is looked up in
    // it below.
    StartTestLog();
    WriteBytes("one.bin", "1");
    std::vector<StreamHandle> handles;
    // The same file is opened each time, so the limit counts open handles and not different files.
    for (int i = 0; i < 512; ++i) {
        StreamHandle handle = OpenStreamFile("one.bin", 0, 1, 0);
        ASSERT_NE(handle, 0u) << "file " << i;
        // The front marks its handles with all four of bits 28 to 31 set.
        EXPECT_EQ(handle & 0xF0000000u, 0xF0000000u);
        handles.push_back(handle);
    }
    EXPECT_EQ(OpenStreamFile("one.bin", 0, 1, 0), 0u);
    EXPECT_TRUE(LogHasLine("同時に開けるファイルの数が限界を超えました"));
    // Closing one frees its slot, which the next open takes again.
    StreamHandle freed = handles[100];
    EXPECT_EQ(GetFileStreamOps()->close(freed), 0);
    // The second close must come before the next open: that open gets the same handle value back,
    // and a late close would then hit the new file.
    EXPECT_EQ(GetFileStreamOps()->close(freed), -1);
    StreamHandle again = OpenStreamFile("one.bin", 0, 1, 0);
    EXPECT_EQ(again, freed);
    // Put back in its old place so that the loop below closes each open handle exactly once.
    handles[100] = again;
    for (StreamHandle handle : handles) EXPECT_EQ(GetFileStreamOps()->close(handle), 0);
}

TEST_F(Stream, FrontRefusesHandlesItDidNotMake) {
    const FileOps* ops = GetArchiveFrontFileOps();
    // In turn: zero, a number without the front's mark, a marked slot beyond the 512, a marked
    // slot within range that holds no open file, and a wrong mark. The fourth relies on this test
    // having no file open.
    const StreamHandle bad[] = {0, 5, 0xF0000000u | 600, 0xF0000000u | 3, 0x70000001u};
    for (StreamHandle handle : bad) {
        char byte;
        EXPECT_EQ(ops->close(handle), -1);
        EXPECT_EQ(ops->tell(handle), -1);
        EXPECT_EQ(ops->seek(handle, 0, 0), -1);
        // A read reports failure as 0 elements, since its result is a count; the other calls use
        // -1.
        EXPECT_EQ(ops->read(&byte, 1, 1, handle), 0u);
        EXPECT_EQ(ops->endOfFile(handle), -1);
        // -1 is not zero, so a loop that polls until the check is nonzero ends on a bad handle as
        // well.
        EXPECT_EQ(ops->idleCheck(handle), -1);
    }
}

TEST_F(Stream, BackendSelectionFollowsThePlainFilesSetting) {
    WriteBytes("plain.bin", "xyz");
    ASSERT_EQ(SetUsePlainFilesOnly(1), 0);
    // The setting alone is not enough here: the selection is made again after each change of it,
    // with null standing for the library's own choice.
    SelectFileBackend(nullptr);
    EXPECT_EQ(GetFileOps()->open, GetPlainFileOps()->open);
    StreamHandle plain = OpenStreamFile("plain.bin", 0, 1, 0);
    ASSERT_NE(plain, 0u);
    // The mask clears only the low 28 bits, so in a wider handle the upper half is compared too,
    // and an address whose lower half happens to begin with 0xF still counts as different.
    EXPECT_NE(plain & ~static_cast<StreamHandle>(0x0FFFFFFFu), 0xF0000000u);  // a PlainFile record, not a front slot
    char buffer[3];
    EXPECT_EQ(GetFileStreamOps()->read(buffer, 1, 3, plain), 3u);
    EXPECT_EQ(GetFileStreamOps()->close(plain), 0);

    ASSERT_EQ(SetUsePlainFilesOnly(0), 0);
    SelectFileBackend(nullptr);
    EXPECT_EQ(GetFileOps()->open, GetArchiveFrontFileOps()->open);
    // A table of the program's own is copied in.
    FileOps custom = *GetPlainFileOps();
    SelectFileBackend(&custom);
    // Cleared after the selection on purpose: if only the pointer to this local table had been
    // kept, the lookup below would now give null.
    custom.open = nullptr;
    EXPECT_EQ(GetFileOps()->open, GetPlainFileOps()->open);
}

}  // namespace zb
