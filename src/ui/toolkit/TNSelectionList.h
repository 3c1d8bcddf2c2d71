#pragma once

#include "ui/toolkit/TNComponent.h"

#include <functional>
#include <memory>
#include <vector>

// One item at a time between a left and a right arrow button, stepped with the arrows; suits small touch
// layouts. Listeners are told newest first and cannot be removed.
//
// Threading: message thread only.
class TNSelectionList : public TNComponent, public juce::Button::Listener, public juce::SettableTooltipClient
{
public:
    explicit TNSelectionList(ResourceArchive* resources);
    ~TNSelectionList() override;

    // No selection and no items; the label is emptied. Listeners are not told.
    void clear();
    void addItem(const juce::String& text, int id);
    int getNumItems() const { return (int)items.size(); }
    juce::String getItemText(int index) const;
    int getSelectedItemIndex() const { return selectedIndex; }
    juce::String getLabelText() const { return label->getText(); }

    // Nothing happens when index is already selected; an index outside the list shows an empty label.
    void setSelectedItemIndex(int index, bool notify);
    // Selects the first item with this id, without notification; an unknown id changes nothing.
    void setSelectedId(int id);

    void addListener(TNSelectionListListener* listener);

    void buttonClicked(juce::Button* button) override;
    void resized() override;
    void paint(juce::Graphics& g) override;

    std::unique_ptr<juce::DrawableButton> leftButton, rightButton;
    // Runs before an arrow steps, so that the step goes through the items as they are then.
    std::function<void()> onStepping;

private:
    struct Item
    {
        juce::String text;
        int id;
    };

    juce::Rectangle<int> labelArea() const;

    std::unique_ptr<juce::Label> label;
    std::vector<Item> items;
    int selectedIndex = -1;
    std::vector<TNSelectionListListener*> listeners;
};

// Makes an arrow button of a selection list or slider ("lb" or "rb") from the archive's arrow drawings.
std::unique_ptr<juce::DrawableButton> makeArrowButton(ResourceArchive* resources, const juce::String& name,
                                                      const juce::String& drawingPrefix);
