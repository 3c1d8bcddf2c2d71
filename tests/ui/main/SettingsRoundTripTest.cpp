// Every setting of the settings table keeps the user's value through what the interface does around it:
// the editor modes, page switches, a project save and load, and a restart of the program.

#include "app/SettingInfo.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginManager.h"
#include "recognition/GuitarRecognitionProcessor4.h"
#include "ui/editors/LucoderEditorMode.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/editors/ResynthEditorMode.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/vis/AdvancedRecognitionComponent.h"

#include <map>

namespace
{
class SettingsRoundTrip : public MainUiTest
{
protected:
    // The ten settings away from their defaults, each set the way the interface or a host sets it; the
    // fractions lie between the interface's whole-percent steps, as a host's automation leaves them.
    void setEverySetting()
    {
        auto& c = controller();
        c.setPolyphony(1);
        c.applyNormalisedValue(SettingInfo::sensitivity, 0.3737f, -1);
        c.applyNormalisedValue(SettingInfo::pitchPrediction, 2.0f / 3.0f, -1);
        c.setSustainType(2);
        c.setPitchBendType(1);
        c.setPitchBendRange(7);
        c.setPitchShift(-5);
        c.setVelocityGain(0.4242f);
        c.setInstrumentGain(0.6363f);
        c.applyNormalisedValue(SettingInfo::effectGain, 0.2121f, -1);
        for (const auto& entry : SettingInfo::table)
            expected[entry.code] = c.getNormalisedValue(entry.code);
        ASSERT_EQ(expected[SettingInfo::recognitionType], 0.0f);
    }

    void expectKept(const std::string& step)
    {
        SCOPED_TRACE(step);
        for (const auto& entry : SettingInfo::table)
            EXPECT_FLOAT_EQ(controller().getNormalisedValue(entry.code), expected[entry.code]) << entry.name;
        EXPECT_EQ(controller().getProjectValue("polyphony", {}), "1");
    }

    int recogniserPolyphony()
    {
        auto recogniser = controller().getPlayer()->getRecognitionProcessor();
        auto* guitar = dynamic_cast<GuitarRecognitionProcessor4*>(recogniser.get());
        return guitar != nullptr ? guitar->getPolyphony() : -1;
    }

    template <typename Mode> Mode* waitForMode(MainComponent& main)
    {
        pumpUntil([&main] { return dynamic_cast<Mode*>(main.getCurrentPage()) != nullptr; }, 5000);
        return dynamic_cast<Mode*>(main.getCurrentPage());
    }

    // The hosted instrument's editor mode from the essential page's Show, closed with its own button.
    void openAndCloseInstrumentEditor(MainComponent& main)
    {
        auto* page = dynamic_cast<SimpleControlComponent*>(main.getCurrentPage());
        ASSERT_NE(page, nullptr);
        page->instrumentShow->triggerClick();
        auto* mode = waitForMode<AudioProcessorEditorMode2>(main);
        ASSERT_NE(mode, nullptr) << "a built-in synthesiser shows its editor mode";
        EXPECT_EQ(recogniserPolyphony(), 1)
            << "parked under an editor mode, the page leaves the user's choice";
        mode->getCloseButton().triggerClick();
        pumpUntil([&main] { return main.getPageMode() != MainComponent::editorMode; }, 5000);
    }

    // A script editor mode that builds its instrument on a worker, left through a page tab.
    template <typename Mode> void openAndLeaveInstrumentScriptMode(MainComponent& main)
    {
        auto* mode = new Mode(&main, controller(), controller().getHostedProcessor(true));
        main.showEditorMode(mode);
        pumpUntil([mode] { return !mode->isBuilding(); }, 30000);
        main.showPageMode(MainComponent::advancedMode);
    }

    std::map<int, float> expected;
};

TEST_F(SettingsRoundTrip, EverySettingKeepsItsValueThroughEditorModesPagesProjectsAndARestart)
{
    start();
    setEverySetting();
    // A built-in synthesiser, whose Show opens the hosted editor mode.
    controller().setProjectValue("instrumentplugin64", "vxm EPiano (Built-in)");
    controller().closeHostedPlugins();
    controller().getInstrumentManager()->reloadPlugins();
    auto main = makeMain();
    pumpFor(100);
    ASSERT_EQ(main->getPageMode(), MainComponent::essentialMode);
    EXPECT_EQ(recogniserPolyphony(), 5) << "the essential page listens with five voices";
    expectKept("essential page");

    // Two editor modes opened and closed from the essential page.
    openAndCloseInstrumentEditor(*main);
    openAndCloseInstrumentEditor(*main);
    expectKept("two editor modes from the essential page");

    main->showPageMode(MainComponent::advancedMode);
    pumpFor(100);
    EXPECT_EQ(recogniserPolyphony(), 1) << "away from the essential page the user's choice runs";
    expectKept("advanced page");

    // The per-pitch sensitivity editor, closed with its own button.
    auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    page->recognitionSection->setupButton->triggerClick();
    auto* sensitivity = waitForMode<AdvancedRecognitionComponent>(*main);
    ASSERT_NE(sensitivity, nullptr);
    pumpFor(100);
    sensitivity->getCloseButton().triggerClick();
    pumpUntil([&main] { return main->getPageMode() == MainComponent::advancedMode; }, 5000);
    expectKept("per-pitch sensitivity editor");

    // The Notewright editor, left through a page tab.
    page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    page->notewrightSection->getCreateButton().triggerClick();
    ASSERT_NE(waitForMode<NotewrightMode>(*main), nullptr);
    main->showPageMode(MainComponent::advancedMode);
    expectKept("Notewright editor");

    // The instrument section's Show.
    page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    page->instrumentSection->showButton->triggerClick();
    auto* hosted = waitForMode<AudioProcessorEditorMode2>(*main);
    ASSERT_NE(hosted, nullptr);
    hosted->getCloseButton().triggerClick();
    pumpUntil([&main] { return main->getPageMode() == MainComponent::advancedMode; }, 5000);
    expectKept("hosted editor from the instrument section");

    openAndLeaveInstrumentScriptMode<ResynthEditorMode>(*main);
    openAndLeaveInstrumentScriptMode<LucoderEditorMode>(*main);
    expectKept("instrument script editors");

    // Back and forth between the pages; the essential page gives the recogniser back when it goes.
    main->showPageMode(MainComponent::essentialMode);
    pumpFor(100);
    EXPECT_EQ(recogniserPolyphony(), 5);
    main->showPageMode(MainComponent::advancedMode);
    pumpFor(100);
    EXPECT_EQ(recogniserPolyphony(), 1);
    expectKept("page switches");

    // Saved with the project, and back after another project was loaded.
    auto& c = controller();
    ASSERT_TRUE(c.saveProject());
    ASSERT_TRUE(c.createProject("Other", false));
    ASSERT_TRUE(c.loadProject("Other", true));
    ASSERT_TRUE(c.loadProject("Default", true));
    pumpFor(100);
    EXPECT_EQ(recogniserPolyphony(), 1);
    expectKept("project saved and loaded again");

    // A restart, with the essential page shown at the end of the last run.
    main->showPageMode(MainComponent::essentialMode);
    pumpFor(100);
    main.reset();
    fixture->controller->shutdown();
    fixture->controller = std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone");
    fixture->start();
    EXPECT_EQ(recogniserPolyphony(), 1);
    expectKept("restart");
}

// Values that a host or a learned controller sets while the pages are shown stay as they were sent: the
// pages show them, they do not round them to their own steps and set them again.
TEST_F(SettingsRoundTrip, ChangesFromAHostAreShownWithoutBeingRounded)
{
    start();
    auto main = makeMain();
    for (int mode : {MainComponent::essentialMode, MainComponent::advancedMode})
    {
        SCOPED_TRACE(mode);
        main->showPageMode(mode);
        pumpFor(100);
        auto& c = controller();
        for (int code : {SettingInfo::sensitivity, SettingInfo::midiVelocity, SettingInfo::instrumentGain,
                         SettingInfo::effectGain})
            c.applyNormalisedValue(code, 0.6363f + 0.01f * (float)mode, -1);
        pumpFor(200);
        for (int code : {SettingInfo::sensitivity, SettingInfo::midiVelocity, SettingInfo::instrumentGain,
                         SettingInfo::effectGain})
            EXPECT_FLOAT_EQ(c.getNormalisedValue(code), 0.6363f + 0.01f * (float)mode) << code;
    }
}
} // namespace
