#pragma once

#include <juce_graphics/juce_graphics.h>

// A hosted editor's sizes in the screen's pixels, the units a plug-in speaks in, against the framework's
// logical units, which the display's scale multiplies (2 on a 200 % desktop, 1.5 on a display Ubuntu runs at
// 150 %). Windows come in whole logical units, and the framework rounds their pixels two ways: the embedding
// gives the window it holds (the one the plug-in's window is put in) the smallest whole number of pixels that
// holds the scaled size, the frame gets the nearest one (halves to even). A logical size is chosen here so
// that both hold the plug-in's own size, never less: at 2x a plug-in of an odd number of pixels has a frame
// one pixel larger than itself, at 1.25x, 1.5x or 1.75x the frame and the embedding's window may each be one
// pixel larger. The plug-in's own window has its own size whatever these are.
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
            while (toPixels(logical) < side || framePixels(logical) < side)
                ++logical;
            return logical;
        };
        return {fit(pixels.x), fit(pixels.y)};
    }

    // What the embedding gives the plug-in's window of an editor of this logical size.
    juce::Point<int> toPixels(juce::Point<int> logical) const
    {
        return {toPixels(logical.x), toPixels(logical.y)};
    }

    // The frame of a window of this logical size.
    juce::Point<int> framePixels(juce::Point<int> logical) const
    {
        return {framePixels(logical.x), framePixels(logical.y)};
    }

private:
    int toPixels(int logical) const { return (juce::Rectangle<int>(0, 0, logical, 1) * scale).getWidth(); }
    int framePixels(int logical) const { return juce::roundToInt((float)logical * (float)scale); }
};
