#pragma once

#include "ui/toolkit/TNComponent.h"

#include <memory>

// The content of the dialog that announces a newer version: the two download links.
//
// Threading: message thread only.
class UpdateComponent : public TNComponent
{
public:
    UpdateComponent(ResourceArchive* resources, const juce::String& version, const juce::String& windowsUrl,
                    const juce::String& macUrl);
    ~UpdateComponent() override;

    void resized() override;

    juce::HyperlinkButton* getWindowsLink() const { return windowsLink.get(); }
    juce::HyperlinkButton* getMacLink() const { return macLink.get(); }

private:
    const juce::String version, windowsUrl, macUrl;
    std::unique_ptr<juce::Label> windowsLabel, macLabel;
    std::unique_ptr<juce::HyperlinkButton> windowsLink, macLink;
};
