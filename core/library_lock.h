// LibraryLock: the recursive, strictly first-come-first-served lock that the
// three locked public functions take. Waiters queue in 4,096 slots, each with
// its own manual-reset event that moves with the slot when the queue shifts.
#pragma once

namespace zb {

void EnterLibraryLock();
void LeaveLibraryLock();
// Closes the events and the guard; the next enter creates them again.
void DestroyLibraryLock();

}  // namespace zb
