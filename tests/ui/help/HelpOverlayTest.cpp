/*
 * Tests the help overlay that showHelp and showHelpWithPages open over a window's content, given a
 * list of page ids that ends at helpPageListEnd. The tests check the overlay's bar layout, quick
 * buttons, paging and title counter. They also check the darkening and bands that HelpScope puts
 * around targets registered with registerHelpTarget, and where the text box lands. Each test runs
 * on the WindowTest window and content, with an owner component added in SetUp. TearDown closes
 * any overlay before the owner and window go. Tests that change the product kind or register
 * targets on a local panel undo that before they end.
 */
#include "ui/help/HelpOverlay.h"

#include "core/ProductInfo.h"
#include "ui/dialogs/WindowFixture.h"
#include "ui/toolkit/TNHeaderComponent.h"
#include "ui/toolkit/TNSlider.h"

#include <utility>

namespace
{
// A settings panel of the content with three controls that help pages can point at.
class SettingsPanel : public TNComponent
{
public:
    // The add* helpers return raw pointers that the unique_ptr fields take over. The sliders get
    // fixed values so the snapshots always show the same knob positions.
    explicit SettingsPanel(ResourceArchive* archive) : TNComponent(archive)
    {
        header.reset(addHeader("Recognition", nullptr));
        sensitivityLabel.reset(addLabel("Sensitivity"));
        sensitivity.reset(addSlider(nullptr, 0, 100, 1, {}));
        sensitivity->slider.setValue(64);
        bendLabel.reset(addLabel("Pitch Bend"));
        bends.reset(addSlider(nullptr, 0, 12, 1, {}));
        bends->slider.setValue(2);
        panic.reset(addTextButton(nullptr, "Panic", {}));
    }

    // The last snapshot test expects this fill colour inside the highlighted target, which shows
    // that the target's area is left undarkened.
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffc8c8c8)); }

    // The layout is fixed. With the panel at (250, 300), the sensitivity label spans x 260 to 400
    // and its slider spans x 410 to 670, both at y 340 to 362 in content coordinates.
    void resized() override
    {
        header->setBounds(0, 0, getWidth(), 27);
        sensitivityLabel->setBounds(10, 40, 140, 22);
        sensitivity->setBounds(160, 40, 260, 22);
        bendLabel->setBounds(10, 70, 140, 22);
        bends->setBounds(160, 70, 260, 22);
        panic->setBounds(160, 105, 100, 25);
    }

    // These fields are public so the tests can register single controls as help targets.
    std::unique_ptr<TNHeaderComponent> header;
    std::unique_ptr<juce::Label> sensitivityLabel, bendLabel;
    std::unique_ptr<TNSlider> sensitivity, bends;
    std::unique_ptr<juce::TextButton> panic;
};

// Collects the button texts in array order, so a whole row of quick buttons can be compared with
// one StringArray.
juce::StringArray labelsOf(const juce::OwnedArray<juce::TextButton>& buttons)
{
    juce::StringArray labels;
    for (auto* button : buttons)
        labels.add(button->getButtonText());
    return labels;
}
} // namespace

class HelpOverlayTest : public WindowTest
{
protected:
    // Kind 10 fixes which product and instrument names the resolved page texts use. The owner
    // fills the 960 by 690 content, and every overlay opened from it becomes a child of that
    // content.
    void SetUp() override
    {
        WindowTest::SetUp();
        setProductInfo(10, "1.0.0", "Standalone");
        owner = std::make_unique<TNComponent>(&archive);
        owner->setBounds(0, 0, 960, 690);
        content->addAndMakeVisible(owner.get());
    }

    // Closes the overlay before the owner and the window are destroyed, so no overlay outlives the
    // components it covers.
    void TearDown() override
    {
        closeHelpOverlay(content.get());
        owner.reset();
        WindowTest::TearDown();
    }

    // A control of the content at these bounds.
    juce::Component& control(juce::Rectangle<int> bounds) { return addPanel(bounds); }

    // Looks up the overlay of this content only, and gives nullptr when none is open.
    HelpComponent* overlay() { return currentHelpOverlay(content.get()); }

    std::unique_ptr<TNComponent> owner;
};

// The variadic lists stop at helpPageListEnd, so the 4 after it is never shown. showHelpWithPages
// appends the listed ids to the caller's vector, and the overlay shows that whole vector. An empty
// list leaves the open overlay and its pages unchanged.
TEST_F(HelpOverlayTest, PageListsEndAtTheMarkerAndAppendToTheCallersPages)
{
    showHelp(owner.get(), "Panic Help", 5, helpPageListEnd);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_EQ(overlay()->getPages(), std::vector<int>{5});

    std::vector<int> pages{0, 1};
    showHelpWithPages(owner.get(), "Advanced Help", pages, 2, 3, helpPageListEnd, 4);
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(overlay()->getPages(), (std::vector<int>{0, 1, 2, 3}));

    openHelpOverlay(&archive, owner.get(), "Nothing", {});
    EXPECT_EQ(overlay()->getPages(), (std::vector<int>{0, 1, 2, 3})) << "an empty list opens nothing";
}

// A single page gets no paging buttons and no "(n of m)" counter. The bar is 65 high across the
// full width of 960, and the 45-wide close button sits 10 from the right edge: 960 - 10 - 45 =
// 905.
TEST_F(HelpOverlayTest, OnePageListHasNoCounterNoPagingButtonsAndEscapeClosesOnTheNextTurn)
{
    showHelp(owner.get(), "Tracking Help", 5, helpPageListEnd);
    auto* help = overlay();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->getTitleLabel()->getText(), "Tracking Help");
    EXPECT_EQ(help->getPreviousButton(), nullptr);
    EXPECT_EQ(help->getNextButton(), nullptr);
    EXPECT_EQ(help->getBounds(), juce::Rectangle<int>(0, 0, 960, 65));
    EXPECT_EQ(help->getCloseButton()->getBounds(), juce::Rectangle<int>(905, 10, 45, 45));
    EXPECT_EQ(help->getCloseButton()->getTooltip(), "Close (Escape key))");

    // Page 5 is an introduction page without a picture: a panel of text alone.
    auto* panel = help->getPicturePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getPicture(), nullptr);
    // The text-only panel is centred horizontally in the content, and vertically in the 625 pixels
    // below the bar: y = 65 + (625 - height) / 2.
    EXPECT_EQ(panel->getX(), (960 - panel->getWidth()) / 2);
    EXPECT_EQ(panel->getY(), 65 + (690 - 65 - panel->getHeight()) / 2);
    // Introduction page 5 alone still gets its own quick button, plus "Settings".
    EXPECT_EQ(labelsOf(help->getQuickButtons()), juce::StringArray({"Tracking Issues?", "Settings"}));

    // With nothing to page to, Left and Right are not handled and return false. Escape is handled,
    // but the overlay is removed only on a later turn of the message loop.
    EXPECT_FALSE(help->keyPressed(juce::KeyPress(juce::KeyPress::leftKey), content.get()));
    EXPECT_FALSE(help->keyPressed(juce::KeyPress(juce::KeyPress::rightKey), content.get()));
    EXPECT_TRUE(help->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey), content.get()));
    EXPECT_EQ(overlay(), help) << "not inside the key handler";
    ASSERT_TRUE(pumpUntil([&] { return overlay() == nullptr; }, 2000));
    // Only the owner is left in the content once the overlay has been removed.
    EXPECT_EQ(content->getNumChildComponents(), 1) << "bar, panel and darkening are gone";
}

TEST_F(HelpOverlayTest, IntroductionPagesGetQuickButtonsAndPagingStopsAtTheEnds)
{
    // Introduction pages 0, 1, 3, 2 and 5 each get a quick button in list order, and the trailing
    // "Settings" button stands for the pages 17 and 29 that follow them.
    showHelp(owner.get(), "Tonverra, Essential Mode, Interactive Help Pages", 0, 1, 3, 2, 5, 17, 29,
             helpPageListEnd);
    auto* help = overlay();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(labelsOf(help->getQuickButtons()),
              juce::StringArray({"Introduction", "Quick Start", "Plugin to DAW", "Connect to DAW",
                                 "Tracking Issues?", "Settings"}));
    // Quick buttons are 120 wide at a 124 pitch from x 4. The sixth one therefore starts at 624
    // and ends at 744, and the paging buttons are placed after that edge.
    for (int i = 0; i < help->getQuickButtons().size(); ++i)
        EXPECT_EQ(help->getQuickButtons()[i]->getBounds(), juce::Rectangle<int>(4 + 124 * i, 36, 120, 24));
    EXPECT_EQ(help->getPreviousButton()->getX(), 744 + 20);
    EXPECT_EQ(help->getNextButton()->getX(), 744 + 75);
    // With seven pages, the title gets three spaces and a 1-based "(index of count)" suffix.
    EXPECT_EQ(help->getTitleLabel()->getText(),
              "Tonverra, Essential Mode, Interactive Help Pages   (1 of 7)");
    EXPECT_TRUE(help->getQuickButtons()[0]->getToggleState());
    ASSERT_NE(help->getPicturePanel(), nullptr);
    EXPECT_NE(help->getPicturePanel()->getPicture(), nullptr) << "the set-up drawing";

    // Previous leads nowhere from the first page, Next from the last: each is drawn disabled there, and
    // offers no hint of what it would do.
    const auto paging = [help]
    {
        const auto state = [](juce::Button* button)
        {
            return (button->isEnabled() ? "enabled \"" : "disabled \"") + button->getTooltip() + "\"";
        };
        return std::make_pair(state(help->getPreviousButton()), state(help->getNextButton()));
    };
    const auto previous = juce::String("enabled \"Previous (Left key)\"");
    const auto next = juce::String("enabled \"Next (Right key)\"");
    const auto disabled = juce::String("disabled \"\"");
    EXPECT_EQ(paging(), std::make_pair(disabled, next));
    // Each snapshot is written at scale 1 and at scale 2.
    writeSnapshot(snapshot(*window), "-first-page");
    writeSnapshot(snapshot(*window, 2.0f), "-first-page@2x");
    // Clicking the disabled Previous button leaves the index at 0.
    help->getPreviousButton()->triggerClick();
    pumpFor(20);
    EXPECT_EQ(help->getCurrentIndex(), 0) << "Previous on the first page shows it again";

    // Index 5 is page 17. It has no picture, so the picture panel is removed.
    help->getQuickButtons()[5]->triggerClick(); // "Settings": the first page after the introductions
    pumpFor(20);
    EXPECT_EQ(help->getCurrentIndex(), 5);
    EXPECT_EQ(paging(), std::make_pair(previous, next));
    EXPECT_EQ(help->getShownPage().title, "Sensitivity");
    EXPECT_EQ(help->getPicturePanel(), nullptr);
    EXPECT_TRUE(help->getQuickButtons()[5]->getToggleState());

    // The Right key is handled and reports true. The next index shows after the message loop is
    // pumped.
    EXPECT_TRUE(help->keyPressed(juce::KeyPress(juce::KeyPress::rightKey), content.get()));
    pumpFor(20);
    EXPECT_EQ(help->getCurrentIndex(), 6);
    help->getNextButton()->triggerClick();
    pumpFor(20);
    EXPECT_EQ(help->getCurrentIndex(), 6) << "Next on the last page shows it again";
    EXPECT_EQ(paging(), std::make_pair(previous, disabled));
    writeSnapshot(snapshot(*window), "-last-page");
    writeSnapshot(snapshot(*window, 2.0f), "-last-page@2x");
    EXPECT_EQ(help->getTitleLabel()->getText(),
              "Tonverra, Essential Mode, Interactive Help Pages   (7 of 7)");
    // The last quick button stays toggled for every page past the introductions.
    EXPECT_TRUE(help->getQuickButtons()[5]->getToggleState()) << "the last quick button stands for the rest";
}

TEST_F(HelpOverlayTest, ListWithoutIntroductionPagesCentresThePagingButtons)
{
    // With no introduction pages, the paging buttons are centred on the bar. Their span from 430
    // to 530 has its middle at 480 = 960 / 2.
    showHelp(owner.get(), "Mixer Help", 37, 39, 32, helpPageListEnd);
    auto* help = overlay();
    EXPECT_TRUE(help->getQuickButtons().isEmpty());
    EXPECT_EQ(help->getPreviousButton()->getBounds(), juce::Rectangle<int>(430, 10, 45, 45));
    EXPECT_EQ(help->getNextButton()->getBounds(), juce::Rectangle<int>(485, 10, 45, 45));
}

TEST_F(HelpOverlayTest, PageWithoutTargetDarkensTheWholeContentAndShowsNoText)
{
    // Page 37 has no registered target here, so the whole content is darkened and no bands are
    // made. No text box or picture panel appears, but the page is still counted as shown.
    showHelp(owner.get(), "Mixer Help", 37, helpPageListEnd);
    auto* scope = HelpScope::find(content.get());
    ASSERT_NE(scope, nullptr);
    ASSERT_NE(scope->getWholeDarkening(), nullptr);
    EXPECT_EQ(scope->getWholeDarkening()->getBounds(), content->getLocalBounds());
    EXPECT_EQ(scope->getBand(HelpScope::top), nullptr);
    EXPECT_EQ(overlay()->getTextBox(), nullptr);
    EXPECT_EQ(overlay()->getPicturePanel(), nullptr);
    EXPECT_EQ(overlay()->getShownPage().title, "Instrument Gain");
    EXPECT_TRUE(overlay()->isVisible());
}

TEST_F(HelpOverlayTest, TargetsAreHighlightedWithBandsAndTheTextGoesWhereItFits)
{
    // The third control covers nearly the whole content, so no text box position fits around it.
    auto& middle = control({100, 400, 200, 30});
    auto& nearTop = control({100, 100, 200, 30});
    auto& everything = control({0, 60, 960, 600});
    registerHelpTarget(37, &middle);
    registerHelpTarget(39, &nearTop);
    registerHelpTarget(32, &middle);
    registerHelpTarget(22, &everything);

    showHelp(owner.get(), "Mixer Help", 37, 39, 32, 22, helpPageListEnd);
    auto* help = overlay();
    auto* scope = HelpScope::find(content.get());
    EXPECT_EQ(scope->getWholeDarkening(), nullptr);
    // The highlighted area is the middle control grown by 2 on each side: (100, 400, 200, 30)
    // becomes (98, 398, 204, 34).
    const juce::Rectangle<int> area(98, 398, 204, 34);
    const auto expectedBands = helpBandBounds(area, 960, 690);
    EXPECT_EQ(expectedBands[0], juce::Rectangle<int>(0, 0, 960, 398));
    EXPECT_EQ(expectedBands[2], juce::Rectangle<int>(302, 398, 658, 34));
    // The HelpScope band values double as indices into the array that helpBandBounds returns.
    for (auto band : {HelpScope::top, HelpScope::left, HelpScope::right, HelpScope::bottom})
        EXPECT_EQ(scope->getBand(band)->getBounds(), expectedBands[(size_t)band]);

    auto* box = help->getTextBox();
    ASSERT_NE(box, nullptr);
    // There is room above the middle target, so the box is placed there. Its width is the area
    // width 204 raised to at least 250, and its bottom sits 95 above the area's top: 398 - 95 =
    // 303.
    EXPECT_EQ(help->getLastSide(), HelpComponent::above);
    EXPECT_EQ(box->getWidth(), 250) << "the area's width, at least 250";
    EXPECT_EQ(box->getBottom(), 398 - 95);
    ASSERT_NE(help->getArrow(), nullptr);

    help->getNextButton()->triggerClick();
    pumpFor(20);
    EXPECT_EQ(help->getLastSide(), HelpComponent::below) << "no room above a control near the top";
    // Above a target near the top there is no room, so the box goes below it, 95 under the area's
    // bottom: 132 + 95 = 227.
    EXPECT_EQ(box->getY(), 132 + 95);

    help->getNextButton()->triggerClick();
    pumpFor(20);
    EXPECT_EQ(help->getLastSide(), HelpComponent::below) << "after a page below, below is tried first";

    // For a target that leaves room on no side, the box keeps its last bounds, and the side to try
    // first flips back to above.
    const auto before = box->getBounds();
    help->getNextButton()->triggerClick();
    pumpFor(20);
    EXPECT_EQ(help->getLastSide(), HelpComponent::above) << "nothing fits: the next page tries above first";
    EXPECT_EQ(box->getBounds(), before) << "the box stays where it was";
    // The grown area starts at x -2, so the left band gets width 0 rather than a negative width.
    EXPECT_EQ(scope->getBand(HelpScope::left)->getWidth(), 0) << "a target at the edge gives empty bands";
}

TEST_F(HelpOverlayTest, RegistrationsAreReplacedAndEndWithTheirControls)
{
    // Adding these components to the content does not hand them over to it, so the test deletes
    // each one itself. That also exercises how a registration ends when one of its controls is
    // deleted.
    auto* first = new juce::Component();
    auto* second = new juce::Component();
    auto* third = new juce::Component();
    for (auto* c : {first, second, third})
        content->addAndMakeVisible(c);
    juce::Component *a = nullptr, *b = nullptr, *c = nullptr;

    // A null first control makes no registration at all.
    registerHelpTarget(40, nullptr);
    EXPECT_FALSE(findHelpTarget(40, content.get(), a, b, c)) << "no first control, no registration";

    registerHelpTarget(40, first);
    // The newer registration for id 40 replaces the older one. A null third control is reported as
    // the first control.
    registerHelpTarget(40, second, third);
    ASSERT_TRUE(findHelpTarget(40, content.get(), a, b, c));
    EXPECT_EQ(a, second) << "the newest registration wins";
    EXPECT_EQ(b, third);
    EXPECT_EQ(c, second) << "a missing third control is the first";

    // Deleting a control of a registration that has already been replaced leaves the current one
    // untouched.
    delete first;
    EXPECT_TRUE(findHelpTarget(40, content.get(), a, b, c)) << "the replaced registration is gone already";
    delete third;
    EXPECT_FALSE(findHelpTarget(40, content.get(), a, b, c)) << "deleting any of its controls ends it";

    // With its registration ended, page 40 falls back to darkening the whole content.
    showHelp(owner.get(), "Effect Output Help", 40, helpPageListEnd);
    EXPECT_NE(HelpScope::find(content.get())->getWholeDarkening(), nullptr);
    delete second;
}

TEST_F(HelpOverlayTest, PlaceholdersAreReplacedWhenThePageIsShown)
{
    // Kind 20 makes the pages name another product and a bass. The expected text shows
    // %instrument% resolved in lower case. Kind 10 is restored at the end of the test.
    setProductInfo(20, "1.0.0", "Standalone");
    auto& device = control({300, 300, 200, 30});
    registerHelpTarget(6, &device);
    registerHelpTarget(20, &device);
    showHelp(owner.get(), "Audio Device Help", 6, 20, helpPageListEnd);
    EXPECT_EQ(overlay()->getShownPage().text,
              "Select your input device; the device your bass is connected to and your output device; the "
              "device you want to output sound.");
    overlay()->getNextButton()->triggerClick();
    pumpFor(20);
    EXPECT_TRUE(overlay()->getShownPage().text.startsWith("Grumbell supports any kind of tuning"));
    // Placeholders are resolved only in the copy the overlay shows, never in the process-wide
    // table.
    EXPECT_TRUE(helpPages()[20].text.startsWith("%product% supports")) << "the table keeps its placeholders";
    setProductInfo(10, "1.0.0", "Standalone");
}

TEST_F(HelpOverlayTest, OpeningHelpReplacesTheOverlayWhichStartsAfresh)
{
    // The first overlay is paged forward, so that the second one can be seen to start from index
    // 0.
    showHelp(owner.get(), "First", 37, 39, helpPageListEnd);
    juce::Component::SafePointer<HelpComponent> first = overlay();
    first->getNextButton()->triggerClick();
    pumpFor(20);
    // Opening help again deletes the old overlay, which the SafePointer shows as null. The new
    // overlay starts at index 0 and lastSide 0, and is parented to the same content.
    showHelp(owner.get(), "Second", 22, 23, helpPageListEnd);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(overlay()->getCurrentIndex(), 0);
    EXPECT_EQ(overlay()->getLastSide(), 0);
    EXPECT_EQ(overlay()->getParentComponent(), content.get());
}

// Two plug-in editors in one host: each window has its own overlay, darkening and registrations.
TEST_F(HelpOverlayTest, WindowsKeepTheirOwnHelp)
{
    // The second window is a plain component tree with its own content, so registrations and
    // overlays are looked up per content.
    juce::Component otherWindow, otherContent;
    otherWindow.setSize(960, 562);
    otherContent.setBounds(0, 0, 960, 562);
    otherWindow.addAndMakeVisible(otherContent);
    TNComponent otherOwner(&archive);
    otherContent.addAndMakeVisible(otherOwner);
    juce::Component here, there;
    content->addAndMakeVisible(here);
    otherContent.addAndMakeVisible(there);

    // The same id registered in each window keeps one registration per window.
    registerHelpTarget(17, &here);
    registerHelpTarget(17, &there);
    juce::Component *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(findHelpTarget(17, content.get(), a, b, c));
    EXPECT_EQ(a, &here) << "the other window's registration did not replace this one";
    ASSERT_TRUE(findHelpTarget(17, &otherContent, a, b, c));
    EXPECT_EQ(a, &there);

    showHelp(owner.get(), "Guitar Settings Help", 17, helpPageListEnd);
    showHelp(&otherOwner, "Guitar Settings Help", 17, helpPageListEnd);
    ASSERT_NE(overlay(), nullptr) << "opening help in the other editor leaves this one open";
    ASSERT_NE(currentHelpOverlay(&otherContent), nullptr);
    EXPECT_NE(HelpScope::find(content.get())->getBand(HelpScope::top), nullptr);

    // Closing the other window's overlay leaves only otherOwner and there in its content, and
    // leaves this window's overlay and bands in place.
    closeHelpOverlay(&otherContent);
    EXPECT_NE(overlay(), nullptr);
    EXPECT_NE(HelpScope::find(content.get())->getBand(HelpScope::top), nullptr) << "this darkening stays";
    EXPECT_EQ(otherContent.getNumChildComponents(), 2);
}

TEST_F(HelpOverlayTest, DeletingTheContentDropsItsHelp)
{
    auto& target = control({100, 400, 200, 30});
    registerHelpTarget(37, &target);
    showHelp(owner.get(), "Mixer Help", 37, helpPageListEnd);
    ASSERT_NE(overlay(), nullptr);
    juce::Component::SafePointer<HelpComponent> help = overlay();
    // Destroying the content takes its overlay and its HelpScope with it, so no scope can be found
    // from the window afterwards.
    content.reset();
    EXPECT_EQ(help, nullptr) << "the overlay went with its window's content";
    EXPECT_EQ(HelpScope::find(window.get()), nullptr);
}

TEST_F(HelpOverlayTest, SnapshotOfAHelpPageOverASettingsPanel)
{
    SettingsPanel panel(&archive);
    panel.setBounds(250, 300, 460, 140);
    content->addAndMakeVisible(panel);
    // Page 17 highlights the label and slider together, page 29 the bend label and slider, and
    // page 21 the Panic button.
    registerHelpTarget(17, panel.sensitivityLabel.get(), panel.sensitivity.get());
    registerHelpTarget(29, panel.bendLabel.get(), panel.bends.get());
    registerHelpTarget(21, panel.panic.get());

    showHelp(owner.get(), "Tonverra, Essential Mode, Interactive Help Pages", 0, 1, 3, 2, 5, 17, 29, 21,
             helpPageListEnd);
    auto* help = overlay();
    writeSnapshot(snapshot(*window), "-introduction");
    // Index 5 is page 17, whose target is registered, so a text box is shown.
    help->getQuickButtons()[5]->triggerClick();
    pumpFor(20);
    ASSERT_NE(help->getTextBox(), nullptr);
    writeSnapshot(snapshot(*window), "-sensitivity");
    help->getQuickButtons()[3]->triggerClick(); // sending MIDI to a workstation
    pumpFor(20);
    writeSnapshot(snapshot(*window), "-workstation");
    help->getQuickButtons()[5]->triggerClick();
    pumpFor(20);
    auto image = snapshot(*window);
    // Probe (5, 200) lies outside the panel and must be darkened. Probe (405, 342) lies in the gap
    // between the sensitivity label and its slider, inside their joint highlighted area. Probe (5,
    // 30) lies in the bar.
    EXPECT_TRUE(closeColours(probe(image, 5, 200), juce::Colour(0xff323232), 6)) << "darkened content";
    EXPECT_TRUE(closeColours(probe(image, 405, 342), juce::Colour(0xffc8c8c8), 6))
        << "the target stays light";
    EXPECT_TRUE(closeColours(probe(image, 5, 30), juce::Colour(0xff000000), 30)) << "the bar";
    // Clears the id 17 registration made for the local panel before the panel is destroyed.
    registerHelpTarget(17, nullptr);
}

// Sending MIDI to another program on Linux: the introduction page says how, through the ALSA "Midi
// Through" port or JACK MIDI, and its drawing shows that road.
TEST_F(HelpOverlayTest, SnapshotOfThePageAboutPlayingAnotherProgram)
{
    SettingsPanel panel(&archive);
    panel.setBounds(250, 300, 460, 140);
    content->addAndMakeVisible(panel);
    registerHelpTarget(8, panel.sensitivityLabel.get(), panel.sensitivity.get());
    registerHelpTarget(44, panel.panic.get());

    // Introduction page 4 gets the "Other Programs" quick button, with "Settings" for pages 8 and
    // 44.
    showHelp(owner.get(), "Help", 4, 8, 44, helpPageListEnd);
    auto* help = overlay();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(labelsOf(help->getQuickButtons()), juce::StringArray({"Other Programs", "Settings"}));
    EXPECT_EQ(help->getShownPage().title, "Standalone with Another Program");
    ASSERT_NE(help->getPicturePanel(), nullptr);
    EXPECT_NE(help->getPicturePanel()->getPicture(), nullptr);
    writeSnapshot(snapshot(*window), "-another-program");
    writeSnapshot(snapshot(*window, 2.0f), "-another-program@2x");
    // Each pass moves to the next registered page, 8 and then 44, and saves its snapshot at both
    // scales.
    for (const char* name : {"-sample-rate", "-midi-only"})
    {
        help->getNextButton()->triggerClick();
        pumpFor(20);
        ASSERT_NE(help->getTextBox(), nullptr);
        writeSnapshot(snapshot(*window), name);
        writeSnapshot(snapshot(*window, 2.0f), juce::String(name) + "@2x");
    }
    // Clears the registrations made for the local panel before it is destroyed.
    registerHelpTarget(8, nullptr);
    registerHelpTarget(44, nullptr);
}
