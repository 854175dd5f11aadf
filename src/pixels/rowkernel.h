#pragma once
// How a row kernel is built, in any layer. Every translation unit of a
// kernel is compiled with -O3 (see the CMakeLists.txt of its library) so that
// its loop is vectorised; where the compiler and the C library can,
// LUMIVEX_KERNEL also builds the function twice, for any x86-64 and for
// processors with AVX2, and the loader picks one at start. Both do the same
// arithmetic in the same order, so they give the same bytes. Under a
// sanitizer it builds the one for any x86-64: the loader's pick runs before
// the sanitizer's runtime is ready, and under the thread sanitizer it
// crashes the program before main. LUMIVEX_WIDE_KERNEL builds a third, for
// processors with AVX-512 (x86-64-v4), for a file whose CMakeLists asks the
// compiler to prefer 512-bit vectors; the same holds of it.
//
// PrefetchAhead asks for the cache line `ahead` bytes past p, to be read
// soon. It is a hint: it never faults, whatever the address, and does nothing
// where the compiler has no way to say it.

#include <cstddef>
#include <cstdint>

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) \
    && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define LUMIVEX_KERNEL __attribute__((target_clones("avx2", "default")))
#define LUMIVEX_WIDE_KERNEL __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define LUMIVEX_KERNEL
#define LUMIVEX_WIDE_KERNEL
#endif

inline void PrefetchAhead(const void *p, std::size_t ahead)
{
#if defined(__GNUC__)
    __builtin_prefetch(reinterpret_cast<const void *>(reinterpret_cast<std::uintptr_t>(p) + ahead));
#else
    (void)p;
    (void)ahead;
#endif
}
