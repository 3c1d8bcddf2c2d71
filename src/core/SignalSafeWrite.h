#pragma once

#include <cstddef>

/** Writes every byte of data to the descriptor, going on after a partial write or a signal that
    interrupts one; false when the descriptor takes no more. Async-signal-safe: the crash report and the
    crash record are written with it from inside a signal handler.
    Threading: any thread, also a signal handler (it may change errno). */
bool writeAllBytes(int descriptor, const void* data, size_t length);
