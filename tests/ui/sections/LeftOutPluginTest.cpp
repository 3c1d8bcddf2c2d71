// A plug-in that is left out (it took the program down while its state went back in): the instrument
// section shows it as left out, and choosing it loads it again.

#include "app/SettingsFile.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/toolkit/TNList.h"

namespace
{
class LeftOutPluginTest : public MainUiTest
{
protected:
    // A controller whose settings show the test synthesiser and list it as left out, with the project
    // naming it as the instrument.
    void startWithLeftOutSynth(TonverraInterface::Shell shell)
    {
        fixture.reset();
        fixture = std::make_unique<ControllerFixture>(
            shell, 10,
            [](const TemporaryHome& home)
            {
                juce::KnownPluginList shown;
                juce::OwnedArray<juce::PluginDescription> found;
                VSTPluginFormat().findAllTypesForFile(found,
                                                      juce::String(TN_VST_FIXTURE_DIR) + "/fx_synth.so");
                for (auto* description : found)
                    shown.addType(*description);
                juce::PropertySet settings;
                settings.setValue("selectedplugins64", shown.createXml().get());
                settings.setValue("leftoutplugins64", "TN Test Synth (VST)");
                settings.setValue("updatecheck", false);
                SettingsFile(home.settingsFile()).write(settings);
            });
        controller().setProjectValue("instrumentplugin64", "TN Test Synth (VST)");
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
} // namespace
