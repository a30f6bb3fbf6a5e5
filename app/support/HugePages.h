#pragma once
// Large fresh buffers faulted in 2 MiB pages: a camera photo's 192 MB copy took about 47,000
// page faults in 4 KiB pages, which cost as much as the copy itself on a virtual machine.

#include <cstddef>

/// Asks the kernel to back the 2 MiB-aligned part of [data, data + bytes) with huge pages
/// when it is first touched (transparent huge pages in "madvise" or "always" mode; nothing
/// otherwise). For buffers not touched yet; the contents are unchanged either way.
void preferHugePages(void* data, std::size_t bytes);
