#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in format "VST": VST 2 plug-ins in Linux shared libraries (".so"). It describes the
// plug-ins of a file (every sub-plug-in of a shell library) and creates instances of them, so
// that the framework's format manager, known-plug-in list and directory scanner work with it.
//
// Threading: describing and creating load the plug-in into this process and run its code; they
// run on the message thread or a scanning thread, never on the audio thread.
class VSTPluginFormat : public juce::AudioPluginFormat
{
public:
    static juce::String getFormatName() { return "VST"; }
    /** Why a file that fileMightContainThisPluginType refuses holds no plug-in. */
    static juce::String getRefusedFileReason() { return "not an existing \".so\" file"; }

    /** $VST_PATH (":"-separated) when set, else the usual Linux VST folders that exist. */
    static juce::FileSearchPath getDefaultFolders();

    juce::String getName() const override { return getFormatName(); }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results,
                             const juce::String& fileOrIdentifier) override;
    /** The same, and when a plug-in could not be described, error says why. */
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results,
                             const juce::String& fileOrIdentifier, juce::String& error);
    bool fileMightContainThisPluginType(const juce::String& fileOrIdentifier) override;
    juce::String getNameOfPluginFromIdentifier(const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning(const juce::PluginDescription& description) override;
    bool doesPluginStillExist(const juce::PluginDescription& description) override;
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return false; }
    juce::StringArray
    searchPathsForPlugins(const juce::FileSearchPath& directoriesToSearch, bool recursive,
                          bool allowPluginsWhichRequireAsynchronousInstantiation = false) override;
    juce::FileSearchPath getDefaultLocationsToSearch() override { return getDefaultFolders(); }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override
    {
        return false;
    }

protected:
    void createPluginInstance(const juce::PluginDescription& description, double initialSampleRate,
                              int initialBufferSize, PluginCreationCallback callback) override;
};
