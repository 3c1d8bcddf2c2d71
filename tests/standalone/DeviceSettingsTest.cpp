// The audio device settings over the framework's real device manager with fake device types: which
// controls exist for which type and device, what the choosers offer, the warnings, the channel rules,
// the layout in a section and the help pages.
#include "standalone/QVAudioDeviceSelectorComponent.h"
#include "support/FakeAudioDevices.h"

#include "app/resources/ResourceArchive.h"
#include "core/ProductInfo.h"
#include "support/GuiJuceEnvironment.h"
#include "support/GuiTestSupport.h"
#include "ui/dialogs/DialogOverlayComponent.h"
#include "ui/dialogs/SectionLayout.h"
#include "ui/help/HelpTargets.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
// Registering the GUI environment at static initialisation sets it up once before any test here
// runs. Google Test takes ownership of the object, and the pointer is kept only so that the call
// runs.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment);

// Each item becomes "text=id" in list order, so one array comparison checks both what the list
// shows and what it returns. For example, "<< none >>=-1" shows that the no-device entry carries
// id -1.
juce::StringArray itemTexts(const juce::ComboBox& box)
{
    juce::StringArray texts;
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add(box.getItemText(i) + "=" + juce::String(box.getItemId(i)));
    return texts;
}

// A window-like holder: its first child plays the main content, which the selector sits in.
struct Holder
{
    // The selector goes into content, not top. The failing-device test looks for the shown error
    // overlay among content's children.
    juce::Component top, content;
    Holder()
    {
        top.setSize(960, 690);
        content.setBounds(top.getLocalBounds());
        top.addAndMakeVisible(content);
    }
};

// Every test builds its own manager and selector through openManager and makeSelector, in that
// order. The selector is given *manager, so the manager must already exist.
class DeviceSettings : public ::testing::Test
{
protected:
    // The product info and the default look and feel are set before any selector is made. This
    // ensures that each control is built with them.
    void SetUp() override
    {
        setProductInfo(10, "1.0.0", "Standalone");
        juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel);
    }
    // The selector is dropped before the manager it was built on. The default look and feel is
    // then cleared, so nothing still points at the lookAndFeel member when the fixture is
    // destroyed.
    void TearDown() override
    {
        selector.reset();
        manager.reset();
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    }

    // A manager offering the types, opened on the first device of the first type.
    void openManager(std::vector<std::unique_ptr<FakeAudioDeviceType>> types, const juce::String& rate = {},
                     int bufferSize = 0)
    {
        // Each call replaces any earlier manager. A selector built on the old one must be reset
        // first, as the warnings test does at the end of each case.
        manager = std::make_unique<juce::AudioDeviceManager>();
        for (auto& t : types)
            manager->addAudioDeviceType(std::move(t));
        // As the audio system opens its devices: two inputs and two outputs wanted.
        ASSERT_EQ(manager->initialise(2, 2, nullptr, true), juce::String());
        // The first output device of the first type is used for both directions. The first type
        // must therefore offer at least one device, and the tests without devices build their
        // manager by hand instead.
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        setup.outputDeviceName = setup.inputDeviceName =
            manager->getAvailableDeviceTypes()[0]->getDeviceNames(false)[0];
        // An empty rate string parses to 0, and a size of 0 is passed as given. Both are left for
        // the manager to choose.
        setup.sampleRate = rate.getDoubleValue();
        setup.bufferSize = bufferSize;
        // A failing ASSERT in this void helper only returns from the helper, so the calling test
        // still goes on.
        ASSERT_EQ(manager->setAudioDeviceSetup(setup, true), juce::String());
    }

    // With midi false, the selector has no MIDI input list, as the single-type test checks. The
    // 480 by 400 bounds hold until a test lays the selector out in a section.
    void makeSelector(bool midi = true)
    {
        selector = std::make_unique<QVAudioDeviceSelectorComponent>(&resources, *manager, midi);
        holder.content.addAndMakeVisible(*selector);
        selector->setBounds(0, 0, 480, 400);
    }

    // The member order matters: lookAndFeel takes &resources, so resources must be built first and
    // destroyed last.
    ResourceArchive resources{juce::Colour(0xff682941), juce::Colour(0xffa64165)};
    TNLookAndFeel lookAndFeel{&resources};
    Holder holder;
    std::unique_ptr<juce::AudioDeviceManager> manager;
    std::unique_ptr<QVAudioDeviceSelectorComponent> selector;
};

// The raw pointers come straight from new in each call's list. Each one is owned from here on, and
// the caller keeps no copy.
std::vector<std::unique_ptr<FakeAudioDeviceType>> types(std::initializer_list<FakeAudioDeviceType*> list)
{
    std::vector<std::unique_ptr<FakeAudioDeviceType>> owned;
    for (auto* t : list)
        owned.emplace_back(t);
    return owned;
}
} // namespace

TEST(DeviceSettingsRules, BufferSizesListedAndWritten)
{
    // At 44100 Hz, 64 samples are 1.5 ms and 1024 are 23.2 ms, both outside the range, so only 128
    // to 512 (2.9 to 11.6 ms) are listed. At 96000 Hz, 128 samples are 1.3 ms, so the list moves
    // up to 256 through 1024.
    const juce::Array<int> powers{64, 128, 256, 512, 1024};
    EXPECT_EQ(AudioDeviceSettingsPanel::listedBufferSizes(powers, 44100.0),
              juce::Array<int>({128, 256, 512}));
    EXPECT_EQ(AudioDeviceSettingsPanel::listedBufferSizes(powers, 96000.0),
              juce::Array<int>({256, 512, 1024}));
    // Rate 0 counts as 48000: 125 samples are 2.6 ms there, 576 are 12 ms; both ends belong.
    EXPECT_EQ(AudioDeviceSettingsPanel::listedBufferSizes({124, 125, 576, 577}, 0.0),
              juce::Array<int>({125, 576}));
    // Nothing in range: every size is offered.
    EXPECT_EQ(AudioDeviceSettingsPanel::listedBufferSizes({16, 32, 2048}, 44100.0),
              juce::Array<int>({16, 32, 2048}));

    // The milliseconds are size divided by rate, with one decimal: 256 / 44100 is 5.805 ms, shown
    // as 5.8. 512 / 48000 is 10.667 ms, shown as 10.7. 480 at rate 0 is taken at 48000, giving
    // 10.0.
    EXPECT_EQ(AudioDeviceSettingsPanel::bufferSizeText(256, 44100.0), "256 samples (5.8 ms)");
    EXPECT_EQ(AudioDeviceSettingsPanel::bufferSizeText(512, 48000.0), "512 samples (10.7 ms)");
    EXPECT_EQ(AudioDeviceSettingsPanel::bufferSizeText(480, 0.0), "480 samples (10.0 ms)");
}

TEST(DeviceSettingsRules, ChannelSwitchingKeepsWithinTheLimits)
{
    // The helper builds a BigInteger with exactly the listed bits set.
    auto bits = [](std::initializer_list<int> on)
    {
        juce::BigInteger b;
        for (int i : on)
            b.setBit(i);
        return b;
    };
    // Each case gives the active channels, the channel to flip, and the lowest and highest number
    // that may be active. The fifth case turns channel 0 off because two are active and the
    // minimum is one.
    const struct
    {
        juce::BigInteger active;
        int index, minimum, maximum;
        juce::BigInteger expected;
    } cases[] = {
        {bits({0, 1}), 2, 1, 2, bits({1, 2})}, // full: the lowest goes when the new one lies above it
        {bits({2, 3}), 0, 1, 2, bits({0, 2})}, // full: else the highest goes
        {bits({0}), 1, 1, 2, bits({0, 1})},    // room left: simply on
        {bits({0}), 0, 1, 2, bits({0})},       // the last input stays on
        {bits({0, 1}), 0, 1, 2, bits({1})},    {bits({0}), 0, 0, 2, bits({})}, // outputs may all be off
    };
    for (const auto& c : cases)
    {
        // The trace prints the active set in binary with the highest bit first, so bits({0, 1})
        // shows as "11".
        SCOPED_TRACE(c.active.toString(2) + " flip " + juce::String(c.index));
        EXPECT_EQ(ChannelSelectorListBox::flippedChannels(c.active, c.index, c.minimum, c.maximum),
                  c.expected);
    }
}

TEST(DeviceSettingsRules, MidiInputsNamedLikeTheProductAreLeftOut)
{
    juce::Array<juce::MidiDeviceInfo> available;
    // Only names equal to the product name, ignoring case, are dropped. "Tonverra In" merely
    // starts with it and stays in the list.
    for (const char* name : {"Midi Through Port-0", "TONVERRA", "tonverra", "Tonverra In"})
        available.add(juce::MidiDeviceInfo(name, juce::String(name) + " id"));
    juce::StringArray names;
    for (const auto& info : MidiInputSelectorComponentListBox::listedInputs(available, "Tonverra"))
        names.add(info.name);
    EXPECT_EQ(names, juce::StringArray({"Midi Through Port-0", "Tonverra In"}));
}

TEST_F(DeviceSettings, SeparateInputsAndOutputsOfferBothDevicesRatesAndSizes)
{
    FakeDeviceSpec card{"Card", 4, 2, {44100.0, 48000.0, 96000.0}, {64, 128, 256, 512, 1024}};
    FakeDeviceSpec other{"Other", 1, 2, {48000.0}, {256}};
    // In these specs the numbers after the name are the input and output channel counts, then the
    // rates and the buffer sizes. The third argument true is the separate-inputs case, and the
    // single-type test contrasts it with false.
    openManager(types({new FakeAudioDeviceType("ALSA", true, {card, other}),
                       new FakeAudioDeviceType("JACK", true, {other})}),
                "44100", 256);
    makeSelector();

    ASSERT_NE(selector->getDeviceTypeChooser(), nullptr);
    // Type ids start at 1 and follow the order in which the types were added.
    EXPECT_EQ(itemTexts(*selector->getDeviceTypeChooser()), juce::StringArray({"ALSA=1", "JACK=2"}));
    EXPECT_EQ(selector->getDeviceTypeChooser()->getText(), "ALSA");

    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getOutputDeviceLabel()->getText(), "Output Device");
    EXPECT_EQ(panel->getInputDeviceLabel()->getText(), "Input Device");
    // The devices come first in their order, then the no-device entry with id -1.
    EXPECT_EQ(itemTexts(*panel->getOutputDeviceChooser()),
              juce::StringArray({"Card=1", "Other=2", "<< none >>=-1"}));
    EXPECT_EQ(panel->getOutputDeviceChooser()->getSelectedId(), 1);
    EXPECT_EQ(panel->getInputDeviceChooser()->getSelectedId(), 1);
    EXPECT_EQ(itemTexts(*panel->getSampleRateChooser()),
              juce::StringArray({"44100 Hz=44100", "48000 Hz=48000", "96000 Hz=96000"}));
    EXPECT_EQ(panel->getSampleRateChooser()->getSelectedId(), 44100);
    // Of the card's five sizes, 64 and 1024 fall outside the latency range at 44100 Hz and are
    // left out.
    EXPECT_EQ(itemTexts(*panel->getBufferSizeChooser()),
              juce::StringArray(
                  {"128 samples (2.9 ms)=128", "256 samples (5.8 ms)=256", "512 samples (11.6 ms)=512"}));
    EXPECT_EQ(panel->getBufferSizeChooser()->getSelectedId(), 256);
    EXPECT_EQ(panel->getConfigButton(), nullptr); // no device here has a panel of its own

    // Four inputs and two outputs get both channel lists; a device with one input has no input list.
    ASSERT_NE(panel->getInputChannelList(), nullptr);
    EXPECT_EQ(panel->getInputChannelList()->getItems(), juce::StringArray({"In 1", "In 2", "In 3", "In 4"}));
    ASSERT_NE(panel->getOutputChannelList(), nullptr);
    // Synchronous notifications switch the manager's device before the next check. The panel's
    // lists are rebuilt only after the message loop has run, which is why the channel-list checks
    // follow pumpFor.
    panel->getOutputDeviceChooser()->setSelectedId(2, juce::sendNotificationSync);
    panel->getInputDeviceChooser()->setSelectedId(2, juce::sendNotificationSync);
    ASSERT_NE(manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getName(), "Other");
    GuiTest::pumpFor(50);
    EXPECT_EQ(panel->getInputChannelList(), nullptr);
    EXPECT_EQ(panel->getInputChannelLabel(), nullptr);
    EXPECT_EQ(itemTexts(*panel->getSampleRateChooser()), juce::StringArray({"48000 Hz=48000"}));
}

// Every list of the device section says in its hint what to choose; the ASIO advice is for Windows alone.
TEST_F(DeviceSettings, EveryListHasAHint)
{
    FakeDeviceSpec card{"Card", 4, 2, {44100.0, 48000.0}, {128, 256}};
    openManager(
        types({new FakeAudioDeviceType("ALSA", true, {card}), new FakeAudioDeviceType("JACK", true, {card})}),
        "44100", 256);
    makeSelector();
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    // Each chooser is paired with a name so that a failing check says which list it was.
    const std::pair<const char*, juce::ComboBox*> lists[] = {
        {"device type", selector->getDeviceTypeChooser()}, {"output device", panel->getOutputDeviceChooser()},
        {"input device", panel->getInputDeviceChooser()},  {"sample rate", panel->getSampleRateChooser()},
        {"buffer size", panel->getBufferSizeChooser()},
    };
    for (const auto& [name, list] : lists)
    {
        ASSERT_NE(list, nullptr) << name;
        EXPECT_TRUE(list->getTooltip().isNotEmpty()) << name;
        EXPECT_FALSE(list->getTooltip().contains("ASIO")) << name;
    }
}

TEST_F(DeviceSettings, WarningsFollowTypeRateAndBlockLength)
{
    const struct
    {
        const char* type;
        const char* rate;
        int size;
        // The three flags say which warning must be visible for that type, rate and block length.
        // For example, 1024 samples at 96000 Hz are 10.7 ms and warn, while 256 at 48000 Hz (5.3
        // ms) do not.
        bool typeWarning, rateWarning, sizeWarning;
    } cases[] = {
        {"DirectSound", "44100", 256, true, false, false},
        {"Windows Audio", "48000", 128, true, false, false},
        {"ASIO", "96000", 256, false, true, false},
        {"ALSA", "44100", 512, false, false, true}, // 11.6 ms
        {"JACK", "48000", 256, false, false, false},
        {"JACK", "96000", 1024, false, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.type) + " " + c.rate + " " + juce::String(c.size));
        FakeDeviceSpec card{"Card"};
        // The second type, which has no device, gives the selector a type chooser and with it the
        // type warning. With a single type both are absent, as the single-type test shows.
        openManager(types({new FakeAudioDeviceType(c.type, true, {card}),
                           new FakeAudioDeviceType("Spare", true, {})}),
                    c.rate, c.size);
        makeSelector();
        EXPECT_EQ(selector->getDeviceTypeWarning()->isVisible(), c.typeWarning);
        EXPECT_EQ(selector->getSampleRateWarning()->isVisible(), c.rateWarning);
        EXPECT_EQ(selector->getBufferSizeWarning()->isVisible(), c.sizeWarning);
        // The selector must go before the next openManager replaces the manager it refers to.
        selector.reset();
    }
}

TEST_F(DeviceSettings, OneTypeWithoutSeparateInputsHasADeviceChooserAndItsConfigButton)
{
    FakeDeviceSpec driver{"Driver", 2, 2};
    driver.controlPanel = true;
    // This is a single type without separate inputs, whose one device has a control panel of its
    // own. makeSelector(false) leaves out the MIDI list as well.
    openManager(types({new FakeAudioDeviceType("ASIO", false, {driver})}), "48000", 256);
    makeSelector(false);

    EXPECT_EQ(selector->getDeviceTypeChooser(), nullptr);
    EXPECT_EQ(selector->getDeviceTypeLabel(), nullptr);
    EXPECT_EQ(selector->getDeviceTypeWarning(), nullptr);
    EXPECT_EQ(selector->getMidiInputList(), nullptr);
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getOutputDeviceLabel()->getText(), "Device");
    EXPECT_EQ(panel->getInputDeviceChooser(), nullptr);
    ASSERT_NE(panel->getConfigButton(), nullptr);
    EXPECT_EQ(panel->getConfigButton()->getButtonText(), "Config");
    EXPECT_EQ(panel->getConfigButton()->getTooltip(), "Opens the device's own control panel");

    // Help page 6 starts from the first device row when there is no type row.
    std::vector<int> pages;
    // Pages 6 to 9 are collected: the device row, then the remaining rows down to rate and size.
    selector->collectHelpPages(pages);
    EXPECT_EQ(pages, std::vector<int>({6, 7, 8, 9}));
    juce::Component *a = nullptr, *b = nullptr, *c = nullptr;
    // findHelpTarget fills up to three components. For page 8 the first is the rate label and the
    // second the rate chooser.
    ASSERT_TRUE(findHelpTarget(6, selector.get(), a, b, c));
    EXPECT_EQ(a, panel->getOutputDeviceChooser());
    ASSERT_TRUE(findHelpTarget(8, selector.get(), a, b, c));
    EXPECT_EQ(a, panel->getSampleRateLabel());
    EXPECT_EQ(b, panel->getSampleRateChooser());
}

TEST_F(DeviceSettings, ChoosingNoDeviceRemovesRateAndSizeAndAFailingDeviceIsReported)
{
    FakeDeviceSpec card{"Card"};
    FakeDeviceSpec broken{"Broken"};
    broken.openError = "The device is busy";
    openManager(types({new FakeAudioDeviceType("ASIO", false, {card, broken})}), "44100", 256);
    makeSelector();
    auto* panel = selector->getSettingsPanel();

    // Choosing id -1 closes the device. The rate and size rows then disappear, and help pages 8
    // and 9 drop out of the list with them.
    panel->getOutputDeviceChooser()->setSelectedId(-1, juce::sendNotificationSync);
    GuiTest::pumpFor(50);
    EXPECT_EQ(manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(panel->getSampleRateChooser(), nullptr);
    EXPECT_EQ(panel->getSampleRateLabel(), nullptr);
    EXPECT_EQ(panel->getBufferSizeChooser(), nullptr);
    EXPECT_EQ(panel->getOutputDeviceChooser()->getSelectedId(), -1);
    EXPECT_FALSE(selector->getSampleRateWarning()->isVisible());
    std::vector<int> pages;
    selector->collectHelpPages(pages);
    EXPECT_EQ(pages, std::vector<int>({6, 7, 10}));
    // The channel lists remain, showing nothing of the closed device.
    ASSERT_NE(panel->getInputChannelList(), nullptr);
    EXPECT_TRUE(panel->getInputChannelList()->getItems().isEmpty());

    // Id 2 is "Broken", whose open fails. The error is shown as an overlay in the holder's
    // content, the device stays closed and the chooser falls back to -1.
    panel->getOutputDeviceChooser()->setSelectedId(2, juce::sendNotificationSync);
    GuiTest::pumpFor(50);
    DialogOverlayComponent* dialog = nullptr;
    for (auto* child : holder.content.getChildren())
        if (auto* d = dynamic_cast<DialogOverlayComponent*>(child))
            dialog = d;
    ASSERT_NE(dialog, nullptr) << "the failed open is shown";
    EXPECT_EQ(manager->getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(panel->getOutputDeviceChooser()->getSelectedId(), -1);
    // The overlay found above is deleted here, before TearDown resets the selector and the
    // manager.
    delete dialog;
}

TEST_F(DeviceSettings, WithoutAnyDeviceTheFirstTypeIsOfferedForAChoice)
{
    // The manager is built by hand because openManager needs a device in the first type. Neither
    // type has one, so no device opens.
    manager = std::make_unique<juce::AudioDeviceManager>();
    for (auto& t :
         types({new FakeAudioDeviceType("ALSA", true, {}), new FakeAudioDeviceType("JACK", true, {})}))
        manager->addAudioDeviceType(std::move(t));
    manager->initialise(2, 2, nullptr, true);
    ASSERT_EQ(manager->getCurrentAudioDevice(), nullptr);
    makeSelector();

    EXPECT_EQ(selector->getDeviceTypeChooser()->getText(), "ALSA");
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    // With no device anywhere, the output list holds only the no-device entry, and there is no
    // rate chooser.
    EXPECT_EQ(itemTexts(*panel->getOutputDeviceChooser()), juce::StringArray({"<< none >>=-1"}));
    EXPECT_EQ(panel->getOutputDeviceChooser()->getSelectedId(), -1);
    EXPECT_EQ(panel->getSampleRateChooser(), nullptr);
}

// A device type that finds no device says so on a line below its empty device lists, with what to do,
// across the section's columns and whole, in the essential page's section and in the advanced page's
// narrower one, in the room of the rows a device would fill. A type that finds a device has no such line.
TEST_F(DeviceSettings, ATypeWithoutDevicesSaysSoBelowItsLists)
{
    FakeDeviceSpec card{"Card", 2, 2};
    manager = std::make_unique<juce::AudioDeviceManager>();
    for (auto& t :
         types({new FakeAudioDeviceType("ALSA", true, {}), new FakeAudioDeviceType("JACK", true, {}),
                new FakeAudioDeviceType("Other", true, {card})}))
        manager->addAudioDeviceType(std::move(t));
    manager->initialise(2, 2, nullptr, true);
    // ALSA, which has no device, is made the current type. The "Other" type, the only one with a
    // card, is reached later as id 3.
    manager->setCurrentAudioDeviceType("ALSA", true);
    makeSelector();

    const struct
    {
        int typeId;
        const char* note; // null: none
    } cases[] = {
        {1, "No audio device was found: no sound card is available. Connect one, then start Tonverra again."},
        {2, "No audio device was found: no JACK server is running. Start one, then start Tonverra again."},
        {3, nullptr},
    };
    for (const auto& c : cases)
    {
        // Switching the type synchronously changes the current type before the panel and its note
        // are looked up for this case.
        selector->getDeviceTypeChooser()->setSelectedId(c.typeId, juce::sendNotificationSync);
        SCOPED_TRACE(selector->getDeviceTypeChooser()->getText().toStdString());
        auto* panel = selector->getSettingsPanel();
        ASSERT_NE(panel, nullptr);
        auto* note = panel->getNoDeviceNote();
        if (c.note == nullptr)
        {
            EXPECT_EQ(note, nullptr);
            continue;
        }
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getText(), c.note);
        for (const int width : {314, 480})
        {
            // The widths 314 and 480 are the advanced page's third and the full section. After
            // layoutInSection, labelColumn.y is the bottom of the rows used, and the selector is
            // sized to it.
            SectionLayout layout(width, 30);
            selector->layoutInSection(layout, 20, juce::Colour(0xff555555), juce::Colour(0xff555555));
            selector->setBounds(0, 0, width, layout.labelColumn.y);
            panel->setBounds(selector->getLocalBounds());
            const auto output = panel->getOutputDeviceChooser()->getBounds();
            // The note starts at the label column one spacing below the output chooser and reaches
            // that chooser's right edge. Its height is whatever heightFor gives for its width.
            EXPECT_EQ(note->getBounds(),
                      juce::Rectangle<int>(layout.labelColumn.x, output.getBottom() + layout.spacing,
                                           output.getRight() - layout.labelColumn.x,
                                           note->heightFor(note->getWidth())));
            // The note takes the room of the device's empty rows (two channel lists, rate and size): the MIDI
            // inputs stand where they stand without it, so the section, and the page, keep their height.
            const int emptyRows =
                2 * (2 * layout.rowHeight + layout.spacing) + 2 * (layout.rowHeight + layout.spacing);
            // In the layout test below, rows of 22 with 5 between give emptyRows = 2 × 49 + 2 × 27
            // = 152. From the output chooser's bottom at 106, that is 106 + 5 + 152 = 263, the
            // MIDI row's y there.
            EXPECT_EQ(selector->getMidiInputList()->getY(), output.getBottom() + layout.spacing + emptyRows);
            EXPECT_GE(selector->getMidiInputList()->getY(), note->getBottom() + layout.spacing);
            // Snapshots are written at 1x and 2x, named by type, width and scale.
            for (float scale : {1.0f, 2.0f})
                GuiTest::writeSnapshot(GuiTest::snapshot(*selector, scale, juce::Colour(0xffd3d3d3)),
                                       ".no-device-" + selector->getDeviceTypeChooser()->getText() + "-" +
                                           juce::String(width) + "@" + juce::String((int)scale) + "x");
        }
    }
}

TEST_F(DeviceSettings, ChannelListsSwitchChannelsInTheManager)
{
    FakeDeviceSpec card{"Card", 4, 2};
    openManager(types({new FakeAudioDeviceType("ALSA", true, {card})}), "44100", 256);
    makeSelector();
    // The card has four inputs. openManager asked for two, so channels 0 and 1 start active
    // ("11"), and the limits are the ones in the rules test.
    auto* inputs = selector->getSettingsPanel()->getInputChannelList();
    ASSERT_NE(inputs, nullptr);
    auto active = [this]
    {
        return manager->getAudioDeviceSetup().inputChannels;
    };
    EXPECT_EQ(active().toString(2), "11");

    // The list is full at two, and channel 2 lies above the lowest active one, so channel 0 goes:
    // "110". Flipping 1 then leaves only channel 2, and channel 2 is the last input, so it stays
    // on.
    inputs->flipEnablement(2);
    EXPECT_EQ(active().toString(2), "110");
    EXPECT_TRUE(inputs->isChannelActive(2));
    EXPECT_FALSE(inputs->isChannelActive(0));
    inputs->flipEnablement(1);
    inputs->flipEnablement(2); // the last active input stays on
    EXPECT_EQ(active().toString(2), "100");
}

TEST_F(DeviceSettings, ControlsTakeTheSectionRows)
{
    FakeDeviceSpec card{"Card", 2, 2};
    openManager(
        types({new FakeAudioDeviceType("ALSA", true, {card}), new FakeAudioDeviceType("JACK", true, {})}),
        "44100", 256);
    makeSelector();

    // With a width of 480 and a top of 30, single rows step by 27 (22 high plus 5 of spacing).
    // Two-row lists are 44 high, so the row after them starts 49 lower.
    SectionLayout layout(480, 30);
    selector->layoutInSection(layout, 20, juce::Colour(0xff555555), juce::Colour(0xff555555));
    auto* panel = selector->getSettingsPanel();
    const int label = layout.labelWidth;
    const int valueX = layout.valueColumn.x;
    struct Row
    {
        juce::Component *labelComponent, *control;
        int y, height;
        bool icon; // a label with a warning sign ends 4 pixels before it
    };
    const Row rows[] = {
        {selector->getDeviceTypeLabel(), selector->getDeviceTypeChooser(), 30, 22, true},
        {panel->getInputDeviceLabel(), panel->getInputDeviceChooser(), 57, 22, false},
        {panel->getOutputDeviceLabel(), panel->getOutputDeviceChooser(), 84, 22, false},
        {panel->getInputChannelLabel(), panel->getInputChannelList(), 111, 44, false}, // two list rows
        {panel->getOutputChannelLabel(), panel->getOutputChannelList(), 160, 44, false},
        {panel->getSampleRateLabel(), panel->getSampleRateChooser(), 209, 22, true},
        {panel->getBufferSizeLabel(), panel->getBufferSizeChooser(), 236, 22, true},
        {selector->getMidiInputLabel(), selector->getMidiInputList(), 263, 44, false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.y);
        ASSERT_NE(r.labelComponent, nullptr);
        ASSERT_NE(r.control, nullptr);
        // Labels start at x 4. A label with a warning is 28 narrower: it then ends at labelWidth −
        // 24, four pixels before the 20-pixel icon at labelWidth − 20.
        EXPECT_EQ(r.labelComponent->getBounds(),
                  juce::Rectangle<int>(4, r.y, r.icon ? label - 20 - 8 : label, 22));
        EXPECT_EQ(r.control->getBounds(),
                  juce::Rectangle<int>(valueX, r.y, layout.valueColumn.width, r.height));
    }
    EXPECT_EQ(selector->getSampleRateWarning()->getBounds(), juce::Rectangle<int>(label - 20, 209, 20, 20));
    EXPECT_EQ(selector->getBufferSizeWarning()->getBounds(), juce::Rectangle<int>(label - 20, 236, 20, 20));
    // The rows end one spacing below the MIDI list: 263 + 44 + 5 = 312.
    EXPECT_EQ(layout.labelColumn.y, 312);
}

// A rate the recogniser does not work at is marked where it is chosen, and the rate warning says why
// and which rates it works at; a supported rate puts the high-rate advice back.
TEST_F(DeviceSettings, UnsupportedRatesAreMarkedAndTheirWarningNamesTheSupportedOnes)
{
    // Only 44100 and 48000 of these rates count as supported. The device opens at 22050, so the
    // rate warning shows from the start.
    FakeDeviceSpec card{"Card", 2, 2, {22050.0, 32000.0, 44100.0, 48000.0, 176400.0}, {128, 256}, false, {}};
    openManager(types({new FakeAudioDeviceType("ALSA", true, {card})}), "22050", 256);
    makeSelector(false);
    SectionLayout layout(480, 30);
    selector->layoutInSection(layout, 20, juce::Colour(0xffb0b0b0), juce::Colour(0xffd3d3d3));

    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(itemTexts(*panel->getSampleRateChooser()),
              juce::StringArray({"22050 Hz (unsupported)=22050", "32000 Hz (unsupported)=32000",
                                 "44100 Hz=44100", "48000 Hz=48000", "176400 Hz (unsupported)=176400"}));
    EXPECT_EQ(panel->getSampleRateChooser()->getText(), "22050 Hz (unsupported)");
    auto* warning = selector->getSampleRateWarning();
    EXPECT_TRUE(warning->isVisible());
    EXPECT_EQ(warning->getTooltip(), "Sample rate 22050 Hz is not supported, so no notes are recognised. Use "
                                     "44.1, 48, 88.2, 96 or 192 kHz.");
    // The hints say what the program does at other rates: it recognises nothing there, and never resamples.
    // They name the mark the list itself shows.
    const auto rateHint = panel->getSampleRateChooser()->getTooltip();
    EXPECT_TRUE(
        rateHint.endsWith("Select a sample rate of 44100 Hz or 48000 Hz if possible. At a rate marked "
                          "\"unsupported\" no notes are recognised."))
        << rateHint;
    EXPECT_FALSE(rateHint.contains("resampl")) << rateHint;
    EXPECT_TRUE(panel->getBufferSizeChooser()->getTooltip().contains("At 44.1 kHz, select 128"));
    // The shown text must fit in the chooser's width minus its height, the room left beside the
    // arrow.
    const auto font = lookAndFeel.getComboBoxFont(*panel->getSampleRateChooser());
    EXPECT_LE(font.getStringWidth(panel->getSampleRateChooser()->getText()),
              panel->getSampleRateChooser()->getWidth() - panel->getSampleRateChooser()->getHeight())
        << "the text fits beside the arrow";
    // As the section holds them: the selector and its panel cover the rows.
    selector->setBounds(0, 0, 480, layout.labelColumn.y);
    panel->setBounds(selector->getLocalBounds());
    GuiTest::writeSnapshot(GuiTest::snapshot(*selector, 1.0f, juce::Colour(0xff303030)),
                           ".unsupported-rate@1x");
    GuiTest::writeSnapshot(GuiTest::snapshot(*selector, 2.0f, juce::Colour(0xff303030)),
                           ".unsupported-rate@2x");

    // After a supported rate is chosen, the warning is hidden, but its tooltip already holds the
    // high-rate advice for when it shows again.
    panel->getSampleRateChooser()->setSelectedId(48000, juce::sendNotificationSync);
    GuiTest::pumpFor(50);
    EXPECT_EQ(manager->getAudioDeviceSetup().sampleRate, 48000.0);
    EXPECT_FALSE(selector->getSampleRateWarning()->isVisible());
    EXPECT_TRUE(
        selector->getSampleRateWarning()->getTooltip().startsWith("You are running at a high samplerate"));
}

// Each rate entry shows whole in the advanced page's audio device section, a third of the page wide.
TEST_F(DeviceSettings, EveryRateEntryShowsWholeInTheAdvancedPagesColumn)
{
    // (952 − 2 × 4) / 3 is 314, the same narrow width the no-device test lays out.
    const int pageWidth = 952, columnGap = 4, sectionWidth = (pageWidth - 2 * columnGap) / 3;
    FakeDeviceSpec card{
        "Card",     2,     2, {22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0},
        {128, 256}, false, {}};
    openManager(types({new FakeAudioDeviceType("ALSA", true, {card})}), "176400", 256);
    makeSelector(true);
    SectionLayout layout(sectionWidth, 30);
    selector->layoutInSection(layout, 20, juce::Colour(0xff555555), juce::Colour(0xff555555));
    selector->setBounds(0, 0, sectionWidth, layout.labelColumn.y);
    auto* panel = selector->getSettingsPanel();
    ASSERT_NE(panel, nullptr);
    panel->setBounds(selector->getLocalBounds());
    auto& chooser = *panel->getSampleRateChooser();
    TNLabel* shown = nullptr;
    // The chooser's TNLabel child is the one that draws the chosen text. Every entry is put into
    // it in turn to check that the text shows whole.
    for (auto* child : chooser.getChildren())
        if (auto* label = dynamic_cast<TNLabel*>(child))
            shown = label;
    ASSERT_NE(shown, nullptr);
    for (int i = 0; i < chooser.getNumItems(); ++i)
    {
        chooser.setSelectedItemIndex(i, juce::dontSendNotification);
        EXPECT_TRUE(shown->showsWholeText()) << chooser.getText() << " in " << shown->getWidth() << " px";
    }
    // 176400, an entry that carries the "(unsupported)" mark, is selected for the snapshots.
    chooser.setSelectedId(176400, juce::dontSendNotification);
    for (float scale : {1.0f, 2.0f})
        GuiTest::writeSnapshot(GuiTest::snapshot(*selector, scale, juce::Colour(0xffd3d3d3)),
                               juce::String(".advanced-rates@") + juce::String((int)scale) + "x");
}
