#include "HostingTestSupport.h"

#include "hosting/vst2/VSTPluginFormat.h"
#include "platform/XErrorHandler.h"

#include <X11/Xlib.h>

namespace
{
// A bare virtual display has no window manager, so the window-manager atoms the framework
// looks up but does not create would be missing and its first window would fail. The
// connection stays open: a virtual display resets, and forgets its atoms, when its last
// client leaves.
Display* createWindowManagerAtoms()
{
    Display* display = hasDisplay() ? XOpenDisplay(nullptr) : nullptr;
    if (display != nullptr)
        for (const char* name :
             {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"})
            XInternAtom(display, name, False);
    return display;
}

// The framework's message thread is the test's main thread, set up once for the whole binary.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        atomKeeper = createWindowManagerAtoms();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        installXErrorHandler(); // as the standalone program does: a plug-in's X error must not end us
    }
    void TearDown() override
    {
        juce.reset();
        if (atomKeeper != nullptr)
            XCloseDisplay(atomKeeper);
    }

private:
    Display* atomKeeper = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);
} // namespace

std::unique_ptr<juce::AudioPluginInstance> createVstInstance(const juce::String& file, int index,
                                                             double sampleRate, int blockSize)
{
    VSTPluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, file);
    if (index >= found.size())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription(*found[index], sampleRate, blockSize, error);
}

std::vector<std::pair<int, juce::MidiMessage>> midiEvents(const juce::MidiBuffer& midi)
{
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (const auto metadata : midi)
        events.emplace_back(metadata.samplePosition, metadata.getMessage());
    return events;
}

float rms(const juce::AudioBuffer<float>& buffer, int channel)
{
    return buffer.getRMSLevel(channel, 0, buffer.getNumSamples());
}
