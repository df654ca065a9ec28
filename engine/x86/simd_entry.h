// What every SIMD kernel file shares: 32-bit Windows hosts call with a stack aligned to 4 bytes
// only, so kernel entry points realign it before they spill vectors.
#pragma once

#if defined(__i386__)
#define FLIMMERS_KERNEL_ENTRY __attribute__((force_align_arg_pointer))
#else
#define FLIMMERS_KERNEL_ENTRY
#endif
