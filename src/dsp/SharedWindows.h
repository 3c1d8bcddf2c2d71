#pragma once

#include "dsp/AlignedBuffer.h"

#include <cstdint>
#include <memory>

// The process's one copy of the analysis window of a kind and length, as createWindow builds it: built
// on the first request and handed out read-only for as long as any holder keeps it, so the STFTs of every
// recogniser in the process (one for each plug-in instance) read one table.
// Threading: call off the audio thread (it may build the window, under a process-wide lock), and let the
// last holder go off it too (that takes the lock and frees the table); the window never changes, so any
// thread may read it.
std::shared_ptr<const AlignedBuffer> sharedWindow(int kind, uint32_t n);
