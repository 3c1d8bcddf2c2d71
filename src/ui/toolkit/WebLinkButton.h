#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A link to a web address that a click hands to the program's own opener (platform/WebLinkOpener.h), which
// starts the browser without forking the process: the framework's own would fork it, in the plug-in a host's.
//
// Threading: message thread only.
class WebLinkButton : public juce::HyperlinkButton
{
public:
    using juce::HyperlinkButton::HyperlinkButton;

    void clicked() override;
};
