// Threads, manual-reset events, recursive critical sections, sleeping and
// clocks on POSIX threads and clock_gettime.
#include "platform/os/os.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>

namespace zb {

// Shared by the creator and the running thread. exitCode doubles as the running flag: it holds
// OS_STILL_ACTIVE until the thread's function has returned.
struct OsThread {
    pthread_t thread;
    OsThreadFunction function;
    void* argument;
    std::atomic<uint32_t> exitCode{OS_STILL_ACTIVE};
    // Stays 0 until the new thread stores its kernel id; setpriority needs that id and cannot take
    // a pthread_t.
    std::atomic<int> tid{0};
    // The creator and the thread each hold one reference; the last one frees the record.
    std::atomic<int> references{2};
    // Set once pthread_join has run, so that a second wait does not join again and OsCloseThread
    // does not detach a thread that is already gone.
    bool joined = false;
};

static void ReleaseThreadRecord(OsThread* thread) {
    // fetch_sub returns the count before the subtraction, so 1 means this caller held the last
    // reference.
    if (thread->references.fetch_sub(1) == 1) delete thread;
}

static void* ThreadTrampoline(void* raw) {
    auto* thread = static_cast<OsThread*>(raw);
    thread->tid = static_cast<int>(syscall(SYS_gettid));
    uint32_t code = thread->function(thread->argument);
    // The code must be stored before the reference is dropped: waiters poll it, and after the
    // release the record may already be freed.
    thread->exitCode = code;
    ReleaseThreadRecord(thread);
    return nullptr;
}

OsThread* OsCreateThread(OsThreadFunction function, void* argument) {
    auto* thread = new (std::nothrow) OsThread;
    if (!thread) return nullptr;
    thread->function = function;
    thread->argument = argument;
    if (pthread_create(&thread->thread, nullptr, ThreadTrampoline, thread) != 0) {
        // The trampoline never ran, so nobody else holds the second reference and the record is
        // deleted directly.
        delete thread;
        return nullptr;
    }
    return thread;
}

uint32_t OsGetThreadExitCode(OsThread* thread) { return thread ? thread->exitCode.load() : 0; }

// Waits by polling the exit code about once a millisecond. A negative timeout waits without limit
// and 0 checks just once; the result is 0 when the thread has ended and -1 on timeout or a null
// thread.
int OsWaitThread(OsThread* thread, int timeoutMs) {
    if (!thread) return -1;
    uint32_t start = OsGetSystemMilliseconds();
    while (thread->exitCode.load() == OS_STILL_ACTIVE) {
        // The unsigned subtraction stays right when the millisecond counter wraps: a start of
        // 4294967290 and a reading of 4 give 10 elapsed.
        if (timeoutMs >= 0 && OsGetSystemMilliseconds() - start >= static_cast<uint32_t>(timeoutMs)) return -1;
        OsSleep(1);
    }
    // The function has already returned by now, so the join only waits for the end of the
    // trampoline.
    if (!thread->joined) {
        pthread_join(thread->thread, nullptr);
        thread->joined = true;
    }
    return 0;
}

// A thread just created may not have stored its tid yet, so the loop yields up to 100 times for
// it. If the tid is still 0 afterwards, the priority is left as it was.
void OsSetThreadPriority(OsThread* thread, OsThreadPriority priority) {
    if (!thread) return;
    // Linux threads take their priority as a per-thread nice value.
    for (int i = 0; i < 100 && thread->tid.load() == 0 && thread->exitCode.load() == OS_STILL_ACTIVE; ++i) OsSleep(0);
    int tid = thread->tid.load();
    if (tid == 0) return;
    // A lower nice value means more processor time, hence the minus sign: a priority value of 1
    // gives -2 and -1 gives 2, while time critical and above is fixed at -10.
    int nice = priority >= OS_PRIORITY_TIME_CRITICAL ? -10 : -2 * static_cast<int>(priority);
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

void OsCloseThread(OsThread* thread) {
    if (!thread) return;
    // An unjoined thread is detached so that the system reclaims it when it ends. This comes
    // before the release, which may free the record holding the pthread_t.
    if (!thread->joined) pthread_detach(thread->thread);
    ReleaseThreadRecord(thread);
}

uint32_t OsGetCurrentThreadId() {
    // The kernel's thread id, asked for once per thread: the system call is slow on some machines.
    thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

// ---------------------------------------------------------------- events
struct OsEvent {
    pthread_mutex_t mutex;
    pthread_cond_t condition;
    // Guarded by the mutex. Waiting does not clear it, so it stays true for later waiters until
    // OsResetEvent.
    bool signalled;
};

OsEvent* OsCreateEvent(bool initiallySignalled) {
    auto* event = new (std::nothrow) OsEvent;
    if (!event) return nullptr;
    pthread_mutex_init(&event->mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // The condition must use the same clock as the deadline in OsWaitEvent. The default is the
    // real-time clock, whose readings are not comparable with monotonic ones.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&event->condition, &attributes);
    pthread_condattr_destroy(&attributes);
    event->signalled = initiallySignalled;
    return event;
}

void OsDestroyEvent(OsEvent* event) {
    if (!event) return;
    pthread_cond_destroy(&event->condition);
    pthread_mutex_destroy(&event->mutex);
    delete event;
}

void OsSetEvent(OsEvent* event) {
    pthread_mutex_lock(&event->mutex);
    event->signalled = true;
    // One set releases all the threads waiting at that moment, so a single signal would not be
    // enough.
    pthread_cond_broadcast(&event->condition);
    pthread_mutex_unlock(&event->mutex);
}

void OsResetEvent(OsEvent* event) {
    pthread_mutex_lock(&event->mutex);
    event->signalled = false;
    pthread_mutex_unlock(&event->mutex);
}

// Returns 0 when the event is signalled and 1 on timeout. A negative timeout waits without limit,
// and 0 amounts to a test of the current state.
int OsWaitEvent(OsEvent* event, int timeoutMs) {
    pthread_mutex_lock(&event->mutex);
    if (timeoutMs < 0) {
        while (!event->signalled) pthread_cond_wait(&event->condition, &event->mutex);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += timeoutMs / 1000;
        deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        // tv_nsec must stay below one second. At 5.8 s with a timeout of 1300 ms the sums are 6 s
        // and 1100000000 ns, which carry to 7 s and 100000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        // A wait can wake without a signal, so the flag is tested again each time. The deadline is
        // absolute, so repeated waits do not lengthen the timeout.
        while (!event->signalled) {
            if (pthread_cond_timedwait(&event->condition, &event->mutex, &deadline) == ETIMEDOUT) break;
        }
    }
    // The flag decides, not the timeout: an event set just as the time ran out still counts as
    // signalled.
    int result = event->signalled ? 0 : 1;
    pthread_mutex_unlock(&event->mutex);
    return result;
}

// ---------------------------------------------------------------- critical sections
struct OsCriticalSection {
    pthread_mutex_t mutex;
};

OsCriticalSection* OsCreateCriticalSection() {
    auto* section = new (std::nothrow) OsCriticalSection;
    if (!section) return nullptr;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // The owning thread may enter again without deadlock, and must leave as many times as it
    // entered.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    return section;
}

void OsDestroyCriticalSection(OsCriticalSection* section) {
    if (!section) return;
    pthread_mutex_destroy(&section->mutex);
    delete section;
}

void OsEnterCriticalSection(OsCriticalSection* section) { pthread_mutex_lock(&section->mutex); }
void OsLeaveCriticalSection(OsCriticalSection* section) { pthread_mutex_unlock(&section->mutex); }

// ---------------------------------------------------------------- time
void OsSleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep writes the remaining time back into wait, so
    // the loop sleeps only for the rest.
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// The argument is on the scale of OsQueryPerformanceCounter, as both use the monotonic clock in
// nanoseconds: 2500000000 becomes 2 s and 500000000 ns. A time already past returns at once.
void OsSleepUntil(int64_t counterNanoseconds) {
    if (counterNanoseconds < 0) return;
    timespec due{static_cast<time_t>(counterNanoseconds / 1000000000),
                 static_cast<long>(counterNanoseconds % 1000000000)};
    // clock_nanosleep returns its error instead of setting errno. The due time is absolute, so it
    // is reused unchanged after an interruption.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

namespace {
std::atomic<uint32_t> g_millisecondsOffset{0};
}  // namespace

uint32_t OsGetSystemMilliseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    // The result wraps after 2^32 ms, about 49.7 days, so readings should be compared by unsigned
    // subtraction. The offset is added with the same wraparound.
    return static_cast<uint32_t>(ms) + g_millisecondsOffset.load(std::memory_order_relaxed);
}

void OsSetSystemMillisecondsOffset(uint32_t offset) { g_millisecondsOffset.store(offset, std::memory_order_relaxed); }

uint32_t OsGetTimerPeriodMs() { return 1; }

int64_t OsQueryPerformanceCounter() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

int64_t OsQueryPerformanceFrequency() { return 1000000000LL; }

void OsGetLocalTime(OsLocalTime* out) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    OsUnixTimeToLocalTime(static_cast<int64_t>(now.tv_sec), out);
    // The conversion above receives whole seconds only, so the fraction is filled in after it.
    out->milliseconds = static_cast<int>(now.tv_nsec / 1000000L);
}

}  // namespace zb
