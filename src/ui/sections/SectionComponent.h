#pragma once

#include "ui/toolkit/TNComponent.h"

class TonverraInterface;

// Base of every setting section: a light grey panel over the controller's resources. Sections lay out
// rows of a label and a control under a 22-pixel header; SectionComponent::Grid holds the columns they
// share.
//
// Threading: message thread only.
class SectionComponent : public TNComponent
{
public:
    explicit SectionComponent(TonverraInterface* controller);

    void paint(juce::Graphics& g) override;

    // The columns of a section of width w: rows of height 22 from y 27, 27 apart.
    struct Grid
    {
        explicit Grid(int w);

        static constexpr int margin = 4, rowHeight = 22, rowStep = 27, firstRow = 27;
        static int row(int index) { return firstRow + index * rowStep; }
        // The height of a section of this many rows: its last row and the margin below it.
        static int heightFor(int rows) { return row(rows - 1) + rowHeight + margin; }

        juce::Rectangle<int> label(int y) const { return {margin, y, labelWidth, rowHeight}; }
        // A label that ends before a button or icon standing at the right end of the label column.
        juce::Rectangle<int> labelBefore(int y, int controlX) const
        {
            return {margin, y, controlX - margin - margin, rowHeight};
        }
        // The control column less a button of this width at its right end, and that button.
        juce::Rectangle<int> controlBeside(int y, int buttonWidth) const
        {
            return control(y).withTrimmedRight(buttonWidth + margin);
        }
        juce::Rectangle<int> buttonBeside(int y, int buttonWidth) const
        {
            return control(y).removeFromRight(buttonWidth);
        }
        juce::Rectangle<int> control(int y) const { return {controlX, y, controlWidth, rowHeight}; }
        juce::Rectangle<int> half(int index, int y) const;
        juce::Rectangle<int> third(int index, int y) const;

        int width, labelWidth, controlX, controlWidth, halfWidth, thirdWidth;
    };

protected:
    // Keeps x, y and width; the height becomes the larger of contentBottom and the parent's height, so the
    // sections of one row of the advanced page can be stretched alike. A section ends a margin below its
    // last row: the advanced page's rows fit the smaller windows only without empty space.
    void fitHeight(int contentBottom);

    TonverraInterface* const controller;
};
