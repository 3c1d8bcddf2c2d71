// The project brings back the very plug-in chosen, among plug-ins that share its name: by its file and
// unique id, from another file when the user moved it, by its name alone from an older project; and a
// choice found nowhere loads nothing in its place.
#include "PluginManagerTestSupport.h"
#include "hosting/PluginChoiceModel.h"
#include "hosting/vst2/VSTPluginInstance.h"

namespace
{
const char* const twinIdentifier = "TN Twin (VST)";

juce::PluginDescription listedFrom(PluginManager& manager, const juce::String& file)
{
    for (const auto& d : manager.getPluginList().getTypes())
        if (d.fileOrIdentifier == file)
            return d;
    ADD_FAILURE() << "not listed: " << file;
    return {};
}

// The file the effect slot's plug-in was loaded from.
juce::String hostedFile(ManagerFixture& f)
{
    auto processor = f.installed(false);
    auto* hosted =
        processor != nullptr ? dynamic_cast<VSTPluginInstance*>(processor->getPluginInstance()) : nullptr;
    return hosted != nullptr ? hosted->getPluginDescription().fileOrIdentifier : juce::String("<none>");
}

// As a quit and a start do: the project keeps the state, the slot's manager goes and a new one loads the
// project's choice.
void restart(ManagerFixture& f)
{
    f.manager(false).saveState();
    f.effects.reset();
    f.manager(false).reloadPlugins();
}

int countLines(ManagerFixture& f, const juce::String& line)
{
    const auto lines = f.fixture.logLines();
    return (int)std::count(lines.begin(), lines.end(), line);
}
} // namespace

// The variant chosen is the second of its name in the list, where the name alone would find the first.
TEST(PluginManagerChoice, TheChosenPluginComesBackByItsFileAndIdAmongItsNamesakes)
{
    ManagerFixture f;
    f.showPlugins({"fx_twin_left", "fx_twin_right"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    const auto listed = effects.getPluginList().getTypes();
    ASSERT_EQ(listed.size(), 2);
    ASSERT_EQ(PluginManager::getPluginIdentifier(listed[0]), twinIdentifier);
    ASSERT_EQ(PluginManager::getPluginIdentifier(listed[1]), twinIdentifier);
    const auto chosen = listed[1];

    ASSERT_EQ(effects.loadPlugin(chosen), "");
    effects.selectProgramByName("Third");
    EXPECT_EQ(f.project("effectplugin64"), twinIdentifier);
    EXPECT_EQ(f.project("effectpluginfile64"), chosen.fileOrIdentifier);
    EXPECT_EQ(f.project("effectpluginuid64"), juce::String(chosen.uniqueId));

    for (int run = 0; run < 2; ++run)
    {
        restart(f);
        EXPECT_EQ(hostedFile(f), chosen.fileOrIdentifier) << "run " << run;
        EXPECT_EQ(f.manager(false).getCurrentProgramName(), "Third") << "run " << run;
        EXPECT_TRUE(f.manager(false).isCurrentPlugin(chosen));
        EXPECT_FALSE(f.manager(false).isCurrentPlugin(listed[0]));
    }
}

// How a stored choice is found: by its identifier alone in an older project, by its name and unique id
// in another file when its own is not listed (the user moved it), and not at all when no listed plug-in
// is it.
TEST(PluginManagerChoice, AStoredChoiceIsFoundByWhatTheProjectHolds)
{
    const auto left = fixturePlugin("fx_twin_left"), right = fixturePlugin("fx_twin_right");
    const auto rightId = juce::String(('T' << 24) | ('n' << 16) | ('T' << 8) | 'R');
    const auto moved = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getNonexistentChildFile("tonverra-moved", "", false);
    ASSERT_TRUE(moved.createDirectory());
    const auto movedRight = moved.getChildFile("fx_twin_right.so");
    ASSERT_TRUE(juce::File(right).copyFileTo(movedRight));
    const struct
    {
        const char* name;
        juce::StringArray shown;
        juce::String file, uid;
        juce::String loaded; // "<none>": nothing
    } cases[] = {
        {"older project", {right, left}, "", "", left}, // the first of the name: "Left" before "Right"
        {"very file", {left, right}, right, rightId, right},
        {"moved", {left, movedRight.getFullPathName()}, right, rightId, movedRight.getFullPathName()},
        {"moved and gone", {left}, right, rightId, "<none>"},
        {"another id in the file", {left, right}, right, "12345", "<none>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ManagerFixture f;
        f.showPluginFiles(c.shown);
        f.controller().setProjectValue("effectplugin64", twinIdentifier);
        f.controller().setProjectValue("effectpluginfile64", c.file);
        f.controller().setProjectValue("effectpluginuid64", c.uid);
        auto& effects = f.manager(false);
        effects.reloadPlugins();
        effects.reloadPlugins(); // as each page that shows the slot does

        const bool found = c.loaded != "<none>";
        EXPECT_EQ(hostedFile(f), c.loaded);
        EXPECT_EQ(effects.isNotFound(), !found);
        EXPECT_EQ(f.project("effectplugin64"), twinIdentifier);
        if (found)
        {
            // From now on the project names the file it came from.
            EXPECT_EQ(f.project("effectpluginfile64"), c.loaded);
            continue;
        }
        EXPECT_EQ(f.project("effectpluginfile64"), c.file);
        EXPECT_EQ(f.project("effectpluginuid64"), c.uid);
        EXPECT_EQ(countLines(f, "Not found effect: TN Twin (VST) from " + c.file), 1)
            << f.fixture.logLines().joinIntoString("\n");
    }
    moved.deleteRecursively();
}

// A state goes back only to the plug-in that saved it, not to a namesake chosen after it; an older
// project's state, which names no unique id, still goes to a plug-in of its name.
TEST(PluginManagerChoice, AStateGoesOnlyToThePluginThatSavedIt)
{
    ManagerFixture f;
    f.showPlugins({"fx_twin_left", "fx_twin_right"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    const auto left = listedFrom(effects, fixturePlugin("fx_twin_left"));
    const auto right = listedFrom(effects, fixturePlugin("fx_twin_right"));

    ASSERT_EQ(effects.loadPlugin(left), "");
    effects.selectProgramByName("Third");
    ASSERT_EQ(effects.loadPlugin(right), "");
    EXPECT_EQ(hostedFile(f), right.fileOrIdentifier);
    EXPECT_EQ(effects.getCurrentProgramName(), "First");

    // The left one's state at "Second", as an older project holds it: without the unique id.
    ASSERT_EQ(effects.loadPlugin(left), "");
    effects.selectProgramByName("Second");
    effects.unload();
    f.controller().setProjectValue("effectstateuid64", "");
    ASSERT_EQ(effects.loadPlugin(right), "");
    EXPECT_EQ(effects.getCurrentProgramName(), "Second");
}

// The list tells the namesakes apart, marks the one chosen and loads the other when it is chosen; a
// choice not found shows first, choosing it changes nothing, and "None" ends it.
TEST(PluginManagerChoice, TheListTellsNamesakesApartAndSaysWhatIsNotFound)
{
    ManagerFixture f;
    f.showPlugins({"fx_twin_left", "fx_twin_right"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    PluginChoiceModel model(effects);
    const auto idOf = [&](const juce::String& text)
    {
        return PluginChoiceModel::findItemId(model.getPluginItems().items, text);
    };
    const int leftId = idOf("TN Twin, Left (VST)"), rightId = idOf("TN Twin, Right (VST)");
    ASSERT_NE(leftId, 0);
    ASSERT_NE(rightId, 0);

    for (const auto& [id, file] : {std::pair{leftId, "fx_twin_left"}, std::pair{rightId, "fx_twin_right"}})
    {
        const auto outcome = model.choosePlugin(id);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(hostedFile(f), fixturePlugin(file));
        EXPECT_EQ(model.getPluginItems().selectedId, id);
    }

    // The right one is gone from the list.
    effects.saveState();
    f.effects.reset();
    f.showPlugins({"fx_twin_left"});
    auto& again = f.manager(false);
    again.reloadPlugins();
    PluginChoiceModel shown(again);
    auto items = shown.getPluginItems();
    ASSERT_GE(items.items.size(), 2u);
    EXPECT_EQ(items.items[0].text, "Not found: TN Twin (fx_twin_right.so)");
    EXPECT_EQ(items.items[0].id, PluginChoiceModel::notFoundId);
    EXPECT_EQ(items.selectedId, PluginChoiceModel::notFoundId);
    EXPECT_EQ(items.items.back().text, "TN Twin (VST)");
    EXPECT_EQ(shown.choosePlugin(PluginChoiceModel::notFoundId).error, "");
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(f.project("effectpluginfile64"), fixturePlugin("fx_twin_right"));

    shown.choosePlugin(PluginChoiceModel::noneId);
    items = shown.getPluginItems();
    EXPECT_EQ(items.items[0].text, "None");
    EXPECT_EQ(items.selectedId, PluginChoiceModel::noneId);
    EXPECT_EQ(f.project("effectplugin64"), "");
    EXPECT_EQ(f.project("effectpluginfile64"), "");
}
