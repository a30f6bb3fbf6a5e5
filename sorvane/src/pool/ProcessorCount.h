#pragma once

namespace sorvane {

/// The number of processors this process may run on (its CPU affinity mask), at least 1.
/// The system is asked once per process, so pools started later in the run agree on the
/// count even if the affinity changes meanwhile. Any thread.
int processorCount();

/// Test only: processorCount() answers n from now on; n <= 0 restores the system's answer.
void setProcessorCountForTesting(int n);

} // namespace sorvane
