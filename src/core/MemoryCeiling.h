#pragma once

#include <cstdint>

// The most memory this process can ever have, to judge a size someone else claims before anything is
// asked of the allocator: a size beyond it no memory can hold. Asked for anyway, the allocator of a
// sanitizer ends the process, and a kernel that grants every request (overcommit) hands out address room
// that a copy then fills for as long as its source lasts.
//
// It is the least of the machine's memory and swap, the process's limits of address room and data
// (RLIMIT_AS, RLIMIT_DATA) and its control group's memory limit (with the machine's swap beside it), each
// where it is set and readable. It never says less than the process could have: what others use of it
// meanwhile is not taken off.
//
// Threading: any thread but an audio thread (it reads the kernel's files).
namespace MemoryCeiling
{
/** In bytes. */
std::uint64_t ofProcess();
} // namespace MemoryCeiling
