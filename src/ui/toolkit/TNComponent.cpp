/*
 * Implements the base panel's widget factories. Each one allocates a widget, wires an optional
 * listener, applies the program's font, colour and tooltip, and passes the widget through
 * addWidget, which makes it a visible child without the panel taking ownership. Toggle and radio
 * factories build on the text button's setup. The free addComboBox does the same for any parent
 * and can style a box made elsewhere.
 */
#include "ui/toolkit/TNComponent.h"

#include "app/resources/ResourceArchive.h"
#include "ui/toolkit/ScalableSVG.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"

namespace
{
// Names every drawable button of the process uniquely: "DrawableButton1", "DrawableButton2", ...
int drawableButtonCount = 1;
} // namespace

// Label text is dark grey; sliders get a mid-grey background in addSlider.
const juce::Colour TNComponent::labelTextColour(0xff555555);
const juce::Colour TNComponent::sliderBackgroundColour(0xff808080);

TNComponent::TNComponent(ResourceArchive* archive) : resources(archive) {}

juce::Label* TNComponent::addLabel(const juce::String& text)
{
    auto* label = new TNLabel({}, text);
    label->setFont(bebasFont(30.0f));
    label->setColour(juce::Label::textColourId, labelTextColour);
    label->setTooltip({});
    label->setJustificationType(juce::Justification::verticallyCentred);
    return addWidget(label);
}

juce::TextButton* TNComponent::addTextButton(juce::Button::Listener* listener, const juce::String& text,
                                             const juce::String& tooltip)
{
    auto* button = new juce::TextButton();
    // Here and in the other button factories the listener is optional; a null one leaves the
    // button unwired.
    if (listener != nullptr)
        button->addListener(listener);
    button->setButtonText(text);
    button->setTooltip(tooltip);
    return addWidget(button);
}

juce::TextButton* TNComponent::addToggleButton(juce::Button::Listener* listener, const juce::String& text,
                                               const juce::String& tooltip)
{
    auto* button = addTextButton(listener, text, tooltip);
    // Each click flips the toggle state, which the listener can read from the button.
    button->setClickingTogglesState(true);
    return button;
}

juce::TextButton* TNComponent::addRadioButton(juce::Button::Listener* listener, const juce::String& text,
                                              const juce::String& tooltip)
{
    auto* button = addToggleButton(listener, text, tooltip);
    // Every radio button made here gets group 1, so within one parent, turning one on turns off
    // the others made by this factory.
    button->setRadioGroupId(1);
    return button;
}

juce::HyperlinkButton* TNComponent::addHyperlink(juce::Button::Listener* listener, const juce::String& text,
                                                 const juce::String& tooltip)
{
    // The link is given no URL, so what a click does is left to the listener.
    auto* link = new juce::HyperlinkButton(text, juce::URL());
    if (listener != nullptr)
        link->addListener(listener);
    link->setFont(juce::Font(), false, juce::Justification::left);
    link->setTooltip(tooltip);
    return addWidget(link);
}

juce::ImageComponent* TNComponent::addImage(const juce::Image& image, const juce::String& tooltip)
{
    auto* component = new juce::ImageComponent();
    component->setImage(image);
    component->setTooltip(tooltip);
    return addWidget(component);
}

juce::TextEditor* TNComponent::addTextEditor(const juce::String& text, int fontHeight,
                                             const juce::String& tooltip, bool enabled, bool multiLine)
{
    // Zero as the second argument means no password character, so typed text is shown as it is.
    auto* editor = new juce::TextEditor({}, 0);
    editor->setFont(sergoeFont((float)fontHeight));
    editor->setMultiLine(multiLine, multiLine);
    editor->setEnabled(enabled);
    editor->setText(text, true);
    // Setting the font above only governs text added later, so the font is applied again to the
    // text just set.
    editor->applyFontToAllText(sergoeFont((float)fontHeight));
    editor->setTooltip(tooltip);
    return addWidget(editor);
}

juce::DrawableButton* TNComponent::addDrawableButton(juce::Button::Listener* listener,
                                                     const juce::Drawable* drawable,
                                                     const juce::String& tooltip)
{
    // Reading and incrementing the counter in one step gives each button a new number from 1
    // upward, shared by all panels of the process.
    const int number = drawableButtonCount++;
    auto* button = new juce::DrawableButton("DrawableButton" + juce::String(number),
                                            juce::DrawableButton::ImageStretched);
    if (listener != nullptr)
        button->addListener(listener);
    button->setImages(drawable);
    button->setTooltip(tooltip);
    return addWidget(button);
}

TNList* TNComponent::addList(TNListListener* listener, const juce::String& tooltip)
{
    auto* list = new TNList(resources);
    list->addListener(listener);
    // The tooltip goes on both the combo box and the selection list inside the list, so it shows
    // over either of them.
    list->comboBox->setTooltip(tooltip);
    list->selectionList->setTooltip(tooltip);
    return addWidget(list);
}

TNSelectionList* TNComponent::addSelectionList(TNSelectionListListener* listener)
{
    auto* list = new TNSelectionList(resources);
    list->addListener(listener);
    list->setTooltip({});
    return addWidget(list);
}

TNHeaderComponent* TNComponent::addHeader(const juce::String& title, TNHeaderListener* listener)
{
    return addWidget(new TNHeaderComponent(resources, title, listener));
}

TNSlider* TNComponent::addSlider(juce::Slider::Listener* listener, double minimum, double maximum,
                                 double interval, const juce::String& tooltip)
{
    auto* slider = new TNSlider(resources, minimum, maximum, interval);
    // The listener and tooltip go to the inner slider member, not to the TNSlider wrapper.
    if (listener != nullptr)
        slider->slider.addListener(listener);
    slider->slider.setTooltip(tooltip);
    slider->slider.setColour(juce::Slider::backgroundColourId, sliderBackgroundColour);
    return addWidget(slider);
}

ScalableSVG* TNComponent::addScalableSVG(const juce::String& drawableName)
{
    // If loadSVG returns null, ScalableSVG becomes an empty component.
    return addWidget(new ScalableSVG(resources->loadSVG(drawableName)));
}

juce::ComboBox* addComboBox(juce::Component& parent, juce::ComboBox::Listener* listener,
                            const juce::String& tooltip, juce::ComboBox* box)
{
    // A box made by the caller is only styled and added. Otherwise a new unnamed box is allocated.
    // In both cases the caller keeps ownership.
    if (box == nullptr)
        box = new juce::ComboBox(juce::String());
    if (listener != nullptr)
        box->addListener(listener);
    box->setColour(juce::ComboBox::textColourId, juce::Colour(0xffffffff));
    box->setOpaque(false);
    box->setTooltip(tooltip);
    parent.addAndMakeVisible(box);
    return box;
}
