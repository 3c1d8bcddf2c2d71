#pragma once

#include "ui/toolkit/TNListeners.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ResourceArchive;
class TNHeaderComponent;
class TNSlider;
class ScalableSVG;

// Base of the program's own panels: holds the controller's resource archive (not owned; it outlives every
// panel) and offers factory functions that make the standard widgets with the program's fonts and colours.
//
// Every factory function makes the widget, attaches the listener when one is given, applies its settings,
// makes it visible and adds it on top of the panel's children. The caller owns the returned widget and
// deletes it in its own destructor.
//
// Threading: message thread only.
class TNComponent : public juce::Component
{
public:
    explicit TNComponent(ResourceArchive* resources);

    // Opens the panel's interactive help; panels with help override it.
    virtual void showHelp() {}

    ResourceArchive* getResources() const { return resources; }

    juce::Label* addLabel(const juce::String& text);
    juce::TextButton* addTextButton(juce::Button::Listener* listener, const juce::String& text,
                                    const juce::String& tooltip);
    juce::TextButton* addToggleButton(juce::Button::Listener* listener, const juce::String& text,
                                      const juce::String& tooltip);
    // A toggle in radio group 1.
    juce::TextButton* addRadioButton(juce::Button::Listener* listener, const juce::String& text,
                                     const juce::String& tooltip);
    juce::HyperlinkButton* addHyperlink(juce::Button::Listener* listener, const juce::String& text,
                                        const juce::String& tooltip);
    juce::ImageComponent* addImage(const juce::Image& image, const juce::String& tooltip);
    juce::TextEditor* addTextEditor(const juce::String& text, int fontHeight, const juce::String& tooltip,
                                    bool enabled, bool multiLine);
    // The button keeps its own copy of the drawable.
    juce::DrawableButton* addDrawableButton(juce::Button::Listener* listener, const juce::Drawable* drawable,
                                            const juce::String& tooltip);
    TNList* addList(TNListListener* listener, const juce::String& tooltip);
    TNSelectionList* addSelectionList(TNSelectionListListener* listener);
    // A null listener gives a header without help button.
    TNHeaderComponent* addHeader(const juce::String& title, TNHeaderListener* listener);
    TNSlider* addSlider(juce::Slider::Listener* listener, double minimum, double maximum, double interval,
                        const juce::String& tooltip);
    ScalableSVG* addScalableSVG(const juce::String& drawableName);

    static const juce::Colour labelTextColour, sliderBackgroundColour;

protected:
    ResourceArchive* const resources;

private:
    template <typename Widget> Widget* addWidget(Widget* widget)
    {
        addAndMakeVisible(widget);
        return widget;
    }
};

// A combo box with white text, not opaque, added to parent; TNList and the audio device selector use it.
// The box is made here unless one is given.
juce::ComboBox* addComboBox(juce::Component& parent, juce::ComboBox::Listener* listener,
                            const juce::String& tooltip, juce::ComboBox* box = nullptr);
