#pragma once

#include "ui/toolkit/TNComponent.h"
#include "ui/toolkit/TNListeners.h"

// A titled box of the essential page: a large light title with a help button beside it over a dark
// rounded panel that holds rows of a label and a control.
//
// Threading: message thread only.
class SimpleSection : public TNComponent, public juce::Button::Listener
{
public:
    SimpleSection(const juce::String& title, ResourceArchive* resources, SimpleSectionListener* listener);
    ~SimpleSection() override;

    // The rows of this section: from below the title, with the row height of the window layout in use.
    struct Rows
    {
        int top, rowHeight, innerWidth, labelWidth, valueX, valueWidth, halfWidth, thirdWidth;
        juce::Rectangle<int> label(int y) const { return {6, y, labelWidth, rowHeight}; }
        // A label that ends before a button or icon standing at the right end of the label column.
        juce::Rectangle<int> labelBefore(int y, int controlX) const
        {
            return {6, y, controlX - 4 - 6, rowHeight};
        }
        juce::Rectangle<int> value(int y) const { return {valueX, y, valueWidth, rowHeight}; }
        juce::Rectangle<int> half(int i, int y) const
        {
            return {valueX + i * (halfWidth + 6), y, halfWidth, rowHeight};
        }
        juce::Rectangle<int> third(int i, int y) const
        {
            return {valueX + i * (thirdWidth + 6), y, thirdWidth, rowHeight};
        }
        int row(int index) const { return top + index * (rowHeight + 5); }
    };
    Rows makeRowLayout() const;

    // The height of the title.
    int titleBottom() const { return titleLabel->getBottom(); }
    // Sets the height to the lowest child's bottom + 10.
    void fitHeightToChildren();

    juce::Label& getTitleLabel() { return *titleLabel; }
    juce::DrawableButton& getHelpButton() { return *helpButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // When set, each layout ends by laying the parent out again.
    bool relayParent = false;

private:
    std::unique_ptr<juce::Label> titleLabel;
    std::unique_ptr<juce::DrawableButton> helpButton;
    SimpleSectionListener* const listener;
};

// The dark band under the essential page's note buttons.
class NotesBackground : public juce::Component
{
public:
    void paint(juce::Graphics& g) override;
};
