#pragma once

#include <juce_graphics/juce_graphics.h>

// A hosted editor's sizes in the screen's pixels, the units a plug-in speaks in, against the framework's
// logical units, which the display's scale multiplies (2 on a 200 % desktop). The embedding gives the
// plug-in's window the smallest pixel size that holds the logical one; a logical size is chosen here so
// that the plug-in's window gets at least its own size, never less. Windows come in whole logical units: at
// 2x a plug-in of an odd number of pixels has a frame one pixel larger than itself.
//
// Threading: any thread; it only computes.
struct EditorPixels
{
    double scale = 1.0;

    juce::Point<int> toLogical(juce::Point<int> pixels) const
    {
        const auto fit = [this](int side)
        {
            auto logical = juce::jmax(1, (int)std::floor(side / scale));
            while (toPixels(logical) < side)
                ++logical;
            return logical;
        };
        return {fit(pixels.x), fit(pixels.y)};
    }

    juce::Point<int> toPixels(juce::Point<int> logical) const
    {
        return {toPixels(logical.x), toPixels(logical.y)};
    }

private:
    // As the embedding rounds: the smallest whole number of pixels that holds the scaled side.
    int toPixels(int logical) const { return (juce::Rectangle<int>(0, 0, logical, 1) * scale).getWidth(); }
};
