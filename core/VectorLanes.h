#pragma once

// The vector arithmetic shared by the section chains and the detectors: four lanes
// (SSE2, every x86-64 processor) and eight lanes (AVX, compiled for AVX only inside
// ORLIX_AVX_REGION_BEGIN / ORLIX_AVX_REGION_END and run only where the processor has
// it). No fused multiply-adds anywhere, so that every lane keeps the exact per-sample
// arithmetic on either path. Each user adds what its kernel needs on top.

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
 #define ORLIX_VECTOR_LANES 1
#else
 #define ORLIX_VECTOR_LANES 0
#endif

#if ORLIX_VECTOR_LANES

#if defined(__clang__)
 #define ORLIX_AVX_REGION_BEGIN _Pragma ("clang attribute push (__attribute__ ((target (\"avx\"))), apply_to = function)")
 #define ORLIX_AVX_REGION_END   _Pragma ("clang attribute pop")
#else
 #define ORLIX_AVX_REGION_BEGIN _Pragma ("GCC push_options") _Pragma ("GCC target (\"avx\")")
 #define ORLIX_AVX_REGION_END   _Pragma ("GCC pop_options")
#endif

namespace vectorlanes
{
    struct Sse2
    {
        using V = __m128;
        static constexpr int width = 4;

        static V load (const float* p) noexcept           { return _mm_load_ps (p); }
        static void store (float* p, V v) noexcept        { _mm_store_ps (p, v); }
        static V zero() noexcept                          { return _mm_setzero_ps(); }
        static V set1 (float x) noexcept                  { return _mm_set1_ps (x); }
        static V broadcast (const float* x) noexcept      { return _mm_load1_ps (x); }
        static V add (V a, V b) noexcept                  { return _mm_add_ps (a, b); }
        static V sub (V a, V b) noexcept                  { return _mm_sub_ps (a, b); }
        static V mul (V a, V b) noexcept                  { return _mm_mul_ps (a, b); }

        // a where the mask is set, b elsewhere.
        static V select (V mask, V a, V b) noexcept
        {
            return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
        }
    };
}

ORLIX_AVX_REGION_BEGIN

namespace vectorlanes
{
    struct Avx
    {
        using V = __m256;
        static constexpr int width = 8;

        static V load (const float* p) noexcept           { return _mm256_load_ps (p); }
        static void store (float* p, V v) noexcept        { _mm256_store_ps (p, v); }
        static V zero() noexcept                          { return _mm256_setzero_ps(); }
        static V set1 (float x) noexcept                  { return _mm256_set1_ps (x); }
        static V broadcast (const float* x) noexcept      { return _mm256_broadcast_ss (x); }
        static V add (V a, V b) noexcept                  { return _mm256_add_ps (a, b); }
        static V sub (V a, V b) noexcept                  { return _mm256_sub_ps (a, b); }
        static V mul (V a, V b) noexcept                  { return _mm256_mul_ps (a, b); }

        // Plain bit operations: on the processors measured, the variable-blend
        // instruction made the detectors' loop markedly slower.
        static V select (V mask, V a, V b) noexcept
        {
            return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
        }
    };
}

ORLIX_AVX_REGION_END

#endif
