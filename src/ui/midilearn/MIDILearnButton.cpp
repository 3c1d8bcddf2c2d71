/*
 * A toggle button laid over a learnable control, covering it in a parent overlay and following it
 * as the control moves or resizes. Clicking it on arms the controller to learn a MIDI control for
 * the setting code; clicking it off clears the current binding and the learn target. The caption
 * shows the bound CC number, "Not Assigned", or that it is waiting. The controller's
 * control-change notice ends learning for this code and refreshes every caption. The constructor
 * registers with the target and the controller, and the destructor removes both registrations.
 */
#include "ui/midilearn/MIDILearnButton.h"

#include "app/SettingInfo.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
const char* const offTooltip = "Click to assign a MIDI control to this action";
const char* const armedTooltip = "Use a MIDI control to assign to this action. Click or press Backspace to "
                                 "clear the assigned MIDI control.";

// A component's position summed up its parent chain to the top-level component.
juce::Point<int> positionInTopLevel(const juce::Component& component)
{
    juce::Point<int> position;
    // The loop includes the component itself and stops at the component with no parent.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        position += c->getPosition();
    return position;
}
} // namespace

MIDILearnButton::MIDILearnButton(juce::Component* targetControl, juce::Component* endControl, int settingCode,
                                 TonverraInterface* owner)
    : juce::Button("midilearnbutton"), target(targetControl), end(endControl), code(settingCode),
      controller(owner)
{
    // A null target is allowed; place then leaves the button where it is.
    if (target != nullptr)
        target->addComponentListener(this);
    controller->addControlObserver(this);
    setTooltip(offTooltip);
    setClickingTogglesState(true);
    addListener(this);
}

MIDILearnButton::~MIDILearnButton()
{
    if (target != nullptr)
        target->removeComponentListener(this);
    controller->removeControlObserver(this);
}

juce::String MIDILearnButton::getCaption() const
{
    if (getToggleState())
        return "Waiting for CC..";
    const int bound = controller->getLearnedController(code);
    // A negative result means no binding; a binding of 7 gives "CC #7".
    return bound < 0 ? juce::String("Not Assigned") : "CC #" + juce::String(bound);
}

juce::Font MIDILearnButton::getCaptionFont()
{
    return sergoeFont(14.0f);
}

void MIDILearnButton::place()
{
    auto* overlay = getParentComponent();
    if (overlay == nullptr || target == nullptr)
        return;
    // Subtracting the two top-level positions gives the target's place in the overlay's
    // coordinates, however deeply either one is nested.
    const auto at = positionInTopLevel(*target) - positionInTopLevel(*overlay);
    int w = target->getWidth(), h = target->getHeight();
    // The end control stretches the cover from the target's top-left to the end's bottom-right;
    // both are read in their own parents' coordinates.
    if (end != nullptr)
    {
        w = end->getRight() - target->getX();
        h = end->getBottom() - target->getY();
    }
    // One pixel more on each side, so the outline covers the control's edges.
    setBounds(at.x - 1, at.y - 1, w + 2, h + 2);
}

void MIDILearnButton::componentMovedOrResized(juce::Component&, bool, bool)
{
    place();
}

void MIDILearnButton::paintButton(juce::Graphics& g, bool mouseOver, bool)
{
    // Opaque, so that the covered control's own text never shows through the caption, and a light tint
    // of the accent on the darkened page, so that every learnable setting stands out; lighter still under
    // the pointer. The armed one is green.
    const bool armed = getToggleState();
    auto colour = armed ? juce::Colour(0xff008000) : accentColour.brighter(1.0f);
    if (mouseOver)
        colour = colour.brighter(0.3f);
    const auto area = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(colour);
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(armed ? juce::Colours::white : accentColour);
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
    g.setFont(getCaptionFont());
    g.setColour(armed ? juce::Colours::white : juce::Colour(0xff202020));
    g.drawText(getCaption(), getLocalBounds(), juce::Justification::centred, false);
    // The tooltip is reset on each paint so that it follows the toggle state.
    setTooltip(armed ? armedTooltip : offTooltip);
}

void MIDILearnButton::buttonClicked(juce::Button*)
{
    const bool on = getToggleState();
    // Toggling off an armed button removes any binding, so clicking while armed clears the
    // assignment.
    if (!on)
    {
        const int bound = controller->getLearnedController(code);
        if (bound >= 0)
            controller->removeLearnedController(bound);
    }
    controller->setLearnTarget(on ? code : (int)SettingInfo::none);
    repaint();
}

void MIDILearnButton::controlChangedByMidi(int changedCode, float)
{
    // Only a change to this button's own code, and only while it is armed, ends learning.
    if (changedCode == code && getToggleState())
    {
        // Learning of this setting has completed.
        setToggleState(false, juce::dontSendNotification);
        // Clearing the learn target stops later CC messages from binding again.
        controller->setLearnTarget(SettingInfo::none);
    }
    // Repaints on every change so that the caption shows the latest binding.
    repaint();
}
