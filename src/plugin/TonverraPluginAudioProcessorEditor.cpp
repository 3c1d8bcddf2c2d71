#include "plugin/TonverraPluginAudioProcessorEditor.h"

#include "plugin/SKPlugin.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CurrentLayout.h"

TonverraPluginAudioProcessorEditor::TonverraPluginAudioProcessorEditor(SKPlugin& owner)
    : juce::AudioProcessorEditor(owner), controller(owner.getController()), plugin(&owner),
      lookAndFeel(&owner.getController().getResourceArchive())
{
    juce::Desktop::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    currentLayoutId = 2;
    content = std::make_unique<MainComponent>(&controller, PageList::standard());
    content->setSize(contentWidth, contentHeight);
    content->setVisible(true);
    addAndMakeVisible(*content);
    setSize(content->getWidth(), content->getHeight());
}

TonverraPluginAudioProcessorEditor::~TonverraPluginAudioProcessorEditor()
{
    content.reset();
    // Another editor of the process may have made its own look and feel the default since.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void TonverraPluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}
