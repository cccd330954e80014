// A replacement of the global operator new for this test program only: while armed it grants a
// given number of allocations and refuses every later one (the throwing form throws
// std::bad_alloc, the non-throwing forms return null).
#pragma once

namespace zb {

// From now on the first `granted` allocations succeed and every later one is refused.
void RefuseAllocationsAfter(int granted);
// Every allocation succeeds again; returns how many were refused while armed.
int StopRefusingAllocations();

}  // namespace zb
