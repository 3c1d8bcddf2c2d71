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
