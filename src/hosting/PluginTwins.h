#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells apart listed plug-ins that share a name and a format. A VST 2 name holds at most 31 characters,
// so the variants of one plug-in (mono, stereo, mid-side...) often read the same; their descriptive
// names, or else their files, differ. What tells one from its namesakes is the part of its
// descriptive name that the others do not share (the words between their common first and last words),
// or, where those do not tell them all apart, its file's name, with as many of its folders before it as
// tell apart copies of one file in several folders ("a/eq.so", "b/eq.so").
namespace PluginTwins
{
/** For each description of the list, what tells it from the others of its name and format; empty for
    one whose name no other has. */
juce::StringArray distinctions(const juce::Array<juce::PluginDescription>& list);

/** The distinction of one description among those of a list (empty when it has no namesake there). */
juce::String distinctionOf(const juce::PluginDescription& description,
                           const juce::Array<juce::PluginDescription>& list);

/** How many characters at the end of a text tell it apart: from where the distinction, as the text holds
    it (", Stereo"), comes last in it to its end; 0 for none, or one the text does not hold. A text too
    long for its room keeps that end readable (see NamesakeText in the toolkit). */
int keptLengthOf(const juce::String& text, const juce::String& distinction);
} // namespace PluginTwins
