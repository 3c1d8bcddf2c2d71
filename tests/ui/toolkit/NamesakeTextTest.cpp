#include "ui/toolkit/NamesakeText.h"

#include "hosting/PluginTwins.h"

#include <gtest/gtest.h>

#include <algorithm>

// A name that fits stays whole; one that does not gives way before what tells it from its namesakes, which
// stays whole, and is cut at its end only where even that end does not fit. Every shortened text fits.
TEST(NamesakeText, ANameGivesWayBeforeWhatTellsItApart)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    const juce::String text("Sidechain Multiband Compressor, LeftRight (VST)");
    const int kept = PluginTwins::keptLengthOf(text, ", LeftRight");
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
}

// Shortened beside other texts (a table's other rows, a list's other items), a text reads apart from them:
// no two shown texts are alike, and each could stand for its own text only. Between the variants of two
// plug-ins of one start ("Sidechain Multiband Compressor", "... Dynamic Processor"), the kept end alone
// tells none apart: what tells the plug-ins apart stays too.
TEST(NamesakeText, AShortenedTextReadsApartFromTheTextsBesideIt)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    juce::StringArray texts;
    for (const auto* name : {"Sidechain Multiband Compressor", "Sidechain Multiband Dynamic Processor"})
        for (const auto* variant : {"LeftRight", "MidSide", "Stereo"})
            texts.add(juce::String(name) + ", " + variant + " (VST)");
    texts.add("Sidechain Compressor, LeftRight (VST)");
    texts.add("Multiband Compressor, LeftRight (VST)");
    const auto keptLengthOf = [](const juce::String& text)
    {
        return text.startsWith("Sidechain Multiband")
                   ? PluginTwins::keptLengthOf(text, ", " + text.fromLastOccurrenceOf(", ", false, false))
                   : 0;
    };

    const float longest = font.getStringWidthFloat(texts[4]);
    for (const float share : {0.6f, 0.7f, 0.8f, 0.9f})
    {
        const float width = share * longest;
        SCOPED_TRACE(width);
        juce::StringArray shown;
        for (const auto& text : texts)
        {
            shown.add(NamesakeText::fit(text, keptLengthOf(text), font, width, texts));
            EXPECT_LE(font.getStringWidthFloat(shown[shown.size() - 1]), width) << shown[shown.size() - 1];
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_NE(shown[i], shown[j]) << texts[i] << " and " << texts[j];
    }
    // Alone, it is shortened as before: the common part gives way before the kept end.
    EXPECT_EQ(NamesakeText::fit(texts[0], keptLengthOf(texts[0]), font, 0.7f * longest),
              NamesakeText::fit(texts[0], keptLengthOf(texts[0]), font, 0.7f * longest, {texts[0]}));
}

// Copies of one file in two folders differ only in the middle of a long text, their folders: where the
// name and the kept end cannot both fit, what differs between them stays (the end alone, or a run from the
// middle), and no two read alike.
TEST(NamesakeText, CopiesInTwoFoldersReadApartByWhatDiffers)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    juce::StringArray texts;
    for (const auto* variant : {"Mono", "Stereo"})
        for (const auto* folder : {"lsp-plugins", ".vst"})
            texts.add("Graphic Equalizer x32 " + juce::String(variant) + ", " + folder +
                      "/graph-equalizer-x32-" + juce::String(variant).toLowerCase() + ".so (VST)");
    const float longest = font.getStringWidthFloat(texts[2]);
    for (const float share : {0.4f, 0.5f, 0.6f, 0.7f})
    {
        const float width = share * longest;
        SCOPED_TRACE(width);
        juce::StringArray shown;
        for (const auto& text : texts)
        {
            const int kept = PluginTwins::keptLengthOf(text, text.fromFirstOccurrenceOf(",", true, false));
            shown.add(NamesakeText::fit(text, kept, font, width, texts));
            EXPECT_LE(font.getStringWidthFloat(shown[shown.size() - 1]), width) << shown[shown.size() - 1];
        }
        for (int i = 0; i < shown.size(); ++i)
            for (int j = i + 1; j < shown.size(); ++j)
                EXPECT_NE(shown[i], shown[j]) << texts[i] << " and " << texts[j];
    }
}

namespace
{
// Whether a shown text could stand for a text, as a reader takes it, letter case aside: its runs between
// "..." appear in the text in their order, the first at its start unless it starts with "...", the last at
// its end unless it ends with "..."; one shown whole stands for itself.
bool couldStandFor(const juce::String& shown, const juce::String& text)
{
    const auto runs = juce::StringArray::fromTokens(shown.toUpperCase().replace("...", "\n"), "\n", {});
    const auto upper = text.toUpperCase();
    if (runs.size() == 1)
        return upper == runs[0];
    int at = runs[0].length();
    if (!upper.startsWith(runs[0]))
        return false;
    for (int r = 1; r < runs.size() - 1; ++r)
    {
        const int found = upper.indexOf(at, runs[r]);
        if (found < 0)
            return false;
        at = found + runs[r].length();
    }
    return upper.length() - runs[runs.size() - 1].length() >= at && upper.endsWith(runs[runs.size() - 1]);
}
} // namespace

// Copies of the variants of two plug-ins of one start, in a room where one run from the middle tells none
// apart: each keeps more runs, drawn narrower where only that lets it read apart, and no narrower than
// it may be; each could stand for its own text only. Alone, it is shortened as before.
TEST(NamesakeText, WhereOneRunIsNotEnoughMoreRunsTellCopiesApart)
{
    const juce::Font font(juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain);
    juce::StringArray texts;
    for (const auto* name : {"Sidechain Multiband Compressor", "Sidechain Multiband Dynamic Pro"})
        for (const auto* variant : {"lr", "stereo"})
            for (const auto* folder : {"lsp-plugins", ".vst"})
                texts.add(juce::String(name) + ", " + folder + "/sc-mb-" +
                          (juce::String(name).endsWith("Pro") ? "dyna-processor-" : "compressor-") + variant +
                          ".so (VST)");
    const float width = font.getStringWidthFloat("Sidechain Multi...");
    const float widest = 1.6f * width;
    for (const auto& text : texts)
    {
        const int kept = PluginTwins::keptLengthOf(text, text.fromFirstOccurrenceOf(",", true, false));
        const auto shown = NamesakeText::fit(text, kept, font, width, texts, widest);
        EXPECT_LE(font.getStringWidthFloat(shown), widest) << shown;
        EXPECT_TRUE(couldStandFor(shown, text)) << shown << " for " << text;
        for (const auto& other : texts)
        {
            if (other != text)
            {
                EXPECT_FALSE(couldStandFor(shown, other)) << shown << " for " << text << " and " << other;
            }
        }
    }
    const int kept = PluginTwins::keptLengthOf(texts[0], texts[0].fromFirstOccurrenceOf(",", true, false));
    EXPECT_EQ(NamesakeText::fit(texts[0], kept, font, width, {texts[0]}, widest),
              NamesakeText::fit(texts[0], kept, font, width));
}
