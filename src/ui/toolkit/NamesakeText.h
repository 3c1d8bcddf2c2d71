#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A listed plug-in's name shortened to the room it is shown in, so that it reads apart from the other texts
// shown in its place (the other rows of a table, the other items of a list): a shortening "reads like"
// another text where its runs between "..." could stand for that text too, letter case aside (a face of
// capitals shows none). Namesakes read alike up to what tells them apart (as the plug-in lists give it),
// which comes last ("Sidechain Multiband Compressor, Stereo (VST)"): that end stays whole, and the common
// part before it gives way, ending in "...". Where that shortening reads like another text, the shortening
// keeps instead more of the end, else less of it, else the end alone, else a run from the middle ("Graphic
// Eq...lsp-plugins..."), else more runs, chosen for what they tell apart from the texts it could otherwise
// be, from the kept end, that end without what all share (" (VST)"), or none ("Si...Compressor,
// LeftRight...", "...Compressor, lsp...lr..."). Where nothing reads apart and a wider room is given (the text
// drawn narrower), the shortening takes as little more of it as does. Where nothing reads apart, or no others
// are given, the first shortening is shown; where even the kept end does not fit, the text is cut at its end.
// The texts beside are sorted once by their starts and their ends (Beside): a shortening is read against the
// texts of its kept start or end only, not against every row of a large table.
//
// Threading: any thread; a Beside is read only once made.
namespace NamesakeText
{
/** The texts shown in one place (the rows of a table, the items of a list), as a face of capitals reads
    them, made once for all of them to be fitted against. */
class Beside
{
public:
    explicit Beside(const juce::StringArray& texts = {});

    /** The text as it fits width in font: whole where it fits, else shortened keeping its last keptLength
        characters (0: none to keep) unless that reads like one of the texts beside; up to widest where
        only more room lets it read apart. */
    juce::String fit(const juce::String& text, int keptLength, const juce::Font& font, float width,
                     float widest = 0.0f) const;

    /** Calls f with each text beside (in capitals, UTF-8) that starts with start and ends with end,
        either of which may be empty, until f returns false. */
    void eachWith(const std::string& start, const std::string& end,
                  const std::function<bool(const std::string&)>& f) const;

private:
    std::vector<std::string> texts; // in capitals, sorted
    // Each of texts' bytes from its end, sorted, with its place in texts.
    std::vector<std::pair<std::string, int>> reversed;
};

/** The text as it fits width in font among others (see Beside::fit). */
juce::String fit(const juce::String& text, int keptLength, const juce::Font& font, float width,
                 const juce::StringArray& others = {}, float widest = 0.0f);
} // namespace NamesakeText
