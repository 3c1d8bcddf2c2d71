#pragma once

// Where this build's programs, plug-ins and folders are. The paths are compiled into TestPaths.cpp
// alone (see tests/CMakeLists.txt): a compiler cache keys each file on its definitions, so a clone of
// the project in another folder then compiles no other test file anew.
namespace tn::testpaths
{
const char* sourceDir();
const char* binaryDir();
const char* vstFixtureDir();
const char* tonverraExecutable();
const char* recogniseExecutable();
const char* exitingHost();
const char* editorHost();
const char* displayLossHost();
const char* reloadingHost();
const char* signalStackUser();
const char* claimingHost();
const char* forkRecorder();
const char* slowRename();
const char* standInDialog();
const char* chooserOwner();
const char* testEffect();
const char* testProcessor();
const char* nm();
const char* readelf();
const char* pluginLibrary();
} // namespace tn::testpaths

#define TN_SOURCE_DIR ::tn::testpaths::sourceDir()
#define TN_BINARY_DIR ::tn::testpaths::binaryDir()
#define TN_VST_FIXTURE_DIR ::tn::testpaths::vstFixtureDir()
#define TN_TONVERRA_EXECUTABLE ::tn::testpaths::tonverraExecutable()
// The validation tests run the standalone program as the probe child, as the program itself does.
#define TN_PROBE_EXECUTABLE ::tn::testpaths::tonverraExecutable()
#define TN_RECOGNISE_EXECUTABLE ::tn::testpaths::recogniseExecutable()
#define TN_EXITING_HOST ::tn::testpaths::exitingHost()
#define TN_EDITOR_HOST ::tn::testpaths::editorHost()
#define TN_DISPLAY_LOSS_HOST ::tn::testpaths::displayLossHost()
#define TN_RELOADING_HOST ::tn::testpaths::reloadingHost()
#define TN_SIGNAL_STACK_USER ::tn::testpaths::signalStackUser()
#define TN_CLAIMING_HOST ::tn::testpaths::claimingHost()
#define TN_FORK_RECORDER ::tn::testpaths::forkRecorder()
#define TN_SLOW_RENAME ::tn::testpaths::slowRename()
#define TN_STAND_IN_DIALOG ::tn::testpaths::standInDialog()
#define TN_CHOOSER_OWNER ::tn::testpaths::chooserOwner()
#define TN_TEST_EFFECT ::tn::testpaths::testEffect()
#define TN_TEST_PROCESSOR ::tn::testpaths::testProcessor()
#define TN_NM ::tn::testpaths::nm()
#define TN_READELF ::tn::testpaths::readelf()
#define TN_PLUGIN_LIBRARY ::tn::testpaths::pluginLibrary()
