#pragma once

#include "ui/toolkit/TNSelectionList.h"

// The choice widget of the panels: a combo box and a selection list with the same items, of which the
// window layout in use decides which one shows (the selection list under the touch layouts 3, 4 and 5).
// The two are kept in step and every change reaches this list's listeners, newest first.
//
// Users that rebuild the choices clear and fill comboBox and selectionList alike, then select here.
// A list whose choices can change behind its back rebuilds them in onOpening.
//
// Threading: message thread only.
class TNList : public TNComponent,
               public juce::ComponentListener,
               public juce::ComboBox::Listener,
               public TNSelectionListListener
{
public:
    explicit TNList(ResourceArchive* resources);
    ~TNList() override;

    void addListener(TNListListener* listener);
    // Adds each item to both views, with ids from firstItemId on.
    void addItemList(const juce::StringArray& items, int firstItemId);

    juce::String getText() const;
    // The combo box shows its chosen item whole on one line.
    bool showsItemOnOneLine() const;
    juce::String getItemText(int index) const;

    // Listeners are told when notify is set, even when the index was already selected.
    void setSelectedItemIndex(int index, bool notify);
    void setSelectedId(int id, bool notify);

    bool usesSelectionListView() const { return usesSelectionList == 1; }

    void resized() override;
    void componentMovedOrResized(juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged(juce::Component& component) override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void selectionListChanged(TNSelectionList* list) override;

    std::unique_ptr<juce::ComboBox> comboBox;
    std::unique_ptr<TNSelectionList> selectionList;

    // Runs just before the user sees the choices: as the combo box's menu opens, and before an arrow
    // of the selection list steps.
    std::function<void()> onOpening;

private:
    void notifyListeners();

    int usesSelectionList = 0;
    std::vector<TNListListener*> listeners;
};
