// The dialogs of every kind, the progress window, the help overlay on every one of its pages and the
// agreement page over the main component, in both flavours at the window layout each uses, looked at
// by the layout check.

#include "ui/main/LayoutLooks.h"

#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/TNThreadWithAlertWindow.h"
#include "ui/dialogs/UpdateComponent.h"
#include "ui/help/HelpOverlay.h"
#include "ui/sections/RecognitionComponent.h"

namespace
{
// A job that waits until it is told to stop, so that its alert window stays up to be looked at.
class WaitingJob : public TNThreadWithAlertWindow
{
public:
    explicit WaitingJob(juce::Component* owner)
        : TNThreadWithAlertWindow(owner, "Scanning Plugins", "Scanning plugin folders", "Cancel")
    {
    }
    ~WaitingJob() override { stopWorker(); }
    void run() override
    {
        setStatusMessage("/usr/lib/vst/a-plugin-with-a-rather-long-file-name-that-keeps-going.so");
        while (!threadShouldExit())
            wait(20);
    }
};

// Steps the help overlay of the window through all its pages, looking at each.
void lookThroughHelp(juce::Component& anyInWindow, const std::function<void(const juce::String&)>& look)
{
    auto* scope = HelpScope::find(&anyInWindow);
    ASSERT_NE(scope, nullptr);
    auto* help = scope->getOverlay();
    ASSERT_NE(help, nullptr);
    const auto pages = help->getPages();
    for (size_t i = 0; i < pages.size(); ++i)
    {
        look("help page " + juce::String(pages[i]));
        if (help->getNextButton() != nullptr && i + 1 < pages.size())
            help->getNextButton()->triggerClick();
        GuiTest::pumpFor(5);
    }
}

class DialogLooks : public LayoutLooks
{
};

INSTANTIATE_TEST_SUITE_P(Flavours, DialogLooks, ::testing::Values(standaloneFlavour, pluginFlavour),
                         flavourName);
} // namespace

TEST_P(DialogLooks, DialogsAndHelp)
{
    auto& page = essential();
    const juce::String longText =
        juce::String::repeatedString("The plug-in could not be opened. ", 60) + "Please check the file.";
    struct DialogLook
    {
        const char* name;
        std::function<void()> open;
    };
    const DialogLook dialogs[] = {
        {"message",
         [&]
         {
             showMessageDialog("Error", "Setup My Setup 3 no longer exists", &page);
         }},
        {"question",
         [&]
         {
             showOkCancelDialog(nullptr, 0, "Delete setup", "Are you sure you want to delete My Setup 1?",
                                &page);
         }},
        {"long message",
         [&]
         {
             showMessageDialog("Error", longText, &page);
         }},
        {"three buttons",
         [&]
         {
             showAlertDialog(nullptr, 0, "Save project", "Save the changes to the project Default?", &page,
                             "Save", "Don't Save", "Cancel", juce::Colour(0xff008000));
         }},
        {"update",
         [&]
         {
             showDialog(nullptr, -1, "Tonverra Version 1.0.1 available",
                        std::make_unique<UpdateComponent>(&archive, "1.0.1",
                                                          "https://quorvane.example/get/win",
                                                          "https://quorvane.example/get/mac"),
                        &page, "Close");
         }},
    };
    for (const auto& dialog : dialogs)
    {
        dialog.open();
        look(juce::String("dialog ") + dialog.name);
        for (auto* child : main->getChildren())
            if (auto* overlay = dynamic_cast<DialogOverlayComponent*>(child))
            {
                delete overlay;
                break;
            }
    }
    {
        auto alert = createAlertWindow(nullptr, 0, "Plugin Manager", longText, &page, "Ok");
        look("alert window");
    }
    {
        WaitingJob job(&page);
        job.runThread(nullptr, 0);
        pumpFor(250);
        look("progress window");
    }

    page.showHelp();
    lookThroughHelp(*main, [&](const juce::String& what) { look("essential " + what, false); });
    auto& advancedPage = advanced();
    advancedPage.showHelp();
    lookThroughHelp(*main, [&](const juce::String& what) { look("advanced " + what, false); });
    // A section's own help has no introduction pages: its paging buttons stand in the middle of the bar.
    advancedPage.recognitionSection->helpButtonClicked();
    lookThroughHelp(*main, [&](const juce::String& what) { look("recognition " + what, false); });
    look("recognition help");
    expectNoFindings();
}

TEST_P(DialogLooks, AgreementPage)
{
    main.reset();
    window->removeAllChildren();
    fixture.reset();
    start(GetParam().shell, false);
    main = makeMain(GetParam().width, GetParam().height);
    window->addAndMakeVisible(main.get());
    look("agreement");
    expectNoFindings();
}
