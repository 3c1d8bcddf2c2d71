#include "BenchPaths.h"

// The paths are compiled into this file alone (see bench/CMakeLists.txt): a compiler cache keys each
// file on its definitions.
#ifndef TN_PLUGIN_LIBRARY_PATH
#define TN_PLUGIN_LIBRARY_PATH ""
#endif

namespace tn::benchpaths
{
const char* pluginLibrary() { return TN_PLUGIN_LIBRARY_PATH; }
const char* recogniseExecutable() { return TN_RECOGNISE_EXECUTABLE_PATH; }
const char* standaloneExecutable() { return TN_STANDALONE_EXECUTABLE_PATH; }
} // namespace tn::benchpaths
