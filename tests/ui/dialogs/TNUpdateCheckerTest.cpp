/*
 * Checks the dialogs of the update checker. A failed download is logged, and is shown only for a
 * check the user started; the latest-version notice is shown only to such a user. A new version is
 * always announced with its download links, and a result whose owner page was deleted is dropped.
 * Most tests keep the worker thread from starting and post the result message themselves. The
 * failure test points the address at a closed local port instead.
 */
#include "ui/dialogs/TNUpdateChecker.h"

#include "app/ControllerTestSupport.h"
#include "core/ProductInfo.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/dialogs/UpdateComponent.h"
#include "ui/dialogs/WindowFixture.h"
#include "ui/toolkit/TNHeaderComponent.h"

namespace
{
// The dialogs on the content, newest last.
std::vector<DialogOverlayComponent*> dialogsOn(juce::Component& content)
{
    // Picks out dialog overlays among the content's children by dynamic_cast, so panels are
    // skipped.
    std::vector<DialogOverlayComponent*> dialogs;
    for (auto* child : content.getChildren())
        if (auto* dialog = dynamic_cast<DialogOverlayComponent*>(child))
            dialogs.push_back(dialog);
    return dialogs;
}

juce::String alertText(DialogOverlayComponent& dialog)
{
    auto* alert = dynamic_cast<AlertComponent*>(dialog.getContent());
    // Returns an empty string when the dialog holds something other than an alert, such as the
    // download links.
    return alert != nullptr ? alert->getMessage() : juce::String();
}
} // namespace

class TNUpdateCheckerTest : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        fixture = std::make_unique<ControllerFixture>();
        fixture->start();
    }

    void TearDown() override
    {
        // Restores the product info that startWithoutWorker changes, so the next test sees version
        // 1.0.0.
        setProductInfo(10, "1.0.0", "Standalone");
        fixture.reset();
        WindowTest::TearDown();
    }

    // A pending check whose worker never starts (the running version does not parse), so that the
    // test delivers the result itself.
    void startWithoutWorker(TNUpdateChecker& checker, juce::Component* owner, bool userStarted)
    {
        // The version is unparsable only while startCheck runs. It is restored at once, so later
        // code sees 1.0.0.
        setProductInfo(10, "unknown", "Standalone");
        checker.startCheck(owner, userStarted);
        setProductInfo(10, "1.0.0", "Standalone");
        ASSERT_TRUE(checker.isCheckPending());
        ASSERT_FALSE(checker.getChecker().isThreadRunning());
    }

    std::unique_ptr<ControllerFixture> fixture;
};

TEST_F(TNUpdateCheckerTest, FailureIsLoggedAndShownOnlyToAUserWhoAsked)
{
    // Nothing listens on this port: the download fails at once, without leaving the machine.
    const juce::String address = "http://127.0.0.1:1/downloads/update.json";
    // This is set before the checker is built, since the constructor reads the address and logs
    // it, as the next check shows.
    fixture->controller->setProjectValue("updateurl", address);
    auto& owner = addPanel({0, 0, 100, 100});
    TNUpdateChecker checker(&archive, fixture->controller.get());
    EXPECT_TRUE(fixture->logLines().contains("Update URL: " + address));

    // The same checker is used for both kinds of check, which also shows it can start again once a
    // check has ended.
    for (bool userStarted : {false, true})
    {
        SCOPED_TRACE(userStarted ? "user-started" : "automatic");
        checker.startCheck(&owner, userStarted);
        ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckPending(); }, 20000));
        EXPECT_TRUE(
            fixture->logLines().contains("UpdateChecker Error: Could not download version file: " + address));
        const auto dialogs = dialogsOn(*content);
        if (!userStarted)
        {
            EXPECT_TRUE(dialogs.empty());
            continue;
        }
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0]->getHeader()->getTitleLabel()->getText(), "Error");
        EXPECT_EQ(alertText(*dialogs[0]), "Could not check for latest version");
        // Deletes the dialog, which removes it from the content; it was the only one.
        delete dialogs[0];
    }
}

TEST_F(TNUpdateCheckerTest, DefaultAddressIsTheMakersAndAPendingCheckStartsNoOther)
{
    TNUpdateChecker checker(&archive, fixture->controller.get());
    EXPECT_EQ(checker.getChecker().getUpdateUrl(), "https://quorvane.example/downloads/update.json");

    auto& owner = addPanel({0, 0, 100, 100});
    startWithoutWorker(checker, &owner, false);
    // Ignored while the first check is pending: no thread starts and the check stays automatic, as
    // the silent result below shows.
    checker.startCheck(&owner, true); // switched on while pending
    EXPECT_FALSE(checker.getChecker().isThreadRunning());
    // Delivers the result by hand through the checker's message queue.
    checker.getChecker().postMessage(std::make_unique<UpdateCheckerLatestMessage>(&checker));
    EXPECT_TRUE(pumpUntil([&] { return !checker.isCheckPending(); }, 5000));
    EXPECT_TRUE(dialogsOn(*content).empty()) << "still the automatic check: the latest version goes unsaid";
}

TEST_F(TNUpdateCheckerTest, LatestVersionIsToldToAUserWhoAsked)
{
    TNUpdateChecker checker(&archive, fixture->controller.get());
    auto& owner = addPanel({0, 0, 100, 100});
    startWithoutWorker(checker, &owner, true);
    checker.getChecker().setObserver(&checker);
    checker.getChecker().postMessage(std::make_unique<UpdateCheckerLatestMessage>(&checker));
    ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckPending(); }, 2000));
    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->getHeader()->getTitleLabel()->getText(), "Latest version");
    EXPECT_EQ(alertText(*dialogs[0]), "You have the latest version of Tonverra");
    EXPECT_EQ(dialogs[0]->getButton(0)->getButtonText(), "Ok");
}

TEST_F(TNUpdateCheckerTest, NewVersionIsAlwaysAnnouncedWithItsDownloadLinks)
{
    TNUpdateChecker checker(&archive, fixture->controller.get());
    auto& owner = addPanel({0, 0, 100, 100});
    // The check is started as automatic, yet the new-version dialog still appears.
    startWithoutWorker(checker, &owner, false);
    checker.getChecker().postMessage(std::make_unique<UpdateCheckerNewVersionMessage>(
        &checker, "1.0.1", "https://quorvane.example/get/win", "https://quorvane.example/get/mac"));
    ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckPending(); }, 2000));

    const auto dialogs = dialogsOn(*content);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->getHeader()->getTitleLabel()->getText(), "Tonverra Version 1.0.1 available");
    EXPECT_EQ(dialogs[0]->getButton(0)->getButtonText(), "Close");
    // There is only one button, so index 1 returns null.
    EXPECT_EQ(dialogs[0]->getButton(1), nullptr);
    auto* links = dynamic_cast<UpdateComponent*>(dialogs[0]->getContent());
    ASSERT_NE(links, nullptr);
    // The links component is 500 wide, and the mac link spans it less 20 on each side: 500 - 2 x
    // 20 = 460.
    EXPECT_EQ(links->getWidth(), 500);
    EXPECT_EQ(links->getWindowsLink()->getURL().toString(false), "https://quorvane.example/get/win");
    EXPECT_EQ(links->getMacLink()->getBounds(), juce::Rectangle<int>(20, 95, 460, 25));
    writeSnapshot(snapshot(*window));
}

TEST_F(TNUpdateCheckerTest, ResultForAPageThatWasClosedMeanwhileIsDropped)
{
    TNUpdateChecker checker(&archive, fixture->controller.get());
    auto* page = new juce::Component();
    content->addAndMakeVisible(page);
    startWithoutWorker(checker, page, true);
    // The owner is deleted before the result arrives, and the test expects no dialog anywhere on
    // the content.
    delete page;
    checker.getChecker().postMessage(
        std::make_unique<UpdateCheckerNewVersionMessage>(&checker, "2.0.0", "a", "b"));
    ASSERT_TRUE(pumpUntil([&] { return !checker.isCheckPending(); }, 2000));
    EXPECT_TRUE(dialogsOn(*content).empty());
}
