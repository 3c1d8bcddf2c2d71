#pragma once

#include <string>

// The C library looks for a library named without a folder first in the run path of the code that asks
// for it (and in LD_LIBRARY_PATH, in its order). A loader that stands in front of the C library's makes
// the call from its own code, so it finds the file first, as the caller would have.
// Threading: any thread; not in a signal handler.
namespace CallerRunPath
{
/** The file that name (no folder in it) stands for in the run path of the library holding caller, or
    empty when that path has none, when name has a folder or when caller lies in no library. */
std::string find(const char* name, const void* caller);
} // namespace CallerRunPath
