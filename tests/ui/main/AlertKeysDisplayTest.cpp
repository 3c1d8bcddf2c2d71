// The alerts a user meets close from the keyboard as they do with a click: Return takes the default
// button, Escape closes. The keys come through the window, wherever the keyboard focus is.

#include "ui/dialogs/DialogOverlayComponent.h"
#include "ui/editors/NotewrightComponent.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainUiFixture.h"
#include "ui/sections/ProjectManagerComponent.h"
#include "ui/toolkit/TNList.h"

#include <functional>

namespace
{
class AlertKeysDisplay : public MainUiTest
{
protected:
    // Undoes showMain step by step: the window leaves the desktop before its children are removed,
    // and main is released before the base fixture tears down. The test body also calls it,
    // followed by SetUp, so that each alert starts from a fresh program.
    void TearDown() override
    {
        // After the last case's SetUp, showMain has not run, so the window is not on the desktop
        // when gtest calls TearDown. This check makes that second teardown harmless.
        if (window.isOnDesktop())
            window.removeFromDesktop();
        window.removeAllChildren();
        main.reset();
        MainUiTest::TearDown();
    }

    // The main component in a window on the display, as the program shows it.
    void showMain()
    {
        main = makeMain();
        // The window is sized to main before it goes on the desktop, so the peer opens at the
        // page's own size.
        window.setSize(main->getWidth(), main->getHeight());
        window.addAndMakeVisible(main.get());
        window.addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        window.setVisible(true);
        window.toFront(true);
        // The pump lets the peer appear and take focus before any key is sent.
        pumpFor(100);
    }

    juce::Array<DialogOverlayComponent*> dialogs()
    {
        juce::Array<DialogOverlayComponent*> shown;
        // Only direct children of main are counted, so an overlay counts only when main itself
        // hosts it.
        for (auto* child : main->getChildren())
            if (auto* dialog = dynamic_cast<DialogOverlayComponent*>(child))
                shown.add(dialog);
        return shown;
    }

    bool press(int keyCode)
    {
        // The key goes to the window's peer, not to any one component, so whichever component
        // holds focus sees it first. The result tells whether anything took the key.
        const bool used = window.getPeer()->handleKeyPress(juce::KeyPress(keyCode));
        // The pump lets a close that happens later run its course before the caller checks for
        // dialogs.
        pumpFor(50);
        return used;
    }

    AdvancedControlComponent& advancedPage()
    {
        main->showPageMode(MainComponent::advancedMode);
        auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    juce::Component window;
    std::unique_ptr<MainComponent> main;
};

TEST_F(AlertKeysDisplay, ReturnAndEscapeCloseTheAlertsAUserMeets)
{
    // Each entry's raise builds a fresh program and leaves one alert open. Its kept checks what
    // stays after that alert closes.
    const struct
    {
        const char* alert;
        std::function<void()> raise;
        // What the user keeps once the alert is gone.
        std::function<void()> kept;
    } alerts[] = {
        {"a plug-in left out after a quit was cut in its restore",
         [this]
         {
             // This case builds its own fixture rather than calling start(), so the callback can
             // write the settings file into the home before fixture->start() reads it.
             fixture = std::make_unique<ControllerFixture>(
                 TonverraInterface::Shell::standalone, 10,
                 [](const TemporaryHome& home)
                 {
                     home.settingsFile().replaceWithText("<?xml version=\"1.0\"?><PROPERTIES><VALUE "
                                                         "name=\"restorecutplugin64\" val=\"Crashy\"/>"
                                                         "</PROPERTIES>");
                 });
             fixture->start();
             showMain();
         },
         [this]
         {
             EXPECT_EQ(main->getPageMode(), MainComponent::essentialMode);
         }},
        {"a Notewright that fails",
         [this]
         {
             start();
             const auto script = fixture->home.quorvane().getChildFile("Notewright/Broken.lua");
             script.getParentDirectory().createDirectory();
             // The script raises an error when OnStart runs, and that error brings up the alert.
             script.replaceWithText("function OnStart(info)\n  local scale = Scales[root]\n  scale.name = "
                                    "'x'\nend\n");
             showMain();
             auto& list = advancedPage().notewrightSection->getList(1);
             for (int i = 0; i < list.comboBox->getNumItems(); ++i)
                 if (list.comboBox->getItemText(i) == "Broken")
                     list.setSelectedItemIndex(i, true);
             // The failure can be reported later, so the test waits up to 3000 for an overlay.
             pumpUntil([this] { return !dialogs().isEmpty(); }, 3000);
         },
         [this]
         {
             EXPECT_EQ(advancedPage().notewrightSection->getList(1).getText(), "Disabled");
         }},
        {"a project name that is refused",
         [this]
         {
             start();
             showMain();
             auto& projects = *advancedPage().projectSection;
             projects.buttonClicked(projects.renameButton.get());
             pumpFor(50);
             // The name editor has the keys: Return there renames.
             EXPECT_TRUE(projects.nameEditor->hasKeyboardFocus(false));
             projects.nameEditor->setText("Stage/Rig");
             // Return in the name editor submits the name containing a slash, and its refusal
             // raises the alert.
             press(juce::KeyPress::returnKey);
         },
         [this]
         {
             auto& projects = *advancedPage().projectSection;
             ASSERT_TRUE(projects.isRenaming()) << "the name can be mended";
             EXPECT_EQ(projects.nameEditor->getText(), "Stage/Rig");
             EXPECT_TRUE(projects.nameEditor->hasKeyboardFocus(false)) << "typing goes on in the name";
             EXPECT_EQ(controller().getCurrentProjectName(), "Default");
         }},
    };
    // Each of the three alerts is raised twice, once for each key, which makes six runs.
    for (const auto& a : alerts)
        for (const int key : {juce::KeyPress::returnKey, juce::KeyPress::escapeKey})
        {
            SCOPED_TRACE(juce::String(a.alert) +
                         (key == juce::KeyPress::returnKey ? ", Return" : ", Escape"));
            // Clearing the list means the counts below see only this run's messages. A size of 1
            // after the key press shows that closing the alert told the user nothing new.
            PanelServices::shownMessages().clear();
            a.raise();
            ASSERT_EQ(dialogs().size(), 1) << PanelServices::shownMessages().joinIntoString("\n");
            ASSERT_EQ(PanelServices::shownMessages().size(), 1);
            EXPECT_TRUE(press(key));
            EXPECT_TRUE(dialogs().isEmpty()) << "the alert is still open";
            EXPECT_EQ(PanelServices::shownMessages().size(), 1)
                << "told again: " << PanelServices::shownMessages()[1];
            a.kept();
            // The next run needs a new window and program, so this teardown and setup run inside
            // the loop.
            TearDown();
            SetUp();
        }
}
} // namespace
