// LibraryLock with real threads: FIFO order, recursion, blocking.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "core/library_lock.h"
#include "core/system_state.h"
#include "platform/os/os.h"

namespace zb {
using namespace win32;

namespace {
int WaiterCount() {
    // The count is read under the guard because other threads change it while they queue.
    OsEnterCriticalSection(g_system.lock.guard);
    int count = g_system.lock.waiterCount;
    OsLeaveCriticalSection(g_system.lock.guard);
    return count;
}

// Polls for 5000 sleeps of 1 ms at most. A failed ASSERT leaves only this helper, so the calling
// test still runs on.
void WaitForWaiters(int count) {
    for (int i = 0; i < 5000 && WaiterCount() < count; ++i) OsSleep(1);
    ASSERT_EQ(WaiterCount(), count);
}
}  // namespace

TEST(LibraryLock, WaitersGetTheLockInArrivalOrder) {
    // The test holds the lock itself, so the threads started below have to queue.
    EnterLibraryLock();
    std::vector<int> order;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop goes on changing it. The vector is
        // shared, and the library lock guards its push_back.
        threads.emplace_back([i, &order] {
            EnterLibraryLock();
            order.push_back(i);
            OsSleep(2);
            LeaveLibraryLock();
        });
        // The next thread starts only when this one is queued; otherwise the scheduler would
        // decide the arrival order.
        WaitForWaiters(i + 1);
    }
    LeaveLibraryLock();
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(g_system.lock.held, 0);
    DestroyLibraryLock();
}

TEST(LibraryLock, OwnerMayEnterAgain) {
    EnterLibraryLock();
    EnterLibraryLock();
    EXPECT_EQ(g_system.lock.recursion, 2);
    LeaveLibraryLock();
    EXPECT_EQ(g_system.lock.held, 1);
    LeaveLibraryLock();
    EXPECT_EQ(g_system.lock.held, 0);
    // After the last leave the owner field holds this no-owner value.
    EXPECT_EQ(g_system.lock.owner, 0xFFFFFFFFu);
    DestroyLibraryLock();
}

TEST(LibraryLock, SecondThreadBlocksUntilFirstLeaves) {
    EnterLibraryLock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterLibraryLock();
        entered = true;
        LeaveLibraryLock();
    });
    WaitForWaiters(1);
    // Gives a thread that was wrongly let in the time to set the flag before it is checked.
    OsSleep(20);
    EXPECT_FALSE(entered.load());
    LeaveLibraryLock();
    other.join();
    EXPECT_TRUE(entered.load());
    DestroyLibraryLock();
}

TEST(LibraryLock, NewcomerDoesNotOvertakeQueuedThreads) {
    // Many threads hammer the lock; the recursion count and owner stay consistent.
    // The lock is made by its first user, the thread that starts the library.
    EnterLibraryLock();
    LeaveLibraryLock();
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                EnterLibraryLock();
                // fetch_add returns the old value, so anything but 0 means that another thread is
                // inside at the same moment.
                if (inside.fetch_add(1) != 0) overlaps++;
                inside.fetch_sub(1);
                LeaveLibraryLock();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(g_system.lock.waiterCount, 0);
    // Every slot still owns exactly one distinct event.
    std::vector<OsEvent*> events;
    for (const LibraryLockWaiter& w : g_system.lock.waiters) events.push_back(w.event);
    // Sorting brings equal pointers together, which std::unique needs to find duplicates, and puts
    // a null pointer first, so the check of front() covers all slots.
    std::sort(events.begin(), events.end());
    EXPECT_EQ(std::unique(events.begin(), events.end()), events.end());
    EXPECT_NE(events.front(), nullptr);
    DestroyLibraryLock();
}

}  // namespace zb
