/*
 * Paints the grey section background, stretches a section to at least its parent's height and
 * works out the column widths every section lays its rows out by.
 */
#include "ui/sections/SectionComponent.h"

#include "ui/main/PanelServices.h"

SectionComponent::SectionComponent(TonverraInterface* c)
    : TNComponent(PanelServices::archiveOf(c)), controller(c)
{
}

void SectionComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffc8c8c8));
}

void SectionComponent::fitHeight(int contentBottom)
{
    // With no parent the height is just contentBottom.
    const int parentHeight = getParentComponent() != nullptr ? getParentComponent()->getHeight() : 0;
    setSize(getWidth(), juce::jmax(contentBottom, parentHeight));
}

// For w = 208: labelWidth = round(0.45 × 200) = 90, controlX = 94, controlWidth = 106, halfWidth =
// 51, thirdWidth = 32, all integer-divided.
SectionComponent::Grid::Grid(int w)
    : width(w), labelWidth(juce::roundToInt(0.45 * (w - 8))), controlX(margin + labelWidth),
      controlWidth(w - labelWidth - 12), halfWidth((w - labelWidth - 16) / 2),
      thirdWidth((w - labelWidth - 20) / 3)
{
}

juce::Rectangle<int> SectionComponent::Grid::half(int index, int y) const
{
    return {labelWidth + 4 + index * (halfWidth + 4), y, halfWidth, rowHeight};
}

juce::Rectangle<int> SectionComponent::Grid::third(int index, int y) const
{
    return {labelWidth + 4 + index * (thirdWidth + 4), y, thirdWidth, rowHeight};
}
