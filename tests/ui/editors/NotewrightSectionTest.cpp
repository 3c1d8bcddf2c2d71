#include "ui/main/MainUiFixture.h"

#include "scripting/LuaMidiProcessor.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/editors/NotewrightMode.h"
#include "ui/main/AudioProcessorEditorMode2.h"
#include "ui/toolkit/TNList.h"

namespace
{
class NotewrightSectionTest : public MainUiTest
{
protected:
    void SetUp() override
    {
        MainUiTest::SetUp();
        start();
    }

    juce::File notewright() { return fixture->home.quorvane().getChildFile("Notewright"); }
    void write(const juce::String& name, const juce::String& text)
    {
        const auto file = notewright().getChildFile(name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text, false, false, "\n");
    }
    static juce::StringArray items(TNList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            texts.add(list.comboBox->getItemText(i) + "=" + juce::String(list.comboBox->getItemId(i)));
        return texts;
    }
    static void choose(TNList& list, const juce::String& text)
    {
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            if (list.comboBox->getItemText(i) == text)
                list.setSelectedItemIndex(i, true);
    }

    static constexpr const char* passThrough = "function OnStart(info) info.description = 'Passes' end\n";
};

TEST_F(NotewrightSectionTest, OffersOnlyScriptsWithAnOnStart)
{
    write("Helpers/Chords.lua", "Chords = {}");
    write("Helpers/Scales.lua", "Scales = {}");
    NotewrightComponent section(nullptr, &controller());
    for (int slot = 1; slot <= 3; ++slot)
    {
        EXPECT_EQ(items(section.getList(slot)), juce::StringArray("Disabled=1")) << slot;
        EXPECT_EQ(section.getList(slot).getText(), "Disabled");
        EXPECT_FALSE(section.getShowButton(slot).isVisible());
    }

    write("Echo.lua", passThrough);
    write("Mine/Split.lua", passThrough);
    section.refreshFromSettings();
    EXPECT_EQ(items(section.getList(2)), juce::StringArray({"Disabled=1", "Echo=2", "Mine/Split=3"}));
}

TEST_F(NotewrightSectionTest, ChoosingAScriptRunsItInItsSlotAndTwoSlotsGetTwoProcessors)
{
    write("Echo.lua", passThrough);
    write("Broken.lua", "function OnStart(info)\n  oops(\nend\n");
    NotewrightComponent section(nullptr, &controller());

    choose(section.getList(1), "Echo");
    choose(section.getList(3), "Echo");
    auto first = controller().getMidiProcessor(1), third = controller().getMidiProcessor(3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(first, third);
    EXPECT_EQ(first->getName(), "Echo");
    EXPECT_TRUE(section.getShowButton(1).isVisible());
    EXPECT_FALSE(section.getShowButton(2).isVisible());
    EXPECT_TRUE(section.getShowButton(3).isVisible());

    choose(section.getList(3), "Broken");
    EXPECT_EQ(controller().getMidiProcessor(3), nullptr);
    EXPECT_FALSE(section.getShowButton(3).isVisible());
    choose(section.getList(1), "Disabled");
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
    EXPECT_FALSE(section.getShowButton(1).isVisible());
}

TEST_F(NotewrightSectionTest, ScriptNamedDisabledIsStillAScript)
{
    write("Disabled.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    section.getList(1).setSelectedId(2, true);
    ASSERT_NE(controller().getMidiProcessor(1), nullptr);
    section.getList(1).setSelectedId(1, true);
    EXPECT_EQ(controller().getMidiProcessor(1), nullptr);
}

TEST_F(NotewrightSectionTest, CreateOpensTheEditorAndARefreshShowsItsScriptInSlotOne)
{
    auto main = makeMain();
    write("Echo.lua", passThrough);
    NotewrightComponent section(main.get(), &controller());
    choose(section.getList(2), "Echo");
    ASSERT_NE(controller().getMidiProcessor(2), nullptr);

    section.getCreateButton().triggerClick();
    pumpUntil([&main] { return main->getPageMode() == MainComponent::editorMode; }, 5000);
    auto* mode = dynamic_cast<NotewrightMode*>(main->getCurrentPage());
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(main->getEditorModeTab()->getButtonText(), "Notewright");
    EXPECT_EQ(controller().getMidiProcessor(2), nullptr);
    EXPECT_EQ(controller().getMidiProcessor(1)->getName(), "My Notewright");
    mode->selectRow(mode->indexOfFile(notewright().getChildFile("Harmonizer.lua")));
    main->showPageMode(MainComponent::essentialMode); // leaving through a page tab

    section.refreshFromSettings();
    EXPECT_EQ(section.getList(1).getText(), "Harmonizer");
    EXPECT_TRUE(section.getShowButton(1).isVisible());
    EXPECT_EQ(section.getList(2).getText(), "Disabled");
    EXPECT_EQ(section.getList(3).getText(), "Disabled");
    // The editor wrote the examples; the libraries are not offered.
    EXPECT_FALSE(items(section.getList(1)).contains("Helpers/Chords=", true));
    // "Disabled", Echo, the twelve examples and the editor's starter script.
    EXPECT_EQ(section.getList(1).comboBox->getNumItems(), 1 + 1 + 12 + 1);

    section.getShowButton(1).triggerClick();
    pumpUntil([&main] { return main->getPageMode() == MainComponent::editorMode; }, 5000);
    EXPECT_NE(dynamic_cast<AudioProcessorEditorMode2*>(main->getCurrentPage()), nullptr);
}

TEST_F(NotewrightSectionTest, Snapshot)
{
    write("Echo.lua", passThrough);
    NotewrightComponent section(nullptr, &controller());
    choose(section.getList(1), "Echo");
    section.setSize(310, 135);
    writeSnapshot(snapshot(section));
    EXPECT_EQ(section.getShowButton(1).getRight(), juce::roundToInt(0.45 * (310 - 8)));
}
} // namespace
