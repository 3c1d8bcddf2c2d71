/*
 * Gives each tree category a label that, on a completed click, points the shared table at the
 * category's model and marks itself selected. Items pass their name, table, model and a shared
 * current-label slot to each label they create; that slot is how a new selection unmarks the
 * previous label.
 */
#include "ui/plugins/PluginCategoryItem.h"

#include "ui/plugins/PluginListModel.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
const juce::Colour idleText(0xff555555), idleBackground(0x00ffffff);
}

ItemLabel::ItemLabel(const juce::String& text, juce::TableListBox* t, PluginListModel* m, ItemLabel** c)
    : juce::Label({}, text), table(t), model(m), current(c)
{
    setSize(100, 30);
    setFont(juce::Font("sergoe", "Regular", 18.0f));
    setJustificationType(juce::Justification::centredLeft);
    showAsSelected(false);
}

ItemLabel::~ItemLabel()
{
    // Clearing the slot keeps a later select from unmarking a deleted label.
    if (current != nullptr && *current == this)
        *current = nullptr;
}

void ItemLabel::mouseDown(const juce::MouseEvent&)
{
    pressed = true;
}

void ItemLabel::mouseEnter(const juce::MouseEvent&)
{
    pressed = false;
}

// Leaving, like entering, resets pressed, so a press released elsewhere selects nothing.
void ItemLabel::mouseExit(const juce::MouseEvent&)
{
    pressed = false;
}

void ItemLabel::mouseUp(const juce::MouseEvent&)
{
    if (pressed)
        select();
    pressed = false;
}

void ItemLabel::select()
{
    if (table == nullptr)
        return;
    // A null model leaves the table's model as it is, and an unchanged model is not set again.
    if (model != nullptr && table->getModel() != model)
    {
        table->setModel(model);
        table->updateContent();
    }
    table->repaint();
    if (current != nullptr)
    {
        if (*current != nullptr && *current != this)
            (*current)->showAsSelected(false);
        *current = this;
    }
    showAsSelected(true);
}

void ItemLabel::showAsSelected(bool selected)
{
    setColour(juce::Label::textColourId, selected ? juce::Colours::white : idleText);
    setColour(juce::Label::backgroundColourId, selected ? accentColour : idleBackground);
}

PluginCategoryItem::PluginCategoryItem(const juce::String& itemName, bool mightContain, juce::TableListBox* t,
                                       PluginListModel* m, ItemLabel** c)
    : name(itemName), canContain(mightContain), table(t), model(m), current(c)
{
}

std::unique_ptr<juce::Component> PluginCategoryItem::createItemComponent()
{
    return std::make_unique<ItemLabel>(name, table, model, current);
}
