#pragma once
// The global operator new of the facade sequence programs, replaced so that one step can
// make a chosen allocation fail on any thread. Failing is opt-in per step: armed only around
// one facade call, so the test framework's own allocations are never hit.

namespace facadeseq {

/// From now on the nth allocation (1 = the next one) on any thread fails once.
void armAllocationFailure(long nth);
/// Ends the arming; true when the armed allocation failed.
bool disarmAllocationFailure();
/// Allocations made since the last arming (counted while armed).
long allocationsSinceArming();
/// True once the armed allocation has failed (while armed).
bool allocationFailedYet();

} // namespace facadeseq
