// Every page, section and editor mode of the main component, in both flavours at the window layout each
// uses, looked at by the layout check: nothing cut off, nothing covered by a sibling that is not meant
// to lie over it, no text that does not fit. The standalone's audio device section is looked at by the
// standalone's own test, over a JACK server.

#include "ui/main/LayoutLooks.h"

#include "hosting/VSTHost.h"
#include "instruments/Resynth.h"
#include "instruments/Synth.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/midilearn/MIDILearnComponent.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"

namespace
{
// Stands in for the pad instrument, whose name opens its script editor.
class PadInstrument : public Synth
{
public:
    PadInstrument() : Synth("Lucoder", "pads for the test") {}
    void renderBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&, NoteState*) override
    {
        buffer.clear();
    }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
};

class PageLooks : public LayoutLooks
{
};

INSTANTIATE_TEST_SUITE_P(Flavours, PageLooks, ::testing::Values(standaloneFlavour, pluginFlavour),
                         flavourName);
} // namespace

TEST_P(PageLooks, PagesSectionsAndEditorModes)
{
    // A host whose long blocks raise the plug-in's warning signs; every "Show" on screen, as with
    // instruments and effects that have editors.
    controller().setHostAudioInfo(96000.0, 2, 1024);
    {
        auto& page = essential();
        page.timerCallback();
        page.instrumentShow->setVisible(true);
        page.effectShow->setVisible(true);
        look("essential");
        // The sliders at their ends, the warning beside the sensitivity, pitch bends on.
        page.sensitivitySlider->getSlider().setValue(100.0, juce::sendNotificationSync);
        page.timerCallback();
        page.bendToggle->setToggleState(true, juce::sendNotificationSync);
        page.bendRangeSlider->slider.setValue(12.0, juce::sendNotificationSync);
        page.instrumentGain->slider.setValue(100.0, juce::sendNotificationSync);
        page.effectGain->slider.setValue(0.0, juce::sendNotificationSync);
        look("essential at the ends");
        page.tunerButton->setToggleState(true, juce::sendNotificationSync);
        look("essential tuner", false);
        page.noneButton->setToggleState(true, juce::sendNotificationSync);
        look("essential none", false);
        page.sensitivitySlider->getSlider().setValue(25.0, juce::sendNotificationSync);
    }
    {
        auto& page = advanced();
        page.recognitionSection->sensitivitySlider->getSlider().setValue(100.0, juce::sendNotificationSync);
        page.instrumentSection->showButton->setVisible(true);
        page.effectSection->showButton->setVisible(true);
        pumpFor(120); // the plug-in status's first tick
        look("advanced");
        page.recognitionSection->sensitivitySlider->getSlider().setValue(25.0, juce::sendNotificationSync);
        auto& recognition = *page.recognitionSection;
        recognition.buttonClicked(recognition.newButton.get());
        recognition.buttonClicked(recognition.renameButton.get());
        look("advanced renaming a setup", false);
        recognition.buttonClicked(recognition.cancelButton.get());
        if (page.projectSection != nullptr)
        {
            page.projectSection->buttonClicked(page.projectSection->renameButton.get());
            look("advanced renaming a project", false);
            page.projectSection->buttonClicked(page.projectSection->cancelButton.get());
        }
        if (page.basicsSection->learnButton != nullptr)
        {
            page.basicsSection->learnButton->triggerClick();
            pumpFor(10);
            auto* overlay = page.midiLearnOverlay;
            ASSERT_NE(overlay, nullptr);
            overlay->getLearnButtons()[1]->triggerClick();
            look("advanced MIDI learn");
            overlay->getCloseToggle().triggerClick();
            pumpFor(10);
        }
        // A Notewright script in slot 1 and its parameters in the hosted editor mode.
        auto& notewright = *page.notewrightSection;
        notewright.getCreateButton().triggerClick();
        look("Notewright editor");
    }
    {
        // The editor wrote its examples: slot 1 takes the first, its "Show" opens its parameters.
        auto& page = advanced();
        page.notewrightSection->getList(1).setSelectedId(2, true);
        pumpFor(10);
        ASSERT_TRUE(page.notewrightSection->getShowButton(1).isVisible());
        look("advanced with a Notewright");
        page.notewrightSection->getShowButton(1).triggerClick();
        look("Notewright parameters");
    }
    {
        auto& page = advanced();
        page.recognitionSection->buttonClicked(page.recognitionSection->setupButton.get());
        look("pitch sensitivity editor");
    }
    main->showPageMode(MainComponent::pluginsMode);
    look("plugins");

    // The built-in instruments that have editor modes of their own, once their sounds are built.
    auto lookAtInstrumentEditor = [&](const juce::String& what)
    {
        auto& page = advanced();
        page.instrumentSection->buttonClicked(page.instrumentSection->showButton.get());
        auto* mode = main->getCurrentPage();
        pumpUntil(
            [mode]
            {
                if (auto* pads = dynamic_cast<LucoderEditorMode*>(mode))
                    return !pads->isBuilding();
                if (auto* resynth = dynamic_cast<ResynthEditorMode*>(mode))
                    return !resynth->isBuilding();
                return true;
            },
            30000);
        EXPECT_NE(dynamic_cast<LuaEditorAbstractMode*>(mode), nullptr) << what;
        look(what);
    };
    controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(new PadInstrument, true, true), 0);
    lookAtInstrumentEditor("pad instrument editor");
    const auto script = fixture->home.quorvane().getChildFile("Resynth/Sines.lua");
    script.getParentDirectory().createDirectory();
    script.replaceWithText("-- sines\n");
    controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(new Resynth(script), true, true),
                                                  0);
    lookAtInstrumentEditor("resynthesiser editor");
    main->showPageMode(MainComponent::essentialMode);
    expectNoFindings();
}
