#pragma once
// Replaces the global allocation functions of the programs that link it, so that a chosen
// allocation fails: armed with n, the n-th allocation from then on (0-based) fails once, as a
// real failure would (the new-handler is asked, then std::bad_alloc; the nothrow forms return
// null). Counting takes every thread, or only the arming thread. Unarmed, allocation is plain
// malloc. Armed only around the calls under test, so the test framework's own allocations
// are never hit.

namespace sorvane::testing {

enum class AllocationThreads { ArmingThread, Every };

void armAllocationFailure(long n, AllocationThreads threads);
/// Disarms; answers how many allocations were counted since arming.
long disarmAllocationFailure();
/// True when the armed failure has happened since the last arming.
bool allocationFailed();
/// Allocations counted since arming.
long allocationsSoFar();

/// Counts the allocations of f() (on the given threads), failing none.
template <class F> long countAllocations(AllocationThreads threads, F&& f)
{
    armAllocationFailure(-1, threads);
    f();
    return disarmAllocationFailure();
}

} // namespace sorvane::testing
