// processor.h - what the processor offers beyond the build's baseline, asked at run time, for the
// loops that have a wider version (the music mixer, the particle fountain's fill).
//
// Any thread; nothing is kept here (each caller keeps its answer).
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define KRY_CAN_ASK_AVX2 1
#endif

// True when AVX2 may be used: three questions to the processor, not the compiler runtime's survey
// of every feature (a dozen CPUID instructions, each a trip out to the hypervisor in a virtual
// machine): AVX and the operating system's saving of its registers (OSXSAVE, then XCR0's SSE and
// AVX bits), then AVX2 itself. False where it cannot be asked.
inline bool ProcessorHasAvx2()
{
#if defined(KRY_CAN_ASK_AVX2)
    unsigned int a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    const unsigned int osxsave = 1u << 27, avx = 1u << 28;
    if ((c & (osxsave | avx)) != (osxsave | avx))
        return false;
    unsigned int xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    if ((xcr0 & 6u) != 6u)
        return false;
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & (1u << 5)) != 0;
#else
    return false;
#endif
}
