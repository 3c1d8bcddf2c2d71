#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PluginListModel;

// The label of a category in the plug-in browser's tree: a click shows the category's plug-ins in the
// table and marks the label as the selected one.
//
// Threading: message thread only.
class ItemLabel : public juce::Label
{
public:
    ItemLabel(const juce::String& text, juce::TableListBox* table, PluginListModel* model,
              ItemLabel** current);
    ~ItemLabel() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void mouseEnter(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;

    /** What a click does: the table shows this category, this label is marked. */
    void select();

private:
    void showAsSelected(bool selected);

    juce::TableListBox* table;
    PluginListModel* model;
    ItemLabel** current;
    bool pressed = false;
};

// A category of the plug-in browser's tree.
class PluginCategoryItem : public juce::TreeViewItem
{
public:
    PluginCategoryItem(const juce::String& name, bool mightContainSubItems, juce::TableListBox* table,
                       PluginListModel* model, ItemLabel** current);

    bool mightContainSubItems() override { return canContain; }
    std::unique_ptr<juce::Component> createItemComponent() override;
    juce::String getUniqueName() const override { return name; }

private:
    const juce::String name;
    const bool canContain;
    juce::TableListBox* table;
    PluginListModel* model;
    ItemLabel** current;
};
