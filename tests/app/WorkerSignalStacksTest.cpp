/*
 * Starts each background worker that runs without a window of its own and has the shared helper
 * check, while the worker is alive, that its thread took a signal stack as it started. Each entry
 * pairs a name with a lambda that brings the worker up and then calls the given check; the MIDI
 * search and the plug-in's loop are also ended afterwards. The test is skipped where every thread
 * already starts with a signal stack, since a stack taken by a worker could not then be told
 * apart.
 */
#include "support/WorkerSignalStacks.h"
#include "app/midiout/FindMIDIDevicesThread.h"
#include "app/update/UpdateChecker.h"
#include "hosting/TNCustomScanner.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "instruments/LoadSampleBankThread.h"
#include "plugin/PluginMessageLoop.h"
#include "support/TestPaths.h"

namespace
{
// A provider with no devices and nothing to open, so the MIDI search's thread can run without any
// hardware.
struct NoOutputs : MidiOutputDeviceProvider
{
    juce::StringArray getDeviceNames() override { return {}; }
    MidiOutputDevice::Ptr openDevice(int, const juce::String&) override { return nullptr; }
};
} // namespace

// The workers without a window of their own, the plug-in's own loop among them; the dialogs' workers are
// started in the interface's tests, the standalone program's in its own.
TEST(WorkerSignalStacks, EachWorkerOfOursTakesOneAsItStarts)
{
    if (threadsStartWithASignalStack())
        GTEST_SKIP() << "every thread has a signal stack of its own here";
    expectEachWorkerTakesASignalStack({
        {"the MIDI output search",
         [](const auto& check)
         {
             NoOutputs outputs;
             FindMIDIDevicesThread search(outputs);
             search.requestListing();
             check();
             search.stop();
         }},
        {"the update check",
         [](const auto& check)
         {
             UpdateChecker checker;
             // A loopback address, so the check's thread starts without reaching beyond this
             // machine.
             checker.setUpdateUrl("http://127.0.0.1:1/update.xml");
             checker.startCheck();
             check();
         }},
        {"the sample bank's loader",
         [](const auto& check)
         {
             LoadSampleBankThread loader(nullptr, {});
             loader.startThread();
             check();
         }},
        {"the plug-in scan's reader",
         [](const auto& check)
         {
             VSTPluginFormat format;
             juce::OwnedArray<juce::PluginDescription> found;
             TNCustomScanner scanner("/bin/true", nullptr, 5000);
             scanner.findPluginTypesFor(format, found, juce::String(TN_VST_FIXTURE_DIR) + "/fx_effect.so");
             check();
         }},
        {"the plug-in's own loop",
         [](const auto& check)
         {
             PluginMessageLoop::enter();
             check();
             PluginMessageLoop::leave();
         }},
    });
}
