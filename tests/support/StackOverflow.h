#pragma once

// Recurses until the calling thread's stack is gone, each frame written through so that none steps over a
// guard page; the depth is compared with a value read at each level, so that nothing ends the recursion.
__attribute__((noinline)) inline int overflowTheStack(int depth = 0)
{
    static volatile int never = -1;
    volatile char frame[2048];
    for (int i = 0; i < (int)sizeof(frame); i += 256)
        frame[i] = (char)depth;
    if (depth == never)
        return 0;
    return overflowTheStack(depth + 1) + frame[depth % 2048];
}

// ThreadSanitizer's own signal handler runs first, on the thread's signal stack, and needs more room than a
// signal stack of 4 KiB leaves below the kernel's frame: in that build no handler of ours can report an
// overflow on such a thread.
#ifdef __SANITIZE_THREAD__
constexpr bool aReportFitsA4KiBSignalStack = false;
#else
constexpr bool aReportFitsA4KiBSignalStack = true;
#endif
