#pragma once
// QIX_SANITIZED is 1 in builds under AddressSanitizer or ThreadSanitizer,
// whichever compiler made them: g++ says so with macros, clang through
// __has_feature. Programs that bound their own address space check it,
// since the sanitizers reserve large address ranges of their own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIX_SANITIZED 1
#endif
#endif
#ifndef QIX_SANITIZED
#define QIX_SANITIZED 0
#endif
