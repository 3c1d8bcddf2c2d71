#include "plugin/TonverraPluginAudioProcessorEditor.h"

#include "app/ProductInfo.h"
#include "plugin/SKPlugin.h"
#include "ui/toolkit/CurrentLayout.h"

namespace
{
// Stands in for the main content until the main component joins the plug-in: the edition's header
// with the product, its version and the instance.
class PluginContent : public juce::Component
{
public:
    explicit PluginContent(TonverraInterface& owner) : controller(owner) {}

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colour(0xff2b2b2b));
        auto header = getLocalBounds().removeFromTop(60);
        g.setColour(accentColour);
        g.fillRect(header);
        g.setColour(juce::Colours::white);
        g.setFont(juce::Font("bebas", 40.0f, juce::Font::plain));
        g.drawText(getProductName(), header.reduced(20, 0), juce::Justification::centredLeft);
        g.setFont(juce::Font("sergoe", 18.0f, juce::Font::plain));
        g.drawText(getVersionText() + "  " + controller.getInstanceName(), header.reduced(20, 0),
                   juce::Justification::centredRight);
    }

private:
    TonverraInterface& controller;
};
} // namespace

TonverraPluginAudioProcessorEditor::TonverraPluginAudioProcessorEditor(SKPlugin& owner)
    : juce::AudioProcessorEditor(owner), controller(owner.getController()), plugin(&owner),
      lookAndFeel(&owner.getController().getResourceArchive())
{
    juce::Desktop::getInstance();
    juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    currentLayoutId = 2;
    content = std::make_unique<PluginContent>(controller);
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
