#include "hosting/NamesakeText.h"

#include <vector>

namespace
{
const juce::String ellipsis("...");

// The longest start of text that, with what follows it, fits width; empty when none does.
juce::String longestStartThatFits(const juce::String& text, const juce::String& following,
                                  const juce::Font& font, float width)
{
    int low = 0, high = text.length();
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (font.getStringWidthFloat(text.substring(0, middle).trimEnd() + following) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return text.substring(0, low).trimEnd();
}

// A text shortened to its start, a run from its middle (none: nothing) and its end, "..." between them.
struct Shortening
{
    juce::String start, end, middle;

    juce::String shown() const
    {
        return start + ellipsis + (middle.isEmpty() ? juce::String() : middle + ellipsis) + end;
    }

    // Whether this could stand for the text.
    bool couldBe(const juce::String& text) const
    {
        if (!text.startsWith(start) || !text.endsWith(end) || start.length() + end.length() > text.length())
            return false;
        const int at = middle.isEmpty() ? 0 : text.indexOf(start.length(), middle);
        return at >= 0 && at + middle.length() <= text.length() - end.length();
    }

    bool readsApartFrom(const juce::String& text, const juce::StringArray& others) const
    {
        for (const auto& other : others)
            if (other != text && couldBe(other))
                return false;
        return true;
    }
};

bool separates(juce::juce_wchar c)
{
    return juce::String(" /-_.,(").containsChar(c);
}

// The lengths of the other ends worth keeping: longer than the kept end, from a word's start on, then
// shorter ones down to none.
std::vector<int> endLengthsToTry(const juce::String& text, int keptLength)
{
    const int length = text.length();
    const int kept = keptLength > 0 && keptLength < length ? keptLength : 0;
    std::vector<int> ends;
    for (int at = length - kept - 1; at > 0; --at)
        if (separates(text[at - 1]) && !separates(text[at]))
            ends.push_back(length - at);
    for (int at = length - kept + 1; at < length; ++at)
        if (separates(text[at - 1]) && !separates(text[at]))
            ends.push_back(length - at);
    ends.push_back(0);
    return ends;
}
} // namespace

juce::String NamesakeText::fit(const juce::String& text, int keptLength, const juce::Font& font, float width,
                               const juce::StringArray& others)
{
    if (font.getStringWidthFloat(text) <= width)
        return text;
    const auto shortenedTo = [&](int endLength)
    {
        const auto end = text.getLastCharacters(endLength);
        return Shortening{
            longestStartThatFits(text.dropLastCharacters(endLength), ellipsis + end, font, width), end};
    };
    // The kept end where it fits, else the text cut at its end.
    auto preferred = shortenedTo(keptLength > 0 && keptLength < text.length() ? keptLength : 0);
    if (preferred.start.isEmpty())
        preferred = shortenedTo(0);
    if (preferred.readsApartFrom(text, others))
        return preferred.shown();
    const auto ends = endLengthsToTry(text, keptLength);
    for (const int endLength : ends)
        if (const auto shortening = shortenedTo(endLength);
            shortening.start.isNotEmpty() && shortening.readsApartFrom(text, others))
            return shortening.shown();
    // Copies of one file differ in the middle of a long text (their folders): the shortest end that
    // tells them apart alone, else a run from the middle after as much of the start as fits (if any).
    for (auto endLength = ends.rbegin(); endLength != ends.rend(); ++endLength)
        if (const Shortening shortening{{}, text.getLastCharacters(*endLength)};
            font.getStringWidthFloat(shortening.shown()) <= width && shortening.readsApartFrom(text, others))
            return shortening.shown();
    // With no end, then with the shortest ends first.
    for (auto endLength = ends.rbegin(); endLength != ends.rend(); ++endLength)
    {
        const auto end = text.getLastCharacters(*endLength);
        for (int from = 1; from < text.length() - *endLength; ++from)
        {
            if (!separates(text[from - 1]) || separates(text[from]))
                continue;
            for (int to = from + 1; to < text.length() - *endLength; ++to)
            {
                if (!separates(text[to]) || separates(text[to - 1]))
                    continue;
                const auto middle = text.substring(from, to);
                const Shortening shortening{longestStartThatFits(text.substring(0, from),
                                                                 ellipsis + middle + ellipsis + end, font,
                                                                 width),
                                            end, middle};
                if (shortening.start.isEmpty() && font.getStringWidthFloat(shortening.shown()) > width)
                    break;
                if (shortening.readsApartFrom(text, others))
                    return shortening.shown();
            }
        }
    }
    return preferred.shown();
}

int NamesakeText::keptLengthOf(const juce::String& text, const juce::String& distinction)
{
    if (distinction.isEmpty())
        return 0;
    const int at = text.lastIndexOf(distinction);
    return at < 0 ? 0 : text.length() - at;
}
