#pragma once
// Engine tests and benchmarks: the processor count forced for one scope (worker pools size
// themselves by it), the system's answer restored afterwards.

#include "pool/ProcessorCount.h"

namespace tessaro::testsupport {

class ForcedProcessors {
public:
    explicit ForcedProcessors(int n) { sorvane::setProcessorCountForTesting(n); }
    ~ForcedProcessors() { sorvane::setProcessorCountForTesting(0); }
    ForcedProcessors(const ForcedProcessors&) = delete;
    ForcedProcessors& operator=(const ForcedProcessors&) = delete;
};

} // namespace tessaro::testsupport
