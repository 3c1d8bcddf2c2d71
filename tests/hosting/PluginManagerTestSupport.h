#pragma once

#include "HostingTestSupport.h"
#include "app/ControllerTestSupport.h"
#include "hosting/PluginManager.h"
#include "hosting/VSTHost.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "instruments/Synth.h"

// Lists the descriptions of the plug-ins in these files as the plug-ins the user chose to show.
inline void showPluginFilesIn(TonverraInterface& controller, const juce::StringArray& files)
{
    juce::KnownPluginList shown;
    VSTPluginFormat format;
    for (const auto& file : files)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile(found, file);
        for (auto* d : found)
            shown.addType(*d);
    }
    controller.getGlobalSettings().setValue("selectedplugins64", shown.createXml().get());
}

// An initialised controller in a temporary home with one instrument and one effect manager of the
// test's own on it. The agreement stays unaccepted, so the services (and with them the controller's
// own managers) do not start and the test's managers are the only ones on the player's hosts.
struct ManagerFixture
{
    ManagerFixture() { fixture.start(false); }
    ~ManagerFixture()
    {
        instruments.reset();
        effects.reset();
    }

    TonverraInterface& controller() { return *fixture.controller; }
    PluginManager& manager(bool instrument)
    {
        auto& slot = instrument ? instruments : effects;
        if (slot == nullptr)
            slot = std::make_unique<PluginManager>(controller(), instrument);
        return *slot;
    }
    juce::String project(const juce::String& key) { return controller().getProjectValue(key, "<absent>"); }
    VSTHostProcessor::Ptr installed(bool instrument)
    {
        return controller().getPluginHost(instrument).getProcessor();
    }

    /** Lists the descriptions of these fixture plug-ins as the plug-ins the user chose to show. */
    void showPlugins(std::initializer_list<const char*> fixtures)
    {
        juce::StringArray files;
        for (const char* fixture : fixtures)
            files.add(fixturePlugin(fixture));
        showPluginFiles(files);
    }

    void showPluginFiles(const juce::StringArray& files) { showPluginFilesIn(controller(), files); }

    juce::StringArray loggedLoads()
    {
        juce::StringArray loads;
        for (const auto& line : fixture.logLines())
            if (line.startsWith("Loaded "))
                loads.add(line);
        return loads;
    }

    ControllerFixture fixture;
    std::unique_ptr<PluginManager> instruments, effects;
};

// A built-in instrument with a chosen list of program names, whose state holds its program and a
// value that programs leave alone.
class ProgramsSynth : public Synth
{
public:
    explicit ProgramsSynth(juce::StringArray programNames, bool withState = true)
        : Synth("Programs", "Programs synth"), names(std::move(programNames)), hasState(withState)
    {
    }

    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState*) override
    {
        buffer.clear();
    }
    int getNumPrograms() override { return names.size(); }
    int getCurrentProgram() override { return program; }
    void setCurrentProgram(int index) override { program = index; }
    const juce::String getProgramName(int index) override { return names[index]; }
    void getStateInformation(juce::MemoryBlock& block) override
    {
        if (hasState)
            block.append(std::vector<char>{(char)program, (char)value}.data(), 2);
    }
    void setStateInformation(const void* data, int size) override
    {
        ++restored;
        if (size == 2)
        {
            program = static_cast<const char*>(data)[0];
            value = static_cast<const char*>(data)[1];
        }
    }

    juce::StringArray names;
    bool hasState;
    int program = 0, value = 0, restored = 0;
};

struct CountingObserver : PluginManagerObserver
{
    void programChanged() override { ++changes; }
    int changes = 0;
};
