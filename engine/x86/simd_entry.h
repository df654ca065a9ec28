// What every SIMD kernel file shares. Each file enables its instruction set only for the functions
// it defines between FLIMMERS_TARGET_*_BEGIN and FLIMMERS_TARGET_END, after all its includes, so no
// inline function of a shared header is ever compiled with it. And 32-bit Windows hosts call with
// a stack aligned to 4 bytes only, so kernel entry points realign it before they spill vectors.
#pragma once

#if defined(__clang__)
#define FLIMMERS_TARGET_SSE2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"sse2\"))), apply_to = function)")
#define FLIMMERS_TARGET_AVX2_BEGIN \
    _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define FLIMMERS_TARGET_END _Pragma("clang attribute pop")
#else
#define FLIMMERS_TARGET_SSE2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"sse2\")")
#define FLIMMERS_TARGET_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define FLIMMERS_TARGET_END _Pragma("GCC pop_options")
#endif

#if defined(__i386__)
#define FLIMMERS_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define FLIMMERS_KERNEL_ENTRY
#endif
