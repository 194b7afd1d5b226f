#pragma once

namespace TestSupport {

// Whether blocks come from glibc's heap: the sanitizers bring allocators of their own, whose
// memory is returned on other terms, so tests of what the heap gives back skip under them.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool glibcAllocator = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool glibcAllocator = false;
#else
inline constexpr bool glibcAllocator = true;
#endif
#else
inline constexpr bool glibcAllocator = true;
#endif

} // namespace TestSupport
