#include "plugin/TonverraPluginAudioProcessorEditor.h"

#include "plugin/SKPlugin.h"
#include "ui/main/MainComponent.h"
#include "ui/toolkit/CurrentLayout.h"

#include <algorithm>
#include <vector>

namespace
{
// The looks of the editors that are open, newest last. Dialogs take their resources from the framework's
// default look, so while any editor is open the default is the program's: the newest editor's own.
std::vector<TNLookAndFeel*> openEditorLooks;
} // namespace

TonverraPluginAudioProcessorEditor::TonverraPluginAudioProcessorEditor(SKPlugin& owner)
    : juce::AudioProcessorEditor(owner), controller(owner.getController()), plugin(&owner),
      lookAndFeel(&owner.getController().getResourceArchive())
{
    juce::Desktop::getInstance();
    openEditorLooks.push_back(&lookAndFeel);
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
    openEditorLooks.erase(std::remove(openEditorLooks.begin(), openEditorLooks.end(), &lookAndFeel),
                          openEditorLooks.end());
    // The editors still open keep the program's look; another editor may have made its own the default.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(openEditorLooks.empty() ? nullptr : openEditorLooks.back());
}

void TonverraPluginAudioProcessorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black);
}
