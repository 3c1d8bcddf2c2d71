/*
 * Builds the MIDI learn overlay from the advanced page's sections: one learn button per entry of a
 * fixed table of covered controls, plus a close toggle set where the MIDI basics section's own
 * learn button sits. resized moves that toggle by turning the button's position into the overlay's
 * coordinates, then has each learn button place itself. buttonClicked keeps armedButton on the
 * single learn button switched on. keyPressed, hooked onto the top-level window's first child,
 * switches that button off through the same click path.
 */
#include "ui/midilearn/MIDILearnComponent.h"

#include "app/SettingInfo.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/MIDIOutputComponent.h"
#include "ui/sections/MIDIPitchComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/LayoutIntent.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNMeterSlider.h"
#include "ui/toolkit/TNSlider.h"

namespace
{
// Yields null when the section itself is missing, so a table entry for an absent section has no
// target rather than failing.
template <typename Section, typename Member> juce::Component* controlOf(Section* section, Member member)
{
    return section != nullptr ? (section->*member).get() : nullptr;
}
} // namespace

MIDILearnComponent::MIDILearnComponent(AdvancedControlComponent* page, TonverraInterface* owner)
    : TNComponent(PanelServices::archiveOf(owner)), controller(owner)
{
    LayoutIntent::setLiesOverSiblings(*this);
    PanelServices::closeHelp(page);

    // The toggle starts switched on. buttonClicked deletes the overlay on any click of it,
    // whatever its state.
    closeToggle.reset(addTextButton(this, "MIDI Learn", "Disable MIDI Learn"));
    closeToggle->setClickingTogglesState(true);
    closeToggle->setToggleState(true, juce::dontSendNotification);

    auto* recognition = page->recognitionSection.get();
    auto* pitch = page->pitchSection.get();
    auto* basics = page->basicsSection.get();
    auto* output = page->outputSection.get();
    struct Cover
    {
        juce::Component *target, *end;
        int code;
    };
    // Entries hold null targets for missing sections or controls. end is set only for the two rows
    // of buttons the learn button spans.
    const Cover covers[] = {
        {controlOf(recognition, &RecognitionComponent::sensitivitySlider), nullptr, SettingInfo::sensitivity},
        {controlOf(recognition, &RecognitionComponent::predictionSlider), nullptr,
         SettingInfo::pitchPrediction},
        {controlOf(pitch, &MIDIPitchComponent::disabledButton),
         controlOf(pitch, &MIDIPitchComponent::enabledButton), SettingInfo::pitchBends},
        {controlOf(pitch, &MIDIPitchComponent::rangeSlider), nullptr, SettingInfo::pitchBendRange},
        {controlOf(pitch, &MIDIPitchComponent::shiftSlider), nullptr, SettingInfo::pitchShift},
        {controlOf(basics, &MIDIBasicsComponent::polyphonicButton),
         controlOf(basics, &MIDIBasicsComponent::monophonicButton), SettingInfo::recognitionType},
        {controlOf(basics, &MIDIBasicsComponent::sustainList), nullptr, SettingInfo::sustain},
        {controlOf(output, &MIDIOutputComponent::velocitySlider), nullptr, SettingInfo::midiVelocity},
        {controlOf(page->instrumentSection.get(), &OutputSectionComponent::gainSlider), nullptr,
         SettingInfo::instrumentGain},
        {controlOf(page->effectSection.get(), &OutputSectionComponent::gainSlider), nullptr,
         SettingInfo::effectGain},
    };
    for (const auto& cover : covers)
        learnButtons.push_back(
            std::make_unique<MIDILearnButton>(cover.target, cover.end, cover.code, controller));

    // Relies on learnButtons having been filled from covers in the same order, since covers[i]
    // decides the visibility of learnButtons[i].
    for (size_t i = 0; i < learnButtons.size(); ++i)
    {
        learnButtons[i]->addListener(this);
        // A setting whose control this edition lacks (Pitch Prediction on some) gets no button on screen.
        addChildComponent(*learnButtons[i]);
        learnButtons[i]->setVisible(covers[i].target != nullptr);
    }

    // A SafePointer, so resized sees null once the basics section's button is gone and then leaves
    // the toggle where it is.
    placeHolder = controlOf(basics, &MIDIBasicsComponent::learnButton);

    // The key listener goes on the top-level window's first child, and keyHost is kept as a
    // SafePointer so the destructor removes the listener only while that child still exists.
    auto* top = page->getTopLevelComponent();
    if (top != nullptr && top->getNumChildComponents() > 0)
    {
        keyHost = top->getChildComponent(0);
        keyHost->addKeyListener(this);
    }
}

// Unhooks the key listener before the buttons go, so no backspace can reach keyPressed on a
// half-destroyed overlay. The learn buttons are destroyed last-first, then the toggle.
MIDILearnComponent::~MIDILearnComponent()
{
    if (keyHost != nullptr)
        keyHost->removeKeyListener(this);
    while (!learnButtons.empty())
        learnButtons.pop_back();
    closeToggle.reset();
}

void MIDILearnComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.7f));
}

// The toggle's spot is the sum of the placeholder's positions up its parent chain minus the
// overlay's own. For example, a button at (10, 20) in a section at (100, 50) on a page at (0, 0),
// with the overlay at (0, 0) on that page, gives (110, 70).
void MIDILearnComponent::resized()
{
    if (getParentComponent() == nullptr)
        return;
    if (placeHolder != nullptr)
    {
        juce::Point<int> at;
        for (auto* c = placeHolder.getComponent(); c != nullptr; c = c->getParentComponent())
            at += c->getPosition();
        for (auto* c = static_cast<juce::Component*>(this); c != nullptr; c = c->getParentComponent())
            at -= c->getPosition();
        if (auto* holder = dynamic_cast<juce::Button*>(placeHolder.getComponent()))
            closeToggle->setButtonText(holder->getButtonText());
        closeToggle->setBounds(at.x, at.y, placeHolder->getWidth(), placeHolder->getHeight());
    }
    for (auto& button : learnButtons)
        button->place();
}

void MIDILearnComponent::buttonClicked(juce::Button* button)
{
    // Nothing may touch a member after the delete, hence the immediate return.
    if (button == closeToggle.get())
    {
        delete this; // the page forgets the overlay as its component listener
        return;
    }
    for (auto& learnButton : learnButtons)
    {
        if (button != learnButton.get())
            continue;
        const bool on = learnButton->getToggleState();
        // Switching a button on arms it and switching it off disarms. The others are switched off
        // without notification, so this method does not run again for them.
        armedButton = on ? learnButton.get() : nullptr;
        if (on)
            for (auto& other : learnButtons)
                if (other != learnButton && other->getToggleState())
                    other->setToggleState(false, juce::dontSendNotification);
        return;
    }
}

// Returns false for other keys or when nothing is armed, leaving those keys to other handlers.
bool MIDILearnComponent::keyPressed(const juce::KeyPress& key, juce::Component*)
{
    if (armedButton == nullptr || key.getKeyCode() != juce::KeyPress::backspaceKey)
        return false;
    // A synchronous click notification, so buttonClicked clears armedButton before this returns.
    armedButton->setToggleState(false, juce::sendNotificationSync);
    return true;
}
