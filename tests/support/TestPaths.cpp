/*
 * Gives the test programs the source, build, fixture and tool paths that the build writes into
 * macros, each function returning its macro's text unchanged; only the plug-in library's path has
 * a fallback.
 */
#include "support/TestPaths.h"

#ifndef TN_PLUGIN_LIBRARY_PATH
// A build that gives no plug-in library path still compiles, and pluginLibrary() then returns an
// empty string.
#define TN_PLUGIN_LIBRARY_PATH ""
#endif

namespace tn::testpaths
{
// These macros have no fallback here, so a build that leaves any of them undefined does not
// compile.
const char* sourceDir() { return TN_SOURCE_DIR_PATH; }
const char* binaryDir() { return TN_BINARY_DIR_PATH; }
const char* vstFixtureDir() { return TN_VST_FIXTURE_DIR_PATH; }
const char* tonverraExecutable() { return TN_TONVERRA_EXECUTABLE_PATH; }
const char* recogniseExecutable() { return TN_RECOGNISE_EXECUTABLE_PATH; }
const char* exitingHost() { return TN_EXITING_HOST_PATH; }
const char* editorHost() { return TN_EDITOR_HOST_PATH; }
const char* displayLossHost() { return TN_DISPLAY_LOSS_HOST_PATH; }
const char* reloadingHost() { return TN_RELOADING_HOST_PATH; }
const char* signalStackUser() { return TN_SIGNAL_STACK_USER_PATH; }
const char* claimingHost() { return TN_CLAIMING_HOST_PATH; }
const char* forkRecorder() { return TN_FORK_RECORDER_PATH; }
const char* slowRename() { return TN_SLOW_RENAME_PATH; }
const char* standInDialog() { return TN_STAND_IN_DIALOG_PATH; }
const char* chooserOwner() { return TN_CHOOSER_OWNER_PATH; }
const char* testEffect() { return TN_TEST_EFFECT_PATH; }
const char* testProcessor() { return TN_TEST_PROCESSOR_PATH; }
const char* nm() { return TN_NM_PATH; }
const char* readelf() { return TN_READELF_PATH; }
const char* pluginLibrary() { return TN_PLUGIN_LIBRARY_PATH; }
} // namespace tn::testpaths
