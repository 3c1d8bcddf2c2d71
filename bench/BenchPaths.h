#pragma once

// Where this build's plug-in and offline tool are; see BenchPaths.cpp.
namespace tn::benchpaths
{
const char* pluginLibrary();
const char* recogniseExecutable();
} // namespace tn::benchpaths

#if TN_HAS_PLUGIN_LIBRARY
#define TN_PLUGIN_LIBRARY ::tn::benchpaths::pluginLibrary()
#endif
#define TN_RECOGNISE_EXECUTABLE ::tn::benchpaths::recogniseExecutable()
