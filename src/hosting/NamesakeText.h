#pragma once

#include <juce_graphics/juce_graphics.h>

// A listed plug-in's name shortened to the room it is shown in, so that it reads apart from the other
// texts shown in its place (the other rows of a table, the other items of a list). Namesakes read alike up
// to what tells them apart (PluginTwins), which comes last ("Sidechain Multiband Compressor, Stereo (VST)"):
// that end stays whole, and the common part before it gives way, ending in "...". Where that shortening
// reads like another text, the shortening keeps instead more of the end, else less of it, else the end
// alone, else a run from the middle ("Graphic Eq...lsp-plugins..."): what differs between the texts must
// stay (copies of one file differ only in their folders). Where nothing reads apart, or no others are
// given, the first shortening is shown; where even the kept end does not fit, the text is cut at its end.
//
// Threading: any thread; it keeps no state.
namespace NamesakeText
{
/** The text as it fits width in font: whole where it fits, else shortened keeping its last keptLength
    characters (0: none to keep) unless that reads like one of others. */
juce::String fit(const juce::String& text, int keptLength, const juce::Font& font, float width,
                 const juce::StringArray& others = {});

/** How many characters at the end of a text tell it apart: from where the distinction, as the text holds
    it (", Stereo"), comes last in it to its end; 0 for none, or one the text does not hold. */
int keptLengthOf(const juce::String& text, const juce::String& distinction);
} // namespace NamesakeText
