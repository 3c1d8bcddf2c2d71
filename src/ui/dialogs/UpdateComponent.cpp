/*
 * Builds the content of the new-version dialog. It holds a label and a clickable link for each of
 * the two download addresses, each link showing the address itself as its text, in a fixed 500 by
 * 140 area.
 */
#include "ui/dialogs/UpdateComponent.h"

#include "ui/toolkit/WebLinkButton.h"

UpdateComponent::UpdateComponent(ResourceArchive* archive, const juce::String& newVersion,
                                 const juce::String& windows, const juce::String& mac)
    : TNComponent(archive), version(newVersion), windowsUrl(windows), macUrl(mac)
{
    auto makeLink = [this](const juce::String& address)
    {
        auto link = std::make_unique<WebLinkButton>(address, juce::URL(address));
        link->setFont(juce::Font("sergoe", "Regular", 18.0f), false, juce::Justification::centredLeft);
        addAndMakeVisible(link.get());
        return link;
    };
    windowsLabel.reset(addLabel("Windows Download"));
    windowsLink = makeLink(windowsUrl);
    macLabel.reset(addLabel("Mac OS X Download"));
    macLink = makeLink(macUrl);
    setSize(500, 140);
}

UpdateComponent::~UpdateComponent() = default;

void UpdateComponent::resized()
{
    // Rows are 25 pixels high with a 20-pixel inset on each side. The gap between y 50 and 70
    // separates the two platforms.
    const int w = getWidth() - 40;
    windowsLabel->setBounds(20, 0, w, 25);
    windowsLink->setBounds(20, 25, w, 25);
    macLabel->setBounds(20, 70, w, 25);
    macLink->setBounds(20, 95, w, 25);
}
