/*
 * Shows one item of a list of text/id pairs in a centred label between two arrow buttons. An arrow
 * click runs onStepping, then moves the selection one step if it stays inside the list, updates
 * the label and tells the listeners. Selecting by index or id updates the label too, but only
 * arrow steps notify. Layout takes the arrow width from the arrow drawing's proportions, and paint
 * fills a rounded background behind the label.
 */
#include "ui/toolkit/TNSelectionList.h"

#include "app/resources/ResourceArchive.h"
#include "ui/toolkit/ListenerRound.h"

std::unique_ptr<juce::DrawableButton> makeArrowButton(ResourceArchive* resources, const juce::String& name,
                                                      const juce::String& drawingPrefix)
{
    auto button = std::make_unique<juce::DrawableButton>(name, juce::DrawableButton::ImageStretched);
    auto normal = resources->loadSVG(drawingPrefix + "_normal");
    auto down = resources->loadSVG(drawingPrefix + "_down");
    // The normal drawing serves as both the normal and the hovered image, and the down drawing as
    // the pressed one.
    button->setImages(normal.get(), normal.get(), down.get());
    return button;
}

TNSelectionList::TNSelectionList(ResourceArchive* archive) : TNComponent(archive)
{
    leftButton = makeArrowButton(resources, "lb", "leftarrow");
    rightButton = makeArrowButton(resources, "rb", "rightarrow");
    for (auto* button : {leftButton.get(), rightButton.get()})
    {
        button->addListener(this);
        addAndMakeVisible(button);
    }
    label.reset(addLabel("No items"));
    label->setJustificationType(juce::Justification::centred);
    label->setColour(juce::Label::textColourId, juce::Colour(0xffffffff));
}

TNSelectionList::~TNSelectionList() = default;

void TNSelectionList::clear()
{
    selectedIndex = -1;
    items.clear();
    // Releases the vector's storage as well as its items.
    items.shrink_to_fit();
    label->setText({}, juce::dontSendNotification);
}

void TNSelectionList::addItem(const juce::String& text, int id)
{
    items.push_back({text, id});
}

juce::String TNSelectionList::getItemText(int index) const
{
    return juce::isPositiveAndBelow(index, (int)items.size()) ? items[(size_t)index].text : juce::String();
}

void TNSelectionList::setSelectedItemIndex(int index, bool notify)
{
    if (index == selectedIndex)
        return;
    selectedIndex = index;
    label->setText(getItemText(index), juce::dontSendNotification);
    if (notify)
        notifyNewestFirst(listeners, [this](TNSelectionListListener& l) { l.selectionListChanged(this); });
}

void TNSelectionList::setSelectedId(int id)
{
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == id)
        {
            setSelectedItemIndex((int)i, false);
            return;
        }
}

void TNSelectionList::addListener(TNSelectionListListener* listener)
{
    addListenerOnce(listeners, listener);
}

void TNSelectionList::buttonClicked(juce::Button* button)
{
    if (onStepping)
        onStepping();
    // At either end an arrow only runs onStepping. With no selection (-1), the left arrow stays
    // put and the right one selects item 0.
    if (button == leftButton.get() && selectedIndex - 1 >= 0)
        setSelectedItemIndex(selectedIndex - 1, true);
    else if (button == rightButton.get() && selectedIndex + 1 < (int)items.size())
        setSelectedItemIndex(selectedIndex + 1, true);
}

juce::Rectangle<int> TNSelectionList::labelArea() const
{
    const int h = getHeight();
    const auto arrow = leftButton->getNormalImage()->getDrawableBounds();
    // The arrow width keeps the drawing's aspect: height 30 with a 20 x 40 drawing gives 15 and a
    // gap of 3, so the label starts at 18 and is the width less 36.
    const int buttonWidth = (int)(h * (arrow.getWidth() / arrow.getHeight()));
    const int gap = juce::roundToInt(0.1 * h);
    return {buttonWidth + gap, 0, getWidth() - 2 * (buttonWidth + gap), h};
}

void TNSelectionList::resized()
{
    const int h = getHeight();
    const auto area = labelArea();
    // Recovers the arrow width by taking the gap back off the label's left edge.
    const int buttonWidth = area.getX() - juce::roundToInt(0.1 * h);
    leftButton->setBounds(0, 0, buttonWidth, h);
    rightButton->setBounds(getWidth() - buttonWidth, 0, buttonWidth, h);
    label->setBounds(area);
}

void TNSelectionList::paint(juce::Graphics& g)
{
    g.setColour(findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(labelArea().toFloat(), 4.0f);
}
