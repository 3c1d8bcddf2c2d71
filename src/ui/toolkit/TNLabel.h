#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The width a label needs to show its text whole on one line, its borders included. */
int widthOfWholeText(juce::Label& label);

// A label of the program's panels. Its text is drawn with "..." where it does not fit; then the hint
// line shows the whole text before the label's tooltip, so the user can read it all. That hint is made
// each time it is shown and the tooltip stays as it was given: the framework copies a combo box's
// tooltip from its old text label to the new one whenever the box moves to another parent.
//
// Threading: message thread only.
class TNLabel : public juce::Label
{
public:
    using juce::Label::Label;

    // What the hint line shows for this label now.
    juce::String getShownHint();

    // True when the text fits the label as the look and feel draws it.
    bool showsWholeText();
};
