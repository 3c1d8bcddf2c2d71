#pragma once

#include <juce_graphics/juce_graphics.h>

// The program's two faces, served from the resource archive by the look and feel: "bebas" for titles,
// labels, buttons, lists and slider values, "sergoe" for running text.
const juce::String& bebasFaceName();
const juce::String& sergoeFaceName();

// Heights are clamped to 0.1 ... 10000, as the framework's fonts expect.
float clampFontHeight(float height);

// The bebas face, plain, at this height.
juce::Font bebasFont(float height);
// The sergoe face, style "Regular", at this height.
juce::Font sergoeFont(float height);
