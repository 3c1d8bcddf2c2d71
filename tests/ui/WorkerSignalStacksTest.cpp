/*
 * Checks that the workers of three dialogs take a signal stack as they start: a script
 * instrument's build, a plug-in folder scan and the adding of a plug-in file. Each worker is
 * started on a panel of the window fixture, and the counter check from WorkerSignalStacks.h runs
 * while its job object is still in scope.
 */
#include "support/WorkerSignalStacks.h"
#include "ui/dialogs/WindowFixture.h"
#include "ui/editors/ScriptBuildJob.h"
#include "ui/plugins/PluginScanDialog.h"

// The workers of the dialogs that show their progress in the window.
class WorkerSignalStacks : public WindowTest
{
};

TEST_F(WorkerSignalStacks, EachDialogsWorkerTakesOneAsItStarts)
{
    // The counter could not tell a stack our worker takes from the one each thread already has, so
    // the test has nothing to prove here.
    if (threadsStartWithASignalStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    auto& owner = addPanel({0, 0, 100, 100});
    // The path is only named, never created.
    const auto absent = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("absent.so");
    expectEachWorkerTakesASignalStack({
        {"the script instrument's build",
         [&](const auto& check)
         {
             ScriptBuildJob job(&owner, "Building", [] {});
             job.start();
             check();
         }},
        {"the plug-in folder scan",
         [&](const auto& check)
         {
             PluginScanDialog scan(&owner, "/bin/true", nullptr, {});
             scan.runThread(nullptr, 0);
             check();
         }},
        {"the adding of a plug-in file",
         [&](const auto& check)
         {
             AddPluginDialog add(&owner, "/bin/true", nullptr, absent.getFullPathName());
             add.runThread(nullptr, 0);
             check();
         }},
    });
}
