/*
 * Tests of PluginChoiceModel, which turns a plug-in manager's list into menu items with ids and
 * turns a chosen id back into a load, an unload or a program change. Each test builds a
 * ManagerFixture, picks which fixture plug-ins are shown, reloads the manager and builds the model
 * on it. The model reads the manager when asked, so a reload after construction changes what it
 * lists and selects. Each choosePlugin outcome carries the error text, which lists to refill,
 * whether to fall back to None and what the editor button should do.
 */
#include "hosting/PluginChoiceModel.h"
#include "PluginManagerTestSupport.h"

namespace
{
using Button = PluginChoiceModel::Button;

// Flattens items to (text, id) pairs, so a whole list compares with one EXPECT_EQ and gtest can
// print both sides when they differ.
std::vector<std::pair<juce::String, int>> itemsOf(const std::vector<PluginChoiceModel::Item>& items)
{
    std::vector<std::pair<juce::String, int>> result;
    for (const auto& item : items)
        result.emplace_back(item.text, item.id);
    return result;
}
} // namespace

TEST(PluginChoiceModel, ListsNoneTheBuiltinsThenTheShownPlugins)
{
    ManagerFixture f;
    f.showPlugins({"fx_synth"});
    f.manager(true).reloadPlugins();
    PluginChoiceModel instruments(f.manager(true)), effects(f.manager(false));

    const auto list = instruments.getPluginItems();
    // Plug-in ids start at 2 with "None", then the built-ins, then each shown plug-in, one id
    // apiece, so the one shown synth gets 8.
    const std::vector<std::pair<juce::String, int>> expected = {{"None", 2},
                                                                {"Test Piano", 3},
                                                                {"vxm EPiano", 4},
                                                                {"vxm Piano", 5},
                                                                {"vxm JX10 Analog Synth", 6},
                                                                {"vxm DX10 FM Synth", 7},
                                                                {"TN Test Synth (VST)", 8}};
    EXPECT_EQ(itemsOf(list.items), expected);
    EXPECT_EQ(list.separatorAfter, 6);
    EXPECT_EQ(list.selectedId, 3); // the test piano of the first start

    const auto effectList = effects.getPluginItems();
    EXPECT_EQ(itemsOf(effectList.items),
              (std::vector<std::pair<juce::String, int>>{{"None", 2}, {"Direct", 3}}));
    EXPECT_EQ(effectList.selectedId, 2);

    // The lookup ignores case ("test piano" finds 3) but needs the whole text: a prefix finds
    // nothing and gives 0.
    EXPECT_EQ(PluginChoiceModel::findItemId(list.items, "test piano"), 3);
    EXPECT_EQ(PluginChoiceModel::findItemId(list.items, "Test Pian"), 0);
}

TEST(PluginChoiceModel, ItemTextsNameTheFormat)
{
    // Only the VST and AudioUnit formats add a suffix; VST3 and an empty format leave the bare
    // name.
    const std::pair<const char*, const char*> cases[] = {
        {"VST", "Synth (VST)"}, {"AudioUnit", "Synth (AU)"}, {"VST3", "Synth"}, {"", "Synth"}};
    for (const auto& [format, text] : cases)
    {
        juce::PluginDescription d;
        d.name = "Synth";
        d.pluginFormatName = format;
        EXPECT_EQ(PluginChoiceModel::getItemText(d), text) << format;
    }
}

TEST(PluginChoiceModel, AStoredPluginNoLongerListedSelectsNone)
{
    ManagerFixture f;
    f.showPlugins({"fx_effect"});
    auto& effects = f.manager(false);
    // Stored before the reload, so the model selects from the project value: item 4 is the shown
    // effect, after None (2) and Direct (3).
    f.controller().setProjectValue("effectplugin64", "TN Test Effect (VST)");
    effects.reloadPlugins();
    PluginChoiceModel model(effects);
    EXPECT_EQ(model.getPluginItems().selectedId, 4);

    // Once nothing is shown, id 4 is gone and the stored plug-in selects None, while its instance
    // stays loaded.
    f.showPlugins({});
    effects.reloadPlugins();
    ASSERT_NE(f.installed(false), nullptr); // still installed until the list says otherwise
    EXPECT_EQ(model.getPluginItems().selectedId, 2);

    // Telling the list's listeners about "None" unloads and clears the stored identifier.
    const auto outcome = model.choosePlugin(2);
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(f.project("effectplugin64"), "");
    EXPECT_EQ(outcome.button, Button::hide);
    EXPECT_TRUE(outcome.refillProgramList);
}

TEST(PluginChoiceModel, ChoosingLoadsOnlyWhatIsNotLoaded)
{
    ManagerFixture f;
    f.showPlugins({"fx_effect"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    PluginChoiceModel model(effects);

    // The first choice of id 4 loads the plug-in and asks for both lists to refill.
    auto outcome = model.choosePlugin(4);
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(outcome.refillPluginList);
    EXPECT_TRUE(outcome.refillProgramList);
    EXPECT_EQ(outcome.button, Button::show);
    const auto loaded = f.installed(false);
    ASSERT_NE(loaded, nullptr);

    // Choosing the loaded plug-in again keeps the same instance and adds no load to the log; only
    // the program list is refilled.
    outcome = model.choosePlugin(4);
    EXPECT_EQ(f.installed(false), loaded);
    EXPECT_FALSE(outcome.refillPluginList);
    EXPECT_TRUE(outcome.refillProgramList);
    EXPECT_EQ(outcome.button, Button::show);
    EXPECT_EQ(f.loggedLoads().size(), 1);

    // "Direct" is never showable.
    outcome = model.choosePlugin(3);
    EXPECT_EQ(outcome.button, Button::hide);
    EXPECT_EQ(f.installed(false)->getName(), "Direct");

    // Past the list: an internal error, and nothing changes.
    outcome = model.choosePlugin(5);
    EXPECT_EQ(outcome.error, "Internal error");
    EXPECT_FALSE(outcome.selectNone);
    EXPECT_EQ(outcome.button, Button::keep);
    EXPECT_EQ(f.installed(false)->getName(), "Direct");
}

TEST(PluginChoiceModel, AFailedLoadFallsBackToNone)
{
    ManagerFixture f;
    // A copy that can be deleted after the listing, so id 4 is still offered while its file is
    // gone and the load must fail.
    const auto copy = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getNonexistentChildFile("tonverra-vanishing", ".so", false);
    juce::File(fixturePlugin("fx_effect")).copyFileTo(copy);
    f.showPluginFiles({copy.getFullPathName()});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    PluginChoiceModel model(effects);
    copy.deleteFile();

    const auto outcome = model.choosePlugin(4);
    EXPECT_EQ(outcome.error, "Could not create plugin instance");
    EXPECT_TRUE(outcome.selectNone);
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(effects.getCurrentIdentifier(), "");
}

TEST(PluginChoiceModel, ProgramListMarksTheCurrentProgramName)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    PluginChoiceModel model(instruments);
    auto* synth = new ProgramsSynth({"Pad", "Lead", "Pad"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);

    // Programs that share the current name: the list marks the last of them...
    synth->program = 0;
    // Program ids are positions counted from 1, unlike plug-in ids, which start at 2.
    const auto programs = model.getProgramItems();
    EXPECT_EQ(itemsOf(programs.items),
              (std::vector<std::pair<juce::String, int>>{{"Pad", 1}, {"Lead", 2}, {"Pad", 3}}));
    EXPECT_EQ(programs.selectedId, 3);
    // ...and choosing it selects the first program of that name.
    synth->program = 1;
    model.chooseProgram("Pad");
    EXPECT_EQ(synth->program, 0);

    // A synth without programs lists nothing and selects 0; a closed host does the same.
    auto* silent = new ProgramsSynth({});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(silent, true, true), 2);
    EXPECT_TRUE(model.getProgramItems().items.empty());
    EXPECT_EQ(model.getProgramItems().selectedId, 0);

    f.controller().getPluginHost(true).close();
    EXPECT_TRUE(model.getProgramItems().items.empty());
}
