#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component as a window does: only the areas asked to be repainted since the last paint, over
// what was painted before, so that an area nobody repaints keeps stale pixels.
class IncrementalCanvas : public juce::CachedComponentImage
{
public:
    IncrementalCanvas(juce::Component& c, float scale)
        : component(c), scale(scale), image(juce::Image::ARGB, juce::roundToInt(scale * (float)c.getWidth()),
                                            juce::roundToInt(scale * (float)c.getHeight()), true)
    {
        dirty.add(component.getLocalBounds());
    }

    // Paints what was asked for since the last call.
    const juce::Image& paintDirtyAreas()
    {
        juce::Graphics g(image);
        g.addTransform(juce::AffineTransform::scale(scale));
        g.reduceClipRegion(dirty);
        dirty.clear();
        if (!g.isClipEmpty())
            component.paintEntireComponent(g, true);
        return image;
    }

    void paint(juce::Graphics&) override {}
    bool invalidateAll() override
    {
        dirty.add(component.getLocalBounds());
        return false;
    }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        dirty.add(area);
        return false;
    }
    void releaseResources() override {}

private:
    juce::Component& component;
    const float scale;
    juce::Image image;
    juce::RectangleList<int> dirty;
};
