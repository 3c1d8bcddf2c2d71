#include "hosting/NamesakeText.h"

#include <gtest/gtest.h>

// A name that fits stays whole; one that does not gives way before what tells it from its namesakes, which
// stays whole, and is cut at its end only where even that end does not fit. Every shortened text fits.
TEST(NamesakeText, ANameGivesWayBeforeWhatTellsItApart)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    const juce::String text("Sidechain Multiband Compressor, LeftRight (VST)");
    const int kept = NamesakeText::keptLengthOf(text, ", LeftRight");
    EXPECT_EQ(kept, juce::String(", LeftRight (VST)").length());
    const auto widthOf = [&](const juce::String& s)
    {
        return font.getStringWidthFloat(s);
    };
    const struct
    {
        const char* name;
        float width;
        int kept;
        juce::String starts, ends;
    } cases[] = {
        {"room for all", widthOf(text) + 1.0f, kept, text, text},
        {"the common part gives way", widthOf(text) * 0.7f, kept, "Sidechain", "..., LeftRight (VST)"},
        {"nothing to keep: cut at the end", widthOf(text) * 0.7f, 0, "Sidechain", "..."},
        {"no room for the kept end: cut at the end", widthOf(", LeftRight (VST)"), kept, "Sidech", "..."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto shown = NamesakeText::fit(text, c.kept, font, c.width);
        EXPECT_TRUE(shown.startsWith(c.starts)) << shown;
        EXPECT_TRUE(shown.endsWith(c.ends)) << shown;
        EXPECT_LE(widthOf(shown), c.width) << shown;
    }
    EXPECT_EQ(NamesakeText::keptLengthOf(text, ""), 0);
    EXPECT_EQ(NamesakeText::keptLengthOf(text, ", Stereo"), 0);
}
