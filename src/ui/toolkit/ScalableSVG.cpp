/*
 * Keeps a drawing and the float area it is stretched into when painted. The setters recompute that
 * area from the drawing's own proportions and resize the component to match.
 */
#include "ui/toolkit/ScalableSVG.h"

ScalableSVG::ScalableSVG(std::unique_ptr<juce::Drawable> d) : drawable(std::move(d))
{
    if (drawable != nullptr)
        area = drawable->getDrawableBounds();
    setSize((int)area.getWidth(), (int)area.getHeight());
}

void ScalableSVG::setWidthKeepingAspect(float width)
{
    const auto bounds = drawable != nullptr ? drawable->getDrawableBounds() : juce::Rectangle<float>();
    // Without a drawing, or with empty bounds, nothing changes; this also keeps the ratio below
    // from dividing by zero.
    if (bounds.isEmpty())
        return;
    // A 200 by 50 drawing set to width 100 gets height roundToInt(100 * 50 / 200) = 25.
    const int height = juce::roundToInt(width * bounds.getHeight() / bounds.getWidth());
    area = {0.0f, 0.0f, width, (float)height};
    setSize((int)width, height);
}

void ScalableSVG::setHeightKeepingAspect(float height)
{
    const auto bounds = drawable != nullptr ? drawable->getDrawableBounds() : juce::Rectangle<float>();
    if (bounds.isEmpty())
        return;
    const int width = juce::roundToInt(height * bounds.getWidth() / bounds.getHeight());
    area = {0.0f, 0.0f, (float)width, height};
    setSize(width, (int)height);
}

void ScalableSVG::paint(juce::Graphics& g)
{
    if (drawable != nullptr)
        drawable->drawWithin(g, area, juce::RectanglePlacement::stretchToFit, 1.0f);
}
