// "Show" of a hosted plug-in that has no editor of its own opens the generic parameter editor in the
// editor mode, on both pages, and leaves the plug-in's values as they were.

#include "hosting/VSTHost.h"
#include "support/TestPaths.h"
#include "hosting/vst2/VSTPluginFormat.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/params/ParameterSlider.h"
#include "ui/params/VSTEditorViewport.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/toolkit/TNList.h"

namespace
{
// Fixture that lists chosen plug-ins for the instrument choice lists and reads a hosted plug-in's
// parameter values.
class ShowPluginTest : public MainUiTest
{
protected:
    // Offers the plug-ins of these files in the choice lists; answers the names of those found.
    juce::StringArray offer(const juce::StringArray& files)
    {
        // Each file is scanned with the VST format, and every type found goes both into the list
        // written to the global settings and into the returned names. A file that yields no types
        // adds nothing, so there can be fewer names than files.
        juce::KnownPluginList shown;
        VSTPluginFormat format;
        juce::StringArray names;
        for (const auto& file : files)
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile(found, file);
            for (auto* d : found)
            {
                shown.addType(*d);
                names.add(d->name);
            }
        }
        controller().getGlobalSettings().setValue("selectedplugins64", shown.createXml().get());
        return names;
    }

    // Selects each item whose text is the name with " (VST)" added; nothing is selected when none
    // matches.
    static void choose(TNList& list, const juce::String& name)
    {
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            if (list.comboBox->getItemText(i) == name + " (VST)")
                list.setSelectedItemIndex(i, true);
    }

    // The parameter count comes from the number of names, and the values are then read by index in
    // the same order.
    static std::vector<double> values(Parameterized& p)
    {
        juce::StringArray names;
        p.getParameterNames(names);
        std::vector<double> v;
        for (int i = 0; i < names.size(); ++i)
            v.push_back(p.getParameterValue(i));
        return v;
    }
};

TEST_F(ShowPluginTest, APluginWithoutAnEditorShowsItsParametersInTheEditorMode)
{
    // The same checks run in the standalone shell and in the plug-in shell.
    for (const auto shell : {TonverraInterface::Shell::standalone, TonverraInterface::Shell::plugin})
    {
        const bool plugin = shell == TonverraInterface::Shell::plugin;
        start(shell);
        const auto names =
            offer({juce::String(TN_VST_FIXTURE_DIR) + "/fx_synth.so", "/usr/lib/vst/Kars-vst.so"});
        // Only the fixture synth must be found; the plug-in at the system path is tested only if
        // its scan yields it.
        ASSERT_TRUE(names.contains("TN Test Synth"));

        for (const bool essentialPage : {false, true})
            for (const auto& name : names)
            {
                SCOPED_TRACE(juce::String(plugin ? "plug-in, " : "standalone, ") +
                             (essentialPage ? "essential page, " : "instrument section, ") + name);
                // The plug-in shell gets a fixed 960 x 562 main component.
                auto main = plugin ? makeMain(960, 562) : makeMain();
                // The page owns the section, while list and show point into it and are valid only
                // as long as the page lives.
                std::unique_ptr<juce::Component> page;
                TNList* list = nullptr;
                juce::Button* show = nullptr;
                if (essentialPage)
                {
                    auto* essential = new SimpleControlComponent(main.get(), &controller());
                    page.reset(essential);
                    list = essential->instrumentList.get();
                    show = essential->instrumentShow.get();
                }
                else
                {
                    auto* section = new InstrumentOutputComponent(main.get(), &controller());
                    page.reset(section);
                    list = section->pluginList.get();
                    show = section->showButton.get();
                }
                // Choosing the item loads the plug-in, so it must be the hosted processor before
                // Show is pressed.
                choose(*list, name);
                auto hosted = controller().getHostedProcessor(true);
                ASSERT_NE(hosted, nullptr);
                ASSERT_EQ(hosted->getName(), name);
                ASSERT_TRUE(show->isVisible());
                // The values are taken before opening, to prove the editor changes none of them.
                const auto before = values(*hosted);

                show->triggerClick();
                // Show posts its click, so the test pumps up to 5000 ms for the page mode to
                // change.
                ASSERT_TRUE(
                    pumpUntil([&] { return main->getPageMode() == MainComponent::editorMode; }, 5000));
                auto* mode = dynamic_cast<AudioProcessorEditorMode2*>(main->getCurrentPage());
                ASSERT_NE(mode, nullptr);
                EXPECT_EQ(mode->getName(), name);
                // The parameter editor shows one section for each parameter.
                EXPECT_EQ(mode->getParameterEditor().getSections().size(), before.size());
                // With no editor of its own, no separate editor window is opened.
                EXPECT_EQ(controller().getPluginHost(true).getEditorWindow(), nullptr);
                // Its programs can be read and chosen, however few parameters sit above them.
                ASSERT_NE(mode->getProgramList(), nullptr);
                EXPECT_GE(mode->getProgramList()->getWidth(), 160);
                // Opening the editor rounds none of the plug-in's values.
                EXPECT_EQ(values(*hosted), before);
                // Each value reads as the plug-in writes it, with its unit, not as a padded number.
                juce::StringArray texts;
                for (const auto& section : mode->getParameterEditor().getSections())
                    for (const auto& widget : section->getWidgets())
                        if (auto* slider = dynamic_cast<ParameterSlider*>(widget.get()))
                            texts.add(slider->getValueLabel().getText());
                // Any ".000" among the slider labels would mean a value shown as a padded number
                // rather than the plug-in's own text.
                EXPECT_FALSE(texts.joinIntoString("|").contains(".000")) << texts.joinIntoString("|");
                if (name == "Kars")
                {
                    EXPECT_TRUE(texts.contains("75 %")) << texts.joinIntoString("|");
                }
                // Snapshots are written only for the instrument section, at 1x and 2x, named like
                // "-plugin-TN-Test-Synth-2x".
                if (!essentialPage)
                    for (float scale : {1.0f, 2.0f})
                        writeSnapshot(snapshot(*main, scale),
                                      juce::String(plugin ? "-plugin-" : "-standalone-") +
                                          name.replaceCharacter(' ', '-') + "-" + juce::String((int)scale) +
                                          "x");
                // Closing and waiting lets the next iteration start outside the editor mode.
                mode->getCloseButton().triggerClick();
                pumpUntil([&] { return main->getPageMode() != MainComponent::editorMode; }, 3000);
            }
    }
}
} // namespace
