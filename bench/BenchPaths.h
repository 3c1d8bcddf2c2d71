#pragma once

// Where this build's plug-in, offline tool and standalone program are; see BenchPaths.cpp.
namespace tn::benchpaths
{
const char* pluginLibrary();
const char* recogniseExecutable();
const char* standaloneExecutable();
} // namespace tn::benchpaths

#if TN_HAS_PLUGIN_LIBRARY
#define TN_PLUGIN_LIBRARY ::tn::benchpaths::pluginLibrary()
#endif
#define TN_RECOGNISE_EXECUTABLE ::tn::benchpaths::recogniseExecutable()
#define TN_STANDALONE_EXECUTABLE ::tn::benchpaths::standaloneExecutable()
