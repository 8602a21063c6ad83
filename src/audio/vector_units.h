#pragma once
// The processor's vector instructions as the renderer's loops use them: SSE2 where the build
// targets it, and AVX2 functions (chosen at run time, see RenderState::avx2) where the compiler
// can build them for x86-64. They compute the same values as the plain loops.
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KV_X86_VECTORS 1
// A function built for AVX2 (without FMA, so no product and sum are fused).
#define KV_AVX2_FUNCTION __attribute__((target("avx2")))
// A helper of such functions, inlined into them.
#define KV_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#else
#define KV_X86_VECTORS 0
#endif
