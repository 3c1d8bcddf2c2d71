// Every help page can be read: the help of a page, of one of its sections or of an editor they open lists
// it, no list offers a page that the flavour does not use, and each page listed shows its own title and
// text, also on screen. The pages about playing another program are photographed where they are shown.

#include "ui/main/LayoutLooks.h"

#include "ui/IncrementalCanvas.h"

#include "app/midiout/PluginMidiMode.h"
#include "core/ProductInfo.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/help/HelpOverlay.h"
#include "ui/main/SimpleSection.h"
#include "ui/sections/MIDIOutputComponent.h"
#include "ui/sections/RecognitionComponent.h"
#include "ui/toolkit/TNHeaderComponent.h"

#include <map>

namespace
{
class HelpReach : public LayoutLooks
{
protected:
    // Opens the help of the page on screen and of every section help button in it, and notes where
    // each page was listed.
    void openEveryHelpOf(const juce::String& where)
    {
        auto* page = main->getCurrentPage();
        ASSERT_NE(page, nullptr) << where;
        page->resized();
        note(where, [page] { page->showHelp(); });
        visitHelpButtons(*page, where);
    }

    void visitHelpButtons(juce::Component& component, const juce::String& where)
    {
        if (auto* header = dynamic_cast<TNHeaderComponent*>(&component))
            if (auto* button = header->getHelpButton())
                note(where + " " + header->getTitleLabel()->getText(),
                     [header, button] { header->buttonClicked(button); });
        if (auto* section = dynamic_cast<SimpleSection*>(&component))
            note(where + " " + section->getTitleLabel().getText(),
                 [section] { section->buttonClicked(&section->getHelpButton()); });
        for (auto* child : component.getChildren())
            visitHelpButtons(*child, where);
    }

    void note(const juce::String& where, const std::function<void()>& open)
    {
        closeHelpOverlay(main.get());
        open();
        if (auto* help = currentHelpOverlay(main.get()))
        {
            for (int id : help->getPages())
                listedBy[id].addIfNotAlreadyThere(where);
            expectEachPageShowsItsOwnText(*help, where);
        }
        closeHelpOverlay(main.get());
    }

    // Goes through the pages with Next: each shows its own title and text. On screen (onScreen), painted
    // as the window paints (only what was asked to be repainted), its text box is what the page draws, not
    // what the page before left there.
    void expectEachPageShowsItsOwnText(HelpComponent& help, const juce::String& where)
    {
        auto* canvas = onScreen ? new IncrementalCanvas(*main, 1.0f) : nullptr;
        if (canvas != nullptr)
            main->setCachedComponentImage(canvas); // owned by main from here
        const auto& pages = help.getPages();
        for (size_t i = 0; i < pages.size(); ++i)
        {
            if (i > 0)
                help.buttonClicked(help.getNextButton());
            const int id = pages[i];
            SCOPED_TRACE((where + ", page " + juce::String(id) + ", " + juce::String((int)i + 1) + " of " +
                          juce::String((int)pages.size()))
                             .toStdString());
            const auto own = resolveHelpPage(table.at(id));
            EXPECT_EQ(help.getShownPage().id, id);
            EXPECT_EQ(help.getShownPage().title, own.title);
            EXPECT_EQ(help.getShownPage().text, own.text);
            if (canvas != nullptr && help.getTextBox() != nullptr)
            {
                EXPECT_EQ(stalePixels(canvas->paintDirtyAreas(), *help.getTextBox()), 0)
                    << "pixels of the text box on screen are left from the page before";
            }
        }
        if (canvas != nullptr)
            main->setCachedComponentImage(nullptr);
    }

    // The pixels of the component's area on screen that differ from what it draws now.
    int stalePixels(const juce::Image& screen, juce::Component& component)
    {
        const auto area = main->getLocalArea(component.getParentComponent(), component.getBounds())
                              .getIntersection(main->getLocalBounds());
        const auto fresh = main->createComponentSnapshot(area, true, 1.0f);
        int stale = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                if (!closeColours(screen.getPixelAt(area.getX() + x, area.getY() + y),
                                  fresh.getPixelAt(x, y)))
                    ++stale;
        return stale;
    }

    // Opens every help of the pages and of the editors they open.
    void openEveryHelp()
    {
        essential();
        openEveryHelpOf("essential");
        advanced();
        openEveryHelpOf("advanced");
        {
            auto& page = advanced();
            page.recognitionSection->buttonClicked(page.recognitionSection->setupButton.get());
            openEveryHelpOf("pitch sensitivity editor");
        }
        advanced().notewrightSection->getCreateButton().triggerClick();
        pumpUntil([this] { return main->getPageMode() == MainComponent::editorMode; }, 10000);
        openEveryHelpOf("Notewright editor");
        main->showPageMode(MainComponent::pluginsMode);
        openEveryHelpOf("plugins");
    }

    bool virtualMidiOffered()
    {
        auto* mode = controller().getPluginMidiMode();
        return mode != nullptr && mode->isVirtualMidiAvailable();
    }

    void SetUp() override
    {
        LayoutLooks::SetUp();
        const auto flavour = GetParam().shell == TonverraInterface::Shell::plugin
                                 ? HelpPageFlavour::plugin
                                 : HelpPageFlavour::standalone;
        buildHelpPageTable(flavour); // as each shell does
        table = makeHelpPageTable(flavour);
    }

    void TearDown() override
    {
        buildHelpPageTable(HelpPageFlavour::standalone);
        LayoutLooks::TearDown();
    }

    std::map<int, juce::StringArray> listedBy;
    std::map<int, HelpPage> table;
    bool onScreen = false;
};

INSTANTIATE_TEST_SUITE_P(Flavours, HelpReach, ::testing::Values(standaloneFlavour, pluginFlavour),
                         flavourName);

// The same helps in a desktop window, which repaints only what it is asked to.
class HelpPagesDisplay : public HelpReach
{
protected:
    void SetUp() override
    {
        HelpReach::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
        window->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window->setVisible(true);
        pumpFor(100);
        onScreen = true;
    }
};

INSTANTIATE_TEST_SUITE_P(Flavours, HelpPagesDisplay, ::testing::Values(standaloneFlavour, pluginFlavour),
                         flavourName);
} // namespace

TEST_P(HelpReach, EveryHelpPageIsListedWhereItsSubjectIsOnScreen)
{
    const bool plugin = GetParam().shell == TonverraInterface::Shell::plugin;
    openEveryHelp();

    // Pages whose subject is not on screen in this flavour, or not in these tests.
    std::map<int, const char*> notHere{{26, "no page sets multi-channel MIDI"}};
    if (getProductKind() != 100)
        notHere[18] = "the fret noise filter is a row of one edition only";
    for (int id = 6; id <= 10; ++id)
        notHere[id] = plugin ? "the host has the audio devices"
                             : "the program's own audio device section lists it; its tests look at that";
    if (plugin)
    {
        for (int id : {4, 44})
            notHere[id] = "the plug-in has no MIDI output route";
        notHere[24] = "the plug-in has no projects";
        notHere[28] = "the plug-in has no MIDI inputs to learn from";
        notHere[virtualMidiOffered() ? 34 : 35] = "the other of the plug-in's two MIDI output pages";
    }
    else
        for (int id = 11; id <= 14; ++id)
            notHere[id] = "the program has no plug-in status";

    for (const auto& [id, page] : table)
    {
        const auto where = listedBy[id].joinIntoString(", ");
        if (page.title == "Not used")
        {
            EXPECT_TRUE(where.isEmpty()) << id << " is not used but is listed by " << where;
        }
        else if (notHere.count(id) == 0)
        {
            EXPECT_FALSE(where.isEmpty()) << id << " \"" << page.title << "\" is listed nowhere";
        }
    }
}

// The standalone's output sections open their help with the introduction to playing another program,
// and end with the page that says how to play it with MIDI only.
TEST_P(HelpReach, ThePagesAboutPlayingAnotherProgramAreShownBesideTheOutput)
{
    if (GetParam().shell == TonverraInterface::Shell::plugin)
        GTEST_SKIP() << "the plug-in plays through its host";
    auto& essentialPage = essential();
    const std::pair<const char*, std::function<void()>> places[] = {
        {"essential",
         [&]
         {
             essentialPage.sectionHelpClicked(essentialPage.outputSection.get());
         }},
        {"advanced",
         [&]
         {
             auto& page = advanced();
             page.outputSection->helpButtonClicked();
         }},
    };
    for (const auto& [where, open] : places)
    {
        SCOPED_TRACE(where);
        open();
        auto* help = currentHelpOverlay(main.get());
        ASSERT_NE(help, nullptr);
        ASSERT_GE(help->getPages().size(), 2u);
        EXPECT_EQ(help->getPages().front(), 4);
        EXPECT_EQ(help->getPages().back(), 44);
        EXPECT_EQ(help->getShownPage().title, "Standalone with Another Program");
        look(juce::String(where) + " help another program");
        for (size_t i = 1; i < help->getPages().size(); ++i)
            help->getNextButton()->triggerClick();
        pumpUntil([help] { return help->getShownPage().id == 44; }, 10000);
        EXPECT_EQ(help->getShownPage().title, "Output Settings");
        EXPECT_NE(help->getTextBox(), nullptr) << "the page points at the output controls";
        look(juce::String(where) + " help output settings");
        closeHelpOverlay(main.get());
    }
    expectNoFindings();
}

// Next shows each page on screen: a page whose text box stands where the page before had its box (Output
// Settings after Output Route, both beside the route list) draws its own text there.
TEST_P(HelpPagesDisplay, EveryHelpPageShowsItsOwnTextOnScreen)
{
    openEveryHelp();
}
