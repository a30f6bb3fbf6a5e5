#pragma once
// Whether this build runs under AddressSanitizer: gcc says so with __SANITIZE_ADDRESS__, clang
// only through __has_feature.

#if defined(__SANITIZE_ADDRESS__)
#define TESSARO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TESSARO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TESSARO_ADDRESS_SANITIZER
#define TESSARO_ADDRESS_SANITIZER 0
#endif
