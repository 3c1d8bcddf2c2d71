#pragma once

#include "platform/XEventQueueWatch.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SKPlugin;
class TonverraInterface;

// The plug-in's editor: the program's look and feel over the controller's resource archive and the
// program's main component at the plug-in layout's size (960 x 562). Every opening builds a new main
// component, whose heartbeat runs only while the editor exists.
//
// Threading: message thread only; the host opens and closes it at will, one at a time.
class TonverraPluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int contentWidth = 960;
    static constexpr int contentHeight = 562;

    explicit TonverraPluginAudioProcessorEditor(SKPlugin& plugin);
    ~TonverraPluginAudioProcessorEditor() override;

    /** The plug-in is being deleted before its editor. */
    void pluginGone() { plugin = nullptr; }

    void paint(juce::Graphics& g) override;
    juce::Component* getContent() const { return content.get(); }

private:
    TonverraInterface& controller;
    SKPlugin* plugin;
    TNLookAndFeel lookAndFeel;
    std::unique_ptr<juce::Component> content;
    // Events that replies read ahead on the editor's connection reach its windows.
    XEventQueueWatch queuedEvents;
};
