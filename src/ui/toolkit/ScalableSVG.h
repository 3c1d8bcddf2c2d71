#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// A drawing stretched into an area that keeps, or is given, its proportions.
//
// Threading: message thread only.
class ScalableSVG : public juce::Component
{
public:
    // Sized to the drawing's own bounds; a null drawing gives an empty component.
    explicit ScalableSVG(std::unique_ptr<juce::Drawable> drawable);

    void setWidthKeepingAspect(float width);
    void setHeightKeepingAspect(float height);

    juce::Rectangle<float> getArea() const { return area; }
    void paint(juce::Graphics& g) override;

private:
    std::unique_ptr<juce::Drawable> drawable;
    juce::Rectangle<float> area;
};
