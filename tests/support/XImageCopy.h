// A copy of what an X server gave for a window or screen area, as an image the tests can save and probe.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Copies the shot's pixels (24-bit TrueColor, as Xvfb gives) and lets go of the shot.
inline juce::Image copyAndDestroyXImage(XImage* shot, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel(shot, x, y);
            image.setPixelAt(x, y,
                             juce::Colour((juce::uint8)((pixel >> 16) & 0xff),
                                          (juce::uint8)((pixel >> 8) & 0xff), (juce::uint8)(pixel & 0xff)));
        }
    XDestroyImage(shot);
    return image;
}
