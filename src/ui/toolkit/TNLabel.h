#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A label of the program's panels. Its text is drawn with "..." where it does not fit; then its tooltip
// carries the whole text before the tooltip it was given, so the user can read it all.
//
// Threading: message thread only.
class TNLabel : public juce::Label
{
public:
    using juce::Label::Label;

    juce::String getTooltip() override;

    // True when the text fits the label as the look and feel draws it.
    bool showsWholeText();
};
