#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Looks at a component tree the way a demanding user looks at the screen and lists what is cut,
// covered or unreadable:
//   - a visible child that lies outside the part of its parent that can be seen;
//   - two visible siblings that overlap where neither is meant to lie over the other
//     (LayoutIntent::setLiesOverSiblings marks those that are; the controls of a transparent layer,
//     LayoutIntent::setLayer, count as siblings of the layer's siblings);
//   - a text that does not fit its component at the font it is drawn in, unless the component shortens
//     it with "..." on purpose and carries the whole text in its tooltip. Captions of buttons need a
//     little air at both ends; a slider's value must fit its thumb for every value of its range.
// The framework's own composite widgets (combo boxes, sliders, list boxes, editors) are looked at as a
// whole, not taken apart; a viewport's content may reach past the viewport, which scrolls.
//
// Threading: message thread only.
class LayoutCheck
{
public:
    // Every finding in the tree under root, each as one short line.
    static std::vector<juce::String> findings(juce::Component& root);

    // The findings as a readable list for a failure message: at most maxLines of them, then a count of
    // the rest. Empty when there are none.
    static juce::String describe(const std::vector<juce::String>& found, int maxLines = 15);

    // Gathers the findings of several looks at the program; a finding that several looks share is
    // listed once, with the looks that saw it.
    void look(const juce::String& where, juce::Component& root);
    std::vector<juce::String> all() const;

private:
    std::vector<juce::String> lines;
    std::vector<juce::StringArray> seenIn;
};
