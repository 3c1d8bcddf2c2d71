#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What a panel means by a component that covers its siblings: overlays (help, dialogs, MIDI learn,
// messages) are meant to lie over the siblings they cover; a transparent layer only carries controls
// that take their places among its siblings (and must keep clear of them like siblings); anything else
// that covers a sibling hides part of it.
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

inline const juce::Identifier layerProperty{"tnLayer"};

inline void setLayer(juce::Component& component)
{
    component.getProperties().set(layerProperty, true);
}

inline bool isLayer(const juce::Component& component)
{
    return (bool)component.getProperties().getWithDefault(layerProperty, false);
}
} // namespace LayoutIntent
