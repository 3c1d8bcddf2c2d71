/*
 * Keeps a combo box and a selection list holding the same items as one choice widget. resized
 * shows one of them according to the current layout. The list listens to its own component events,
 * so both children follow its bounds and only the view in use follows its visibility. A change in
 * either view is copied quietly into the other and then reported once to the listeners. Each view
 * calls onOpening before it shows choices: the combo box as its menu opens, the selection list as
 * it steps.
 */
#include "ui/toolkit/TNList.h"

#include "ui/toolkit/CurrentLayout.h"
#include "ui/toolkit/ListenerRound.h"
#include "ui/toolkit/TNLabel.h"

namespace
{
// Runs its list's onOpening before the menu is built from the items.
class OpeningComboBox : public juce::ComboBox
{
public:
    explicit OpeningComboBox(const std::function<void()>& openingToUse) : opening(openingToUse) {}

    void showPopup() override
    {
        if (opening)
            opening();
        juce::ComboBox::showPopup();
    }

private:
    // Bound to the owning list's onOpening member, so a handler assigned after construction is
    // still the one called.
    const std::function<void()>& opening;
};
} // namespace

TNList::TNList(ResourceArchive* archive) : TNComponent(archive)
{
    comboBox.reset(addComboBox(*this, this, {}, new OpeningComboBox(onOpening)));
    selectionList.reset(addSelectionList(this));
    selectionList->onStepping = [this]
    {
        if (onOpening)
            onOpening();
    };
    selectionList->setVisible(false);
    // Listening to itself lets componentMovedOrResized and componentVisibilityChanged size and
    // show the children; the destructor detaches it again.
    addComponentListener(this);
}

TNList::~TNList()
{
    removeComponentListener(this);
}

void TNList::addListener(TNListListener* listener)
{
    addListenerOnce(listeners, listener);
}

void TNList::addItemList(const juce::StringArray& items, int firstItemId)
{
    for (int i = 0; i < items.size(); ++i)
    {
        comboBox->addItem(items[i], firstItemId + i);
        selectionList->addItem(items[i], firstItemId + i);
    }
}

juce::String TNList::getText() const
{
    return comboBox->getText();
}

bool TNList::showsItemOnOneLine() const
{
    for (auto* child : comboBox->getChildren())
        if (auto* label = dynamic_cast<TNLabel*>(child))
            return label->showsWholeText();
    return true;
}

juce::String TNList::getItemText(int index) const
{
    return comboBox->getItemText(index);
}

void TNList::setSelectedItemIndex(int index, bool notify)
{
    // The index is turned into the combo box's id and set without a notification, so
    // comboBoxChanged does not run and listeners hear at most once, from here.
    comboBox->setSelectedId(comboBox->getItemId(index), juce::dontSendNotification);
    selectionList->setSelectedItemIndex(index, false);
    if (notify)
        notifyListeners();
}

void TNList::setSelectedId(int id, bool notify)
{
    comboBox->setSelectedId(id, juce::dontSendNotification);
    selectionList->setSelectedId(id);
    if (notify)
        notifyListeners();
}

void TNList::notifyListeners()
{
    notifyNewestFirst(listeners, [this](TNListListener& l) { l.listChanged(this); });
}

void TNList::resized()
{
    // usesSelectionList starts at 0, so the views swap only on the first resize after the layout
    // has moved across the touch boundary.
    const bool touchLayout = currentLayoutId == 3 || currentLayoutId == 4 || currentLayoutId == 5;
    if (touchLayout && usesSelectionList != 1)
    {
        // The view being swapped in takes the old view's visibility, so a list that is hidden
        // stays hidden.
        const bool visible = comboBox->isVisible();
        usesSelectionList = 1;
        comboBox->setVisible(false);
        selectionList->setVisible(visible);
    }
    else if (!touchLayout && usesSelectionList != 0)
    {
        const bool visible = selectionList->isVisible();
        usesSelectionList = 0;
        comboBox->setVisible(visible);
        selectionList->setVisible(false);
    }
}

void TNList::componentMovedOrResized(juce::Component& component, bool, bool)
{
    if (&component != this)
        return;
    comboBox->setBounds(getLocalBounds());
    selectionList->setBounds(getLocalBounds());
}

void TNList::componentVisibilityChanged(juce::Component& component)
{
    if (&component != this)
        return;
    if (usesSelectionList == 1)
        selectionList->setVisible(isVisible());
    else
        comboBox->setVisible(isVisible());
}

void TNList::comboBoxChanged(juce::ComboBox*)
{
    // The combo box has already changed, so only the selection list is updated, and listeners are
    // told.
    selectionList->setSelectedItemIndex(comboBox->getSelectedItemIndex(), false);
    notifyListeners();
}

void TNList::selectionListChanged(TNSelectionList*)
{
    int index = selectionList->getSelectedItemIndex();
    // An index at or past the item count means no item: with 3 items, index 3 becomes -1 and sets
    // id 0, which clears the combo box's choice.
    if (index >= selectionList->getNumItems())
        index = -1;
    comboBox->setSelectedId(index >= 0 ? comboBox->getItemId(index) : 0, juce::dontSendNotification);
    notifyListeners();
}
