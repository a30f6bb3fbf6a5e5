#pragma once
// Replaces the global allocation functions of this test program so that a chosen
// allocation fails: armed with n, the n-th allocation from then on (0-based) throws
// std::bad_alloc (the nothrow forms return null), once. Counting takes every thread, or
// only the arming thread. Unarmed, allocation is plain malloc.

namespace sorvane::testing {

enum class AllocationThreads { ArmingThread, Every };

void armAllocationFailure(long n, AllocationThreads threads);
/// Disarms; answers how many allocations were counted since arming.
long disarmAllocationFailure();
/// True when the armed failure has happened.
bool allocationFailed();
/// Allocations counted since arming, while armed.
long allocationsSoFar();

/// Counts the allocations of f() (on the given threads), failing none.
template <class F> long countAllocations(AllocationThreads threads, F&& f)
{
    armAllocationFailure(-1, threads);
    f();
    return disarmAllocationFailure();
}

} // namespace sorvane::testing
