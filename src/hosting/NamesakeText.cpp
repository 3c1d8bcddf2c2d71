#include "hosting/NamesakeText.h"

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
} // namespace

juce::String NamesakeText::fit(const juce::String& text, int keptLength, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat(text) <= width)
        return text;
    if (keptLength > 0 && keptLength < text.length())
    {
        const auto kept = text.getLastCharacters(keptLength);
        const auto start =
            longestStartThatFits(text.dropLastCharacters(keptLength), ellipsis + kept, font, width);
        if (start.isNotEmpty())
            return start + ellipsis + kept;
    }
    return longestStartThatFits(text, ellipsis, font, width) + ellipsis;
}

int NamesakeText::keptLengthOf(const juce::String& text, const juce::String& distinction)
{
    if (distinction.isEmpty())
        return 0;
    const int at = text.lastIndexOf(distinction);
    return at < 0 ? 0 : text.length() - at;
}
