// The main component in a real window, both flavours: the start-up gate, the pages and their sections,
// with snapshots in build/artefacts/screens/.

#include "ui/dialogs/EULAComponent.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/main/SimpleSection.h"
#include "ui/sections/MIDIBasicsComponent.h"
#include "ui/sections/MIDIOutputComponent.h"
#include "ui/sections/MIDIPitchComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/OutputVisualisationComponent.h"
#include "ui/sections/PluginStatusComponent.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/sections/SensitivitySlider.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNSlider.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/TNNotesComponent.h"
#include "ui/vis/WaveformVisualization.h"

#include <functional>

// Last: the X11 headers define names that clash with the framework's.
#include "support/GuiJuceEnvironment.h"

namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment);
}

class MainPagesDisplay : public MainUiTest
{
protected:
    void SetUp() override
    {
        MainUiTest::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    // The main component as the content of a desktop window of the layout's size, as the shells hold it.
    std::unique_ptr<MainComponent> showMain(int width, int height)
    {
        window = std::make_unique<juce::Component>();
        window->setSize(width, height);
        auto main = makeMain(width, height);
        window->addAndMakeVisible(main.get());
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        pumpFor(100);
        return main;
    }

    void TearDown() override
    {
        window.reset();
        MainUiTest::TearDown();
    }

    std::unique_ptr<juce::Component> window;

    void snap(juce::Component& component, const juce::String& name)
    {
        pumpFor(150); // asynchronous first values and the widgets' first timer ticks
        writeSnapshot(snapshot(component), "." + name);
    }
};

TEST_F(MainPagesDisplay, StandaloneStartsBehindTheAgreementThenShowsAndSwitchesPages)
{
    start(TonverraInterface::Shell::standalone, false);
    auto main = showMain(960, 690);
    EXPECT_EQ(main->getPageMode(), MainComponent::startupMode);
    EXPECT_FALSE(main->isHeartbeatRunning());
    snap(*main, "agreement");

    auto* agreement = dynamic_cast<EULAComponent*>(main->getCurrentPage());
    ASSERT_NE(agreement, nullptr);
    EXPECT_TRUE(agreement->isShowing());
    agreement->getAcceptButton()->triggerClick();
    ASSERT_TRUE(pumpUntil([&] { return main->getPageMode() == MainComponent::essentialMode; }, 3000));
    EXPECT_TRUE(controller().isLicenceAgreementAccepted());
    EXPECT_TRUE(main->isHeartbeatRunning());
    ASSERT_NE(dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()), nullptr);
    EXPECT_TRUE(main->getCurrentPage()->isShowing());
    snap(*main, "essential");

    main->getPageTab(1)->setToggleState(true, juce::sendNotificationSync);
    auto* advanced = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isShowing());
    snap(*main, "advanced");

    // Each section of the advanced page on its own.
    const std::pair<juce::Component*, const char*> sections[] = {
        {advanced->recognitionSection.get(), "recognition"},
        {advanced->visualisationSection.get(), "visualisation"},
        {advanced->basicsSection.get(), "midibasics"},
        {advanced->pitchSection.get(), "midipitch"},
        {advanced->outputSection.get(), "midioutput"},
        {advanced->instrumentSection.get(), "instrument"},
        {advanced->effectSection.get(), "effect"},
        {advanced->projectSection.get(), "project"}};
    for (const auto& [section, name] : sections)
    {
        EXPECT_TRUE(section->isShowing()) << name;
        snap(*section, name);
    }

    // A refused set-up name is reported in a dialog over the page.
    auto& recognition = *advanced->recognitionSection;
    recognition.buttonClicked(recognition.newButton.get());
    recognition.buttonClicked(recognition.renameButton.get());
    recognition.nameEditor->setText("../elsewhere");
    recognition.textEditorReturnKeyPressed(*recognition.nameEditor);
    snap(*main, "refused-name");
    recognition.buttonClicked(recognition.cancelButton.get());

    // A 952-pixel page: columns at 0, 318 and 636, each 314 wide and 4 apart, within the page; the project
    // band spans all three, and the rows of one band end together.
    EXPECT_EQ(advanced->getHolder(1).getBounds().getX(), 318);
    EXPECT_EQ(advanced->getHolder(2).getBounds().getX(), 636);
    EXPECT_EQ(advanced->getHolder(2).getWidth(), 314);
    EXPECT_EQ(advanced->projectSection->getWidth(), 950);
    EXPECT_EQ(advanced->getHolder(3).getY(), advanced->projectSection->getBottom() + 4);
    for (int row = 0; row < 3; ++row)
        for (int i = 1; i < 3; ++i)
            EXPECT_EQ(advanced->getHolder(row * 3 + i).getHeight(), advanced->getHolder(row * 3).getHeight());
}

TEST_F(MainPagesDisplay, EssentialPageFollowsTheWorkedLayout)
{
    start();
    auto main = showMain(960, 690);
    auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->getWidth(), 952);
    EXPECT_EQ(page->instrumentSection->getBounds(), juce::Rectangle<int>(481, 0, 471, 179));
    EXPECT_EQ(page->sensitivitySlider->getBounds(), juce::Rectangle<int>(213, 50, 246, 26));
    // The bends' switch opens the value column, beside the range slider; the label keeps its column.
    EXPECT_EQ(page->bendToggle->getBounds(), juce::Rectangle<int>(213, 81, 40, 26));
    EXPECT_EQ(page->bendRangeSlider->getBounds(), juce::Rectangle<int>(257, 81, 202, 26));
    EXPECT_EQ(page->visualisationSection->getBounds(), juce::Rectangle<int>(481, 179, 471, 207));
    EXPECT_EQ(page->waveform->getBounds(), juce::Rectangle<int>(10, 50, 449, 116));
    EXPECT_EQ(page->tunerButton->getBounds(), juce::Rectangle<int>(161, 171, 145, 26));
    EXPECT_EQ(page->instrumentShow->getX(), 147);

    // The sensitivity warning shows above 99 only.
    page->sensitivitySlider->getSlider().setValue(99.0, juce::sendNotificationSync);
    page->timerCallback();
    EXPECT_FALSE(page->sensitivityWarning->isVisible());
    page->sensitivitySlider->getSlider().setValue(100.0, juce::sendNotificationSync);
    page->timerCallback();
    EXPECT_TRUE(page->sensitivityWarning->isVisible());
    page->sensitivitySlider->getSlider().setValue(25.0, juce::sendNotificationSync);
}

TEST_F(MainPagesDisplay, PluginFlavourShowsItsStatusAndModeButtons)
{
    currentLayoutId = 2;
    start(TonverraInterface::Shell::plugin);
    controller().setHostAudioInfo(48000.0, 2, 128);
    auto main = showMain(960, 562);
    auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    page->timerCallback();
    EXPECT_EQ(page->audioValue->getText(), "128 samples @ 48000 hz, 2 inputs");
    EXPECT_FALSE(page->bufferWarning->isVisible());
    EXPECT_FALSE(page->rateWarning->isVisible());
    EXPECT_EQ(page->routeList, nullptr);
    EXPECT_TRUE(page->enableButton->getToggleState());
    snap(*main, "plugin-essential");

    main->showPageMode(3);
    auto* advanced = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(advanced, nullptr);
    EXPECT_EQ(advanced->projectSection, nullptr);
    EXPECT_TRUE(advanced->statusSection->isShowing());
    snap(*main, "plugin-advanced");
    snap(*advanced->statusSection, "plugin-status");
}

// A host rate the recogniser does not work at is said on both pages, with the rates it works at, and
// goes when the host changes to a supported rate (the block size staying).
TEST_F(MainPagesDisplay, PluginFlavourSaysWhenTheHostRateIsNotSupported)
{
    currentLayoutId = 2;
    start(TonverraInterface::Shell::plugin);
    controller().setHostAudioInfo(22050.0, 2, 128);
    auto main = showMain(960, 562);
    auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    page->timerCallback();
    const juce::String advice = "Sample rate 22050 Hz is not supported, so no notes are recognised. Use "
                                "44.1, 48, 88.2, 96 or 192 kHz.";
    EXPECT_EQ(page->audioValue->getText(), "22050 Hz is not supported");
    EXPECT_TRUE(dynamic_cast<TNLabel&>(*page->audioValue).showsWholeText());
    EXPECT_EQ(page->audioValue->getTooltip(), advice);
    EXPECT_TRUE(page->rateWarning->isVisible());
    EXPECT_EQ(page->rateWarning->getTooltip(), advice);
    EXPECT_FALSE(page->bufferWarning->isVisible()); // 5.8 ms at this rate: the rate is what matters
    snap(*main, "plugin-essential-unsupported-rate");
    writeSnapshot(snapshot(*main, 2.0f), ".plugin-essential-unsupported-rate@2x");
    controller().setHostAudioInfo(48000.0, 2, 128);
    page->timerCallback();
    EXPECT_EQ(page->audioValue->getText(), "128 samples @ 48000 hz, 2 inputs");
    EXPECT_FALSE(page->rateWarning->isVisible());
    // A high rate that works: the warning advises 44.1 or 48 kHz and tells what other rates do.
    controller().setHostAudioInfo(96000.0, 2, 512);
    page->timerCallback();
    EXPECT_TRUE(page->rateWarning->isVisible());
    EXPECT_EQ(
        page->rateWarning->getTooltip(),
        "Use a sample rate of 44.1 kHz or 48 kHz if possible. 88.2, 96 and 192 kHz work too, at a higher "
        "CPU load; at any other rate no notes are recognised.");
    controller().setHostAudioInfo(22050.0, 2, 128);

    main->showPageMode(3);
    auto* advanced = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(advanced, nullptr);
    auto& status = *advanced->statusSection;
    status.update();
    EXPECT_TRUE(status.rateWarning->isVisible());
    EXPECT_EQ(status.rateWarning->getTooltip(), advice);
    for (const auto& [label, text] :
         {std::pair{status.rateProblem.get(), "22050 Hz is not supported"},
          std::pair{status.rateAdvice.get(), "Use 44.1, 48, 88.2, 96 or 192 kHz"}})
    {
        EXPECT_TRUE(label->isShowing()) << text;
        EXPECT_EQ(label->getText(), text);
        EXPECT_TRUE(dynamic_cast<TNLabel&>(*label).showsWholeText()) << text;
        EXPECT_LE(label->getBottom(), status.getHeight()) << text;
    }
    snap(status, "plugin-status-unsupported-rate");
    writeSnapshot(snapshot(status, 2.0f), ".plugin-status-unsupported-rate@2x");

    controller().setHostAudioInfo(48000.0, 2, 128);
    status.update();
    EXPECT_FALSE(status.rateProblem->isVisible());
    EXPECT_FALSE(status.rateAdvice->isVisible());
    EXPECT_FALSE(status.rateWarning->isVisible());
    EXPECT_EQ(status.audioValue->getText(), "128 samples @ 48000 Hz");

    // The longest texts a host gives are squeezed into the column, not cut.
    for (const auto& [rate, block] :
         {std::pair{48000.0, 128}, std::pair{192000.0, 1024}, std::pair{44100.0, 4096}})
    {
        controller().setHostAudioInfo(rate, 2, block);
        status.update();
        EXPECT_TRUE(dynamic_cast<TNLabel&>(*status.audioValue).showsWholeText())
            << status.audioValue->getText();
    }
    snap(status, "plugin-status-long-rate");
    writeSnapshot(snapshot(status, 2.0f), ".plugin-status-long-rate@2x");
}

// Over every list of both pages, in both flavours, after the page switches that move the lists to other
// parents: the hint line shows the list's own hint, with the chosen item in front only where it is cut.
TEST_F(MainPagesDisplay, EveryListHintIsTheListsOwn)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        start(shell);
        auto main = showMain(960, plugin ? 562 : 690);
        for (const int mode : {MainComponent::essentialMode, MainComponent::advancedMode,
                               MainComponent::essentialMode, MainComponent::advancedMode})
        {
            main->showPageMode(mode);
            pumpFor(150);
            int lists = 0;
            std::function<void(juce::Component&)> visit = [&](juce::Component& c)
            {
                for (auto* child : c.getChildren())
                    visit(*child);
                auto* box = dynamic_cast<juce::ComboBox*>(&c);
                if (box == nullptr)
                    return;
                for (auto* child : box->getChildren())
                    if (auto* label = dynamic_cast<TNLabel*>(child))
                    {
                        ++lists;
                        // The box's own, as it was given: the box answers the tooltip of its text label.
                        const auto own = box->juce::SettableTooltipClient::getTooltip();
                        const auto whole =
                            label->getText() + juce::String(juce::CharPointer_UTF8(" \xe2\x80\x94 ")) + own;
                        EXPECT_EQ(label->getTooltip(), own) << "stored: " << label->getText();
                        EXPECT_EQ(label->getShownHint(), label->showsWholeText() ? own : whole)
                            << label->getText();
                    }
            };
            visit(*main->getCurrentPage());
            EXPECT_GT(lists, 1) << "page " << mode;
        }
        main.reset();
        window.reset();
    }
}
