// A plug-in that is left out (it took the program down while its state went back in): the instrument
// section shows it as left out, and choosing it loads it again.

#include "app/SettingsFile.h"
#include "hosting/PluginIdentity.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "support/TestPaths.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/LayoutLooks.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/PanelServices.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/main/SimpleSection.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"

namespace
{
class LeftOutPluginTest : public MainUiTest
{
protected:
    // A controller whose settings show the test synthesiser and list the plug-in as left out, with the
    // project naming it as the instrument.
    void startWithLeftOutSynth(TonverraInterface::Shell shell,
                               const juce::String& leftOut = "TN Test Synth (VST)")
    {
        fixture.reset();
        fixture = std::make_unique<ControllerFixture>(
            shell, 10,
            [leftOut](const TemporaryHome& home)
            {
                juce::KnownPluginList shown;
                juce::OwnedArray<juce::PluginDescription> found;
                VSTPluginFormat().findAllTypesForFile(found,
                                                      juce::String(TN_VST_FIXTURE_DIR) + "/fx_synth.so");
                for (auto* description : found)
                    shown.addType(*description);
                juce::PropertySet settings;
                settings.setValue("selectedplugins64", shown.createXml().get());
                settings.setValue("leftoutplugins64", leftOut);
                settings.setValue("updatecheck", false);
                SettingsFile(home.settingsFile()).write(settings);
            });
        controller().setProjectValue("instrumentplugin64", leftOut);
        fixture->start(true);
    }
};

TEST_F(LeftOutPluginTest, TheSlotNamesALeftOutPluginAndChoosingItLoadsItAgain)
{
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        SCOPED_TRACE(plugin ? "plug-in" : "standalone");
        startWithLeftOutSynth(shell);
        ASSERT_EQ(controller().getHostedProcessor(true), nullptr);

        auto main = plugin ? makeMain(960, 562) : makeMain();
        InstrumentOutputComponent section(main.get(), &controller());
        section.setSize(315, 108);
        auto& list = *section.pluginList;
        EXPECT_EQ(list.getText(), "Left out: TN Test Synth");
        EXPECT_FALSE(section.showButton->isVisible());
        const auto photograph = [&](const char* what)
        {
            for (float scale : {1.0f, 2.0f})
                writeSnapshot(snapshot(section, scale), juce::String(plugin ? "-plugin-" : "-standalone-") +
                                                            what + "-" + juce::String((int)scale) + "x");
        };
        photograph("left-out");

        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            if (list.comboBox->getItemText(i) == "TN Test Synth (VST)")
                list.setSelectedItemIndex(i, true);
        auto hosted = controller().getHostedProcessor(true);
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->getName(), "TN Test Synth");
        EXPECT_EQ(list.getText(), "TN Test Synth (VST)");
        EXPECT_FALSE(controller().getGlobalSettings().containsKey("leftoutplugins64"));
        photograph("chosen");
    }
}

// The longest name a VST 2 plug-in reports: its product string, when it gives no effect name, holds up to
// 64 characters.
const juce::String longestName = "Extended Polyphonic Multi-Sampler x48 DirectOut Stereo Edition 2";

// Essentials and Advanced show a left-out plug-in's name in the instrument box as its neighbours show theirs,
// on one line in letters as high, in both flavours at their window sizes: the real name of an instrument the
// set-up installs and the longest a plug-in can report, which is cut short with its whole text in the hint
// line. "Show" is not there while the slot is empty, and the name has the row from its label's text on.
TEST_F(LeftOutPluginTest, ALongLeftOutNameReadsAsItsNeighboursDoOnBothPages)
{
    ASSERT_EQ(longestName.length(), 64);
    for (const auto& flavour : {standaloneFlavour, pluginFlavour})
        for (const auto& name : {juce::String("TN H2 Harmonic Strings"),
                                 juce::String("Multi-Sampler x48 DirectOut"), longestName})
            for (const auto mode : {MainComponent::essentialMode, MainComponent::advancedMode})
            {
                const bool essentials = mode == MainComponent::essentialMode;
                SCOPED_TRACE(juce::String(flavour.name) + (essentials ? ", Essentials, " : ", Advanced, ") +
                             name);
                currentLayoutId = flavour.layout;
                startWithLeftOutSynth(flavour.shell, name + " (VST)");
                auto main = makeMain(flavour.width, flavour.height);
                main->showPageMode(mode);
                pumpFor(20);
                TNList* list = nullptr;
                TNList* neighbour = nullptr;
                juce::Label* label = nullptr;
                juce::Component* show = nullptr;
                juce::Component* section = nullptr;
                if (auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()))
                {
                    list = page->instrumentList.get();
                    neighbour = page->effectList.get();
                    label = page->instrumentLabel.get();
                    show = page->instrumentShow.get();
                    section = page->outputSection.get();
                }
                else if (auto* advanced = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage()))
                {
                    list = advanced->instrumentSection->pluginList.get();
                    neighbour = advanced->instrumentSection->programList.get();
                    label = advanced->instrumentSection->kindLabel.get();
                    show = advanced->instrumentSection->showButton.get();
                    section = advanced->instrumentSection.get();
                }
                ASSERT_NE(list, nullptr);
                EXPECT_EQ(list->getText(), "Left out: " + name);
                EXPECT_FALSE(show->isVisible());
                EXPECT_EQ(comboReadsLike(*list->comboBox, *neighbour->comboBox), "")
                    << list->getWidth() << " px for " << list->getText();
                // Beside the row's label, which stays whole, and within the section.
                EXPECT_GE(list->getX(), label->getRight());
                auto* rowLabel = dynamic_cast<TNLabel*>(label);
                ASSERT_NE(rowLabel, nullptr);
                EXPECT_TRUE(rowLabel->showsWholeText()) << rowLabel->getText();
                EXPECT_LE(list->getRight(), section->getWidth());
                for (float scale : {1.0f, 2.0f})
                    writeSnapshot(snapshot(*section, scale),
                                  juce::String(essentials ? "-essentials-" : "-advanced-") + flavour.name +
                                      "-" + juce::String(name.length()) + "-" + juce::String((int)scale) +
                                      "x");
                main.reset();
            }
}

// A plug-in that crashed the program among plug-ins of its name (here a copy of one under another file
// name): the notice and both pages' effect boxes name it as the list does, with its file's name.
TEST_F(LeftOutPluginTest, ALeftOutNamesakeIsNamedAsTheListNamesIt)
{
    const juce::String veryName = "TN Twin, My-Twin.so (VST)";
    for (const auto& flavour : {standaloneFlavour, pluginFlavour})
    {
        SCOPED_TRACE(flavour.name);
        currentLayoutId = flavour.layout;
        PanelServices::shownMessages().clear();
        fixture.reset();
        juce::PluginDescription chosen;
        fixture = std::make_unique<ControllerFixture>(
            flavour.shell, 10,
            [&chosen](const TemporaryHome& home)
            {
                const auto copy = home.folder.getChildFile("plugins/My-Twin.so");
                copy.getParentDirectory().createDirectory();
                juce::File(juce::String(TN_VST_FIXTURE_DIR) + "/fx_twin_right.so").copyFileTo(copy);
                juce::KnownPluginList shown;
                for (const auto& file :
                     {juce::String(TN_VST_FIXTURE_DIR) + "/fx_twin_left.so",
                      juce::String(TN_VST_FIXTURE_DIR) + "/fx_twin_right.so", copy.getFullPathName()})
                {
                    juce::OwnedArray<juce::PluginDescription> found;
                    VSTPluginFormat().findAllTypesForFile(found, file);
                    for (auto* description : found)
                    {
                        shown.addType(*description);
                        chosen = *description; // the copy, last
                    }
                }
                juce::PropertySet settings;
                settings.setValue("selectedplugins64", shown.createXml().get());
                settings.setValue("updatecheck", false);
                SettingsFile(home.settingsFile()).write(settings);
                // The crash record as the crash handler writes it.
                home.quorvane()
                    .getChildFile("restorecrash64")
                    .replaceWithText(PluginIdentity{"TN Twin (VST)", chosen.fileOrIdentifier,
                                                    juce::String(chosen.uniqueId),
                                                    "TN Twin, My-Twin.so (VST)"}
                                         .toRecord() +
                                     "\nplaying\n");
            });
        controller().setProjectValue("effectplugin64", "TN Twin (VST)");
        controller().setProjectValue("effectpluginfile64", chosen.fileOrIdentifier);
        controller().setProjectValue("effectpluginuid64", juce::String(chosen.uniqueId));
        fixture->start(true);
        ASSERT_EQ(controller().getHostedProcessor(false), nullptr);

        for (const auto mode : {MainComponent::essentialMode, MainComponent::advancedMode})
        {
            const bool essentials = mode == MainComponent::essentialMode;
            SCOPED_TRACE(essentials ? "Essentials" : "Advanced");
            auto main = makeMain(flavour.width, flavour.height);
            main->showPageMode(mode);
            pumpFor(50);
            TNList* list = nullptr;
            juce::Component* section = nullptr;
            if (auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage()))
            {
                list = page->effectList.get();
                section = page->outputSection.get();
            }
            else if (auto* advanced = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage()))
            {
                list = advanced->effectSection->pluginList.get();
                section = advanced->effectSection.get();
            }
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->getText(), "Left out: TN Twin, My-Twin.so");
            const auto where =
                juce::String("-namesake-") + flavour.name + (essentials ? "-essentials" : "-advanced");
            for (float scale : {1.0f, 2.0f})
            {
                writeSnapshot(snapshot(*section, scale), where + "-" + juce::String((int)scale) + "x");
                if (essentials)
                    writeSnapshot(snapshot(*main, scale),
                                  where + "-notice-" + juce::String((int)scale) + "x");
            }
        }
        juce::StringArray told;
        for (const auto& message : PanelServices::shownMessages())
            if (message.contains("crashed"))
                told.add(message);
        ASSERT_EQ(told.size(), 1) << PanelServices::shownMessages().joinIntoString("\n");
        EXPECT_TRUE(told[0].contains("The plug-in " + veryName + " crashed Tonverra while it played"))
            << told[0];
    }
}

// A crash that nothing could tell between two hosted plug-ins (a shell's instrument and effect, one file in
// two slots) leaves both out, and one notice says that one of them crashed the program and that it could not
// be told which, whole on the main window at both scales.
TEST_F(LeftOutPluginTest, TwoPluginsNothingToldApartAreToldInOneNotice)
{
    currentLayoutId = standaloneFlavour.layout;
    PanelServices::shownMessages().clear();
    fixture.reset();
    fixture = std::make_unique<ControllerFixture>(
        standaloneFlavour.shell, 10,
        [](const TemporaryHome& home)
        {
            juce::PropertySet settings;
            settings.setValue("updatecheck", false);
            SettingsFile(home.settingsFile()).write(settings);
            // The crash record as the crash handler writes it where nothing told the two apart.
            home.quorvane()
                .getChildFile("restorecrash64")
                .replaceWithText("TN Steps S1 (VST)\nownthread\nTN Steps S2 (VST)\nownthread\n");
        });
    fixture->start(true);
    auto main = makeMain(standaloneFlavour.width, standaloneFlavour.height);
    main->showPageMode(MainComponent::essentialMode);
    pumpFor(50);
    for (float scale : {1.0f, 2.0f})
        writeSnapshot(snapshot(*main, scale), "-one-of-two-notice-" + juce::String((int)scale) + "x");
    juce::StringArray told;
    for (const auto& message : PanelServices::shownMessages())
        if (message.contains("crashed"))
            told.add(message);
    ASSERT_EQ(told.size(), 1) << PanelServices::shownMessages().joinIntoString("\n");
    EXPECT_TRUE(told[0].contains(
        "One of the plug-ins TN Steps S1 (VST) and TN Steps S2 (VST) crashed Tonverra on a thread of its own "
        "(a loader it left running, say), and it could not be told which, so both are left out until you "
        "choose each again."))
        << told[0];
}
} // namespace
