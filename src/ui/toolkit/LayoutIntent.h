#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a panel means by a component that covers its siblings: overlays (help, dialogs, MIDI learn,
// messages) and transparent layers that carry controls over a section are meant to lie over the
// siblings they cover; anything else that covers a sibling hides part of it.
//
// Threading: message thread only.
namespace LayoutIntent
{
inline const juce::Identifier liesOverSiblingsProperty{"tnLiesOverSiblings"};

inline void setLiesOverSiblings(juce::Component& component)
{
    component.getProperties().set(liesOverSiblingsProperty, true);
}

inline bool liesOverSiblings(const juce::Component& component)
{
    return (bool)component.getProperties().getWithDefault(liesOverSiblingsProperty, false);
}
} // namespace LayoutIntent
