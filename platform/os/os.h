// Operating-system services the library relies on: threads, events,
// critical sections, sleeping, clocks, local time, files, the current
// directory and the process's exit.
//
// The vocabulary follows what the library's code expects of the system it
// runs on (manual-reset events, recursive critical sections, a millisecond
// system time and a high-resolution counter). One implementation per
// operating system lives in a subfolder (posix/ here); the rest of the
// library sees only this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zb {

// Longest path, terminating zero included, that the library's path buffers hold.
constexpr int OS_MAX_PATH = 1024;

// ---------------------------------------------------------------- threads
struct OsThread;
using OsThreadFunction = uint32_t (*)(void* argument);
constexpr uint32_t OS_STILL_ACTIVE = 259;  // exit code of a thread still running

enum OsThreadPriority {
    OS_PRIORITY_LOWEST = -2,
    OS_PRIORITY_BELOW_NORMAL = -1,
    OS_PRIORITY_NORMAL = 0,
    OS_PRIORITY_ABOVE_NORMAL = 1,
    OS_PRIORITY_HIGHEST = 2,
    OS_PRIORITY_TIME_CRITICAL = 15
};

// Starts function(argument) on a new thread; null on failure. Undone by OsCloseThread.
OsThread* OsCreateThread(OsThreadFunction function, void* argument);
// The thread's exit code, or OS_STILL_ACTIVE while it runs.
uint32_t OsGetThreadExitCode(OsThread* thread);
// Waits for the thread to end; time-out in ms, -1 for none. 0 when it ended, -1 on time-out.
int OsWaitThread(OsThread* thread, int timeoutMs);
// Best effort: the scheduler may refuse a raise without privileges.
void OsSetThreadPriority(OsThread* thread, OsThreadPriority priority);
// Releases the handle; the thread itself is not stopped (it is detached if still running).
void OsCloseThread(OsThread* thread);
uint32_t OsGetCurrentThreadId();

// ---------------------------------------------------------------- events
// Manual-reset events: a signal stays until reset, so a waiter that arrives
// late still sees it.
struct OsEvent;
OsEvent* OsCreateEvent(bool initiallySignalled);
void OsDestroyEvent(OsEvent* event);
void OsSetEvent(OsEvent* event);
void OsResetEvent(OsEvent* event);
// 0 when signalled, 1 on time-out. timeoutMs -1 waits without limit.
int OsWaitEvent(OsEvent* event, int timeoutMs);

// ---------------------------------------------------------------- critical sections
// Recursive mutual exclusion between the threads of the process.
struct OsCriticalSection;
OsCriticalSection* OsCreateCriticalSection();
void OsDestroyCriticalSection(OsCriticalSection* section);
void OsEnterCriticalSection(OsCriticalSection* section);
void OsLeaveCriticalSection(OsCriticalSection* section);

// ---------------------------------------------------------------- time
// 0 gives up the rest of the time slice.
void OsSleep(uint32_t milliseconds);
// Sleeps until the high-resolution counter (nanoseconds) reaches `counterNanoseconds`; at once when it has.
void OsSleepUntil(int64_t counterNanoseconds);
// Milliseconds since an arbitrary start, wrapping at 2^32 (the multimedia timer's role).
uint32_t OsGetSystemMilliseconds();
// Moves the millisecond time by a fixed amount from now on (0 by default), so that
// tests can start it just before its wrap.
void OsSetSystemMillisecondsOffset(uint32_t offset);
// Smallest period the millisecond time can resolve, in ms.
uint32_t OsGetTimerPeriodMs();
// The high-resolution counter and its frequency in counts per second (0: none). It counts nanoseconds on every
// system the library runs on (frequency 1e9), from an arbitrary start.
int64_t OsQueryPerformanceCounter();
int64_t OsQueryPerformanceFrequency();

struct OsLocalTime {
    int year, month, day, hour, minute, second, milliseconds;
};
void OsGetLocalTime(OsLocalTime* out);

// ---------------------------------------------------------------- processor and system
// cpuid(leaf) into words a, b, c, d; false when the processor has no such instruction.
bool OsCpuId(uint32_t leaf, uint32_t words[4]);
// The time-stamp counter; 0 where there is none.
uint64_t OsReadTimeStampCounter();
// Operating-system name and release ("Linux", "6.1.0-18-amd64") and a build number.
void OsGetSystemVersion(char* name, size_t nameSize, char* release, size_t releaseSize, int* build);
// Physical memory in bytes.
void OsGetMemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes);

// ---------------------------------------------------------------- files
// Names may use "\" or "/" as separators; a "\" that is the second byte of a
// Shift-JIS pair is part of the character, not a separator.
struct OsFile;
enum OsOpenMode {
    OS_OPEN_READ,           // existing file, read only
    OS_OPEN_WRITE_ALWAYS,   // write, created when absent, not truncated
    OS_OPEN_CREATE_NEW,     // write, fails when the file exists
    OS_OPEN_CREATE_ALWAYS,  // write, truncated or created
};
// exclusive: no other OsOpenFile of the same name succeeds while this one is open.
OsFile* OsOpenFile(const char* name, OsOpenMode mode, bool exclusive);
void OsCloseFile(OsFile* file);
// Bytes read or written, -1 on failure.
int64_t OsReadFile(OsFile* file, void* buffer, size_t size);
int64_t OsWriteFile(OsFile* file, const void* buffer, size_t size);
enum OsSeekOrigin { OS_SEEK_SET, OS_SEEK_CURRENT, OS_SEEK_END };
// New position, -1 on failure.
int64_t OsSeekFile(OsFile* file, int64_t offset, OsSeekOrigin origin);
int64_t OsGetFileSize(OsFile* file);
bool OsFileExists(const char* name);
bool OsDeleteFile(const char* name);
// The length of the drive that starts a path on this system ("C:" on Windows), 0 when it has none: the
// root of a full path is the drive with the separator after it.
size_t OsDrivePrefixLength(const char* path);
// Translates a library path ("\" or "/" separated) into this system's form.
// Returns false when it does not fit.
bool OsNativePath(const char* name, char* out, size_t outSize);

// Native names are UTF-8: OsNativePath converts the library's Shift-JIS names into them, and the current
// directory, folder listings and the temporary folder come back converted (a name Shift-JIS cannot spell
// fails, or is left out of a listing). Off by default: the bytes are the same on both sides.
void SetNativeNamesUtf8(bool utf8);
bool NativeNamesAreUtf8();
// Text between Shift-JIS (code page 932) and UTF-8, `inLength` bytes, not zero-terminated: the bytes written,
// or -1 when a byte does not convert or the result does not fit `outSize`. Any thread.
enum OsShiftJisDirection { OS_UTF8_TO_SHIFT_JIS, OS_SHIFT_JIS_TO_UTF8 };
long OsConvertShiftJis(OsShiftJisDirection direction, const char* in, size_t inLength, char* out, size_t outSize);
// The conversions themselves; false when a name does not convert or fit.
bool LibraryNameToNative(const char* name, char* out, size_t outSize);
bool NativeNameToLibrary(const char* name, char* out, size_t outSize);

// The current directory, without a trailing separator except for the root.
bool OsGetCurrentDirectory(char* out, size_t outSize);
bool OsSetCurrentDirectory(const char* path);

// ---------------------------------------------------------------- directories, file status, temporary files
// What the stream-file layer needs beyond opening files: listing a folder,
// the status of one entry, local time of a file time, and a temporary file
// made without a race.
struct OsDirectory;
constexpr int OS_MAX_NAME = 256;  // one component, terminating zero included
struct OsDirectoryEntry {
    char name[OS_MAX_NAME];
    bool isDirectory;
    int64_t size;
    // Seconds since 1970-01-01 UTC. The creation time is the birth time where
    // the file system records one, else the last write time.
    int64_t creationTime;
    int64_t lastWriteTime;
};
// Null when the folder cannot be listed.
OsDirectory* OsOpenDirectory(const char* path);
// The next entry, "." and ".." included, in the system's order; false at the end.
// An entry whose status cannot be read is reported with size 0 and times 0.
bool OsReadDirectory(OsDirectory* directory, OsDirectoryEntry* out);
void OsCloseDirectory(OsDirectory* directory);
// The status of one file or folder; out->name gets its last component. False when absent.
bool OsGetFileStatus(const char* name, OsDirectoryEntry* out);
// The path as the file system spells it, for names that programs written for a
// file system without case wrote: each component that does not exist as given is
// replaced by the entry of its folder whose name differs from it only in the
// case of ASCII letters (the first in byte order when several do). From the
// first component that matches nothing on, the rest stays as given. The result
// has "/" separators; false when it does not fit. *exists (when given)
// tells whether the result names something that exists.
bool OsResolveNameCase(const char* path, char* out, size_t outSize, bool* exists = nullptr);
// Local time of a time in seconds since 1970 (milliseconds 0).
void OsUnixTimeToLocalTime(int64_t seconds, OsLocalTime* out);
// The folder for temporary files (TMPDIR, else /tmp), without a trailing separator.
bool OsGetTempFolder(char* out, size_t outSize);
// Creates a new file with a unique name "<folder>/<prefix>XXXXXX" exclusively
// (no other process can have made or opened it) and opens it for writing;
// its full name goes to outName. Null on failure.
OsFile* OsCreateUniqueFile(const char* folder, const char* prefix, char* outName, size_t outSize);
// Random bytes for names, from the system's generator (a mix of the clock and the process where it fails).
void OsRandomBytes(unsigned char* out, size_t size, int attempt);

// ---------------------------------------------------------------- process
[[noreturn]] void OsExitProcess(int code);
// The debugger-output role: shown on standard error when ZBLIB_DEBUG_OUTPUT=1.
void OsDebugOutput(const char* text);
// Standard error is a terminal.
bool OsStandardErrorIsTerminal();
// Reads an environment setting; null when unset.
const char* OsGetEnvironment(const char* name);

// COM does not exist on every system: where it does not, starting it succeeds and does nothing.
// 0 on success, -1 on failure.
int OsInitializeCom();
void OsUninitializeCom();

}  // namespace zb
