// Threads, manual-reset events, recursive critical sections, sleeping and
// clocks on the Win32 kernel objects they were modelled on.
#include <windows.h>

#include <atomic>
#include <new>

#include "platform/os/os.h"

namespace zb {

struct OsThread {
    HANDLE handle;
    OsThreadFunction function;
    void* argument;
    // The creator and the thread each hold one reference; the last one frees the record.
    std::atomic<int> references{2};
};

namespace {
void ReleaseThreadRecord(OsThread* thread) {
    if (thread->references.fetch_sub(1) == 1) delete thread;
}

DWORD WINAPI ThreadTrampoline(void* raw) {
    auto* thread = static_cast<OsThread*>(raw);
    DWORD code = thread->function(thread->argument);
    ReleaseThreadRecord(thread);
    return code;
}

std::atomic<uint32_t> g_millisecondsOffset{0};

// The high-resolution counter's frequency never changes while the system runs: asked once.
int64_t CounterFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        return QueryPerformanceFrequency(&value) ? static_cast<int64_t>(value.QuadPart) : 0;
    }();
    return frequency;
}
}  // namespace

OsThread* OsCreateThread(OsThreadFunction function, void* argument) {
    auto* thread = new (std::nothrow) OsThread{nullptr, function, argument};
    if (!thread) return nullptr;
    thread->handle = CreateThread(nullptr, 0, ThreadTrampoline, thread, 0, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    return thread;
}

uint32_t OsGetThreadExitCode(OsThread* thread) {
    DWORD code = 0;
    if (!thread || !GetExitCodeThread(thread->handle, &code)) return 0;
    return code;
}

int OsWaitThread(OsThread* thread, int timeoutMs) {
    if (!thread) return -1;
    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(thread->handle, wait) == WAIT_OBJECT_0 ? 0 : -1;
}

void OsSetThreadPriority(OsThread* thread, OsThreadPriority priority) {
    if (thread) SetThreadPriority(thread->handle, static_cast<int>(priority));
}

void OsCloseThread(OsThread* thread) {
    if (!thread) return;
    // Closing the handle does not stop the thread; it frees the record itself if it outlives us.
    CloseHandle(thread->handle);
    ReleaseThreadRecord(thread);
}

uint32_t OsGetCurrentThreadId() { return GetCurrentThreadId(); }

// ---------------------------------------------------------------- events
struct OsEvent {
    HANDLE handle;
};

OsEvent* OsCreateEvent(bool initiallySignalled) {
    HANDLE handle = CreateEventW(nullptr, TRUE, initiallySignalled ? TRUE : FALSE, nullptr);
    if (!handle) return nullptr;
    auto* event = new (std::nothrow) OsEvent{handle};
    if (!event) CloseHandle(handle);
    return event;
}

void OsDestroyEvent(OsEvent* event) {
    if (!event) return;
    CloseHandle(event->handle);
    delete event;
}

void OsSetEvent(OsEvent* event) { SetEvent(event->handle); }
void OsResetEvent(OsEvent* event) { ResetEvent(event->handle); }

int OsWaitEvent(OsEvent* event, int timeoutMs) {
    DWORD wait = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(event->handle, wait) == WAIT_OBJECT_0 ? 0 : 1;
}

// ---------------------------------------------------------------- critical sections
struct OsCriticalSection {
    CRITICAL_SECTION section;
};

OsCriticalSection* OsCreateCriticalSection() {
    auto* section = new (std::nothrow) OsCriticalSection;
    if (!section) return nullptr;
    InitializeCriticalSection(&section->section);
    return section;
}

void OsDestroyCriticalSection(OsCriticalSection* section) {
    if (!section) return;
    DeleteCriticalSection(&section->section);
    delete section;
}

void OsEnterCriticalSection(OsCriticalSection* section) { EnterCriticalSection(&section->section); }
void OsLeaveCriticalSection(OsCriticalSection* section) { LeaveCriticalSection(&section->section); }

// ---------------------------------------------------------------- time
void OsSleep(uint32_t milliseconds) { Sleep(milliseconds); }

void OsSleepUntil(int64_t counterNanoseconds) {
    // Whole milliseconds asleep, the last one given up in time slices so that the wake-up is not late by the
    // scheduler's tick.
    for (;;) {
        int64_t left = counterNanoseconds - OsQueryPerformanceCounter();
        if (left <= 0) return;
        Sleep(left > 2000000 ? static_cast<DWORD>(left / 1000000 - 1) : 0);
    }
}

uint32_t OsGetSystemMilliseconds() {
    // The counter rather than timeGetTime: the same millisecond time without winmm's 1 ms period request.
    int64_t ms = OsQueryPerformanceCounter() / 1000000;
    return static_cast<uint32_t>(ms) + g_millisecondsOffset.load(std::memory_order_relaxed);
}

void OsSetSystemMillisecondsOffset(uint32_t offset) { g_millisecondsOffset.store(offset, std::memory_order_relaxed); }

uint32_t OsGetTimerPeriodMs() { return 1; }

// In nanoseconds, as on the other systems: the null audio output and the display clock sleep until counter
// values with the C library's monotonic clock, which counts the same nanoseconds of the same counter.
int64_t OsQueryPerformanceCounter() {
    LARGE_INTEGER value;
    int64_t frequency = CounterFrequency();
    if (!frequency || !QueryPerformanceCounter(&value)) return static_cast<int64_t>(GetTickCount64()) * 1000000;
    int64_t ticks = value.QuadPart;
    return ticks / frequency * 1000000000LL + ticks % frequency * 1000000000LL / frequency;
}

int64_t OsQueryPerformanceFrequency() { return 1000000000LL; }

void OsGetLocalTime(OsLocalTime* out) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    *out = OsLocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace zb
