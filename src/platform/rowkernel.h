#pragma once
// How a row kernel is built, in any layer. Every translation unit of a
// kernel is compiled with -O3 (see the CMakeLists.txt of its library) so that
// its loop is vectorised; where the compiler and the C library can,
// LUMIVEX_KERNEL also builds the function twice, for any x86-64 and for
// processors with AVX2, and the loader picks one at start. Both do the same
// integer and double operations in the same order, so they give the same
// bytes.

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__ELF__) \
    && defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define LUMIVEX_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define LUMIVEX_KERNEL
#endif
