/*
 * Serialises threads through one shared record in g_system, whose fields are changed under a
 * short-lived guard once it exists. Entering either takes the lock or queues the thread and sleeps
 * on its slot's event, then tries again from the top. Leaving only signals the head of the queue;
 * the woken thread removes itself when it takes the lock.
 */
#include "core/library_lock.h"

#include "core/system_state.h"
#include "platform/os/os.h"

namespace zb {
using namespace win32;

namespace {
constexpr uint32_t NO_OWNER = 0xFFFFFFFFu;

void CreateLibraryLock(LibraryLock& lock) {
    lock.created = 1;
    for (LibraryLockWaiter& waiter : lock.waiters) {
        waiter.threadId = 0;
        waiter.event = OsCreateEvent(false);
    }
    lock.guard = OsCreateCriticalSection();
    lock.recursion = 0;
    lock.held = 0;
    lock.owner = NO_OWNER;
    lock.waiterCount = 0;
}

// The head leaves; its event goes to the back so that every slot keeps one.
void LeaveQueue(LibraryLock& lock) {
    // A lone waiter needs no shift: slot 0 simply keeps its event for the next thread.
    if (lock.waiterCount == 1) {
        lock.waiterCount = 0;
        return;
    }
    OsEvent* headEvent = lock.waiters[0].event;
    for (int i = 1; i < lock.waiterCount; ++i) lock.waiters[i - 1] = lock.waiters[i];
    lock.waiters[lock.waiterCount - 1] = {0, headEvent};
    lock.waiterCount -= 1;
}
}  // namespace

void EnterLibraryLock() {
    LibraryLock& lock = g_system.lock;
    if (!lock.created) CreateLibraryLock(lock);
    uint32_t me = OsGetCurrentThreadId();
    for (;;) {
        OsEnterCriticalSection(lock.guard);
        bool take = false;
        if (lock.held) {
            take = lock.owner == me;
        } else if (lock.waiterCount == 0 || lock.owner == me) {
            take = true;
        } else if (lock.waiters[0].threadId == me) {
            LeaveQueue(lock);
            take = true;
        }
        if (take) {
            lock.recursion += 1;
            lock.held = 1;
            lock.owner = me;
            OsLeaveCriticalSection(lock.guard);
            return;
        }
        // Threads that find the queue full poll about every millisecond and have no place in the
        // order yet.
        if (lock.waiterCount == LIBRARY_LOCK_WAITERS) {
            OsLeaveCriticalSection(lock.guard);
            OsSleep(1);
            continue;
        }
        // A thread already queued (woken while another took the lock) keeps its place.
        OsEvent* event = nullptr;
        for (int i = 0; i < lock.waiterCount; ++i) {
            if (lock.waiters[i].threadId == me) event = lock.waiters[i].event;
        }
        if (!event) {
            lock.waiters[lock.waiterCount].threadId = me;
            event = lock.waiters[lock.waiterCount].event;
            lock.waiterCount += 1;
        }
        // The guard must go before the wait, or the owner could never leave. A signal sent in
        // between is kept, since the event stays set until reset.
        OsLeaveCriticalSection(lock.guard);
        OsWaitEvent(event, -1);
        OsResetEvent(event);
    }
}

void LeaveLibraryLock() {
    LibraryLock& lock = g_system.lock;
    OsEnterCriticalSection(lock.guard);
    OsEvent* wake = nullptr;
    // Only the outermost leave frees the lock: after two enters, the first leave just lowers the
    // count from 2 to 1.
    if (lock.recursion == 1) {
        lock.held = 0;
        lock.owner = NO_OWNER;
        if (lock.waiterCount > 0) wake = lock.waiters[0].event;
    }
    lock.recursion -= 1;
    OsLeaveCriticalSection(lock.guard);
    if (wake) {
        OsSetEvent(wake);
        OsSleep(0);
    }
}

void DestroyLibraryLock() {
    LibraryLock& lock = g_system.lock;
    if (!lock.created) return;
    lock.created = 0;
    // No thread may still be queued here, as the event it sleeps on is destroyed.
    for (LibraryLockWaiter& waiter : lock.waiters) {
        OsDestroyEvent(waiter.event);
        waiter.event = nullptr;
    }
    OsDestroyCriticalSection(lock.guard);
    lock.guard = nullptr;
}

}  // namespace zb
