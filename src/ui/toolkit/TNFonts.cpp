/*
 * Builds the program's fonts from two fixed face names, each held in a static made once on first
 * use, and clamps every requested height.
 */
#include "ui/toolkit/TNFonts.h"

const juce::String& bebasFaceName()
{
    static const juce::String name("bebas");
    return name;
}

const juce::String& sergoeFaceName()
{
    static const juce::String name("sergoe");
    return name;
}

float clampFontHeight(float height)
{
    // A height of 0 becomes 0.1, and 20000 becomes 10000.
    return juce::jlimit(0.1f, 10000.0f, height);
}

juce::Font bebasFont(float height)
{
    return juce::Font(bebasFaceName(), clampFontHeight(height), juce::Font::plain);
}

juce::Font sergoeFont(float height)
{
    return juce::Font(sergoeFaceName(), "Regular", clampFontHeight(height));
}
