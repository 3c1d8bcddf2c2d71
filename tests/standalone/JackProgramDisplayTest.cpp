// The program's controller on a JACK dummy server, as the standalone runs it: the audio device settings
// list JACK with the server's rate and block size, and plucked-guitar audio that another JACK client
// plays into the program's inputs reaches the player and leaves as MIDI notes.
#include "standalone/QVAudioDeviceSelectorComponent.h"

#include "app/SettingsFile.h"
#include "app/TonverraInterface.h"
#include "app/midiout/OutputRouteManager.h"
#include "audio/InternalAudioSystem.h"
#include "engine/TactusEngine.h"
#include "recognition/GuitarAudioFixture.h"
#include "standalone/AudioDeviceSettingsComponent.h"
#include "standalone/MainAppWindow.h"
#include "support/FakeMidiOutputDevice.h"
#include "support/GuiTestSupport.h"
#include "support/JackTestServer.h"
#include "support/LayoutCheck.h"
#include "support/UniqueTemporaryFolder.h"
#include "ui/dialogs/SectionLayout.h"
#include "ui/help/HelpOverlay.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/MainComponent.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/main/SimpleSection.h"
#include "ui/midilearn/MIDILearnComponent.h"
#include "ui/sections/MIDIBasicsComponent.h"

#include <jack/jack.h>

#include <atomic>
#include <cstdlib>
#include <set>

namespace
{
// A JACK client of the test that plays prepared audio into the ports it is connected to, over and over
// once started. It can put the server into freewheeling, where each cycle starts only once every client
// has finished the one before.
class GuitarPlayer
{
public:
    explicit GuitarPlayer(std::vector<float> audioToPlay) : audio(std::move(audioToPlay))
    {
        client = jack_client_open("tonverra-test-guitar", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client, &GuitarPlayer::process, this);
        jack_activate(client);
    }
    ~GuitarPlayer()
    {
        if (client != nullptr)
        {
            if (freewheeling)
                freewheel(false);
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    bool isOpen() const { return client != nullptr && port != nullptr; }
    bool connectTo(const juce::String& destination)
    {
        return jack_connect(client, jack_port_name(port), destination.toRawUTF8()) == 0;
    }
    bool freewheel(bool on)
    {
        const bool done = jack_set_freewheel(client, on ? 1 : 0) == 0;
        if (done)
            freewheeling = on;
        return done;
    }
    void start() { playing = true; }
    size_t timesPlayed() const { return position.load() / audio.size(); }

    // The input ports of every client but this one, by full name.
    juce::StringArray inputPorts() const
    {
        juce::StringArray names;
        if (const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                names.add(ports[i]);
            jack_free(ports);
        }
        return names;
    }

private:
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<GuitarPlayer*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self.port, frames));
        for (jack_nframes_t i = 0; i < frames; ++i)
        {
            const size_t at = self.position.load(std::memory_order_relaxed);
            const bool sounding = self.playing.load(std::memory_order_relaxed);
            out[i] = sounding ? self.audio[at % self.audio.size()] : 0.0f;
            if (sounding)
                self.position.store(at + 1, std::memory_order_relaxed);
        }
        return 0;
    }

    std::vector<float> audio;
    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
    bool freewheeling = false;
    std::atomic<bool> playing{false};
    std::atomic<size_t> position{0};
};

struct TemporaryUserFolder
{
    TemporaryUserFolder()
        : folder(makeUniqueTemporaryFolder("tonverra-jack-")),
          previousHome(std::getenv("HOME") != nullptr ? std::getenv("HOME") : "")
    {
        setenv("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    ~TemporaryUserFolder()
    {
        setenv("HOME", previousHome.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    juce::File folder;
    juce::String previousHome;
};

juce::StringArray itemTexts(const juce::ComboBox* box)
{
    juce::StringArray texts;
    for (int i = 0; box != nullptr && i < box->getNumItems(); ++i)
        texts.add(box->getItemText(i));
    return texts;
}

// The advanced page's look of the selector: a light section, rows from the top.
struct SelectorSection : juce::Component
{
    SelectorSection(ResourceArchive* resources, juce::AudioDeviceManager& manager)
        : selector(resources, manager, true)
    {
        addAndMakeVisible(selector);
        setSize(460, 380);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xffc8c8c8)); }
    void resized() override
    {
        SectionLayout layout(getWidth(), 8);
        selector.layoutInSection(layout, layout.rowHeight - 2, juce::Colour(0xff555555),
                                 juce::Colour(0xff555555));
        selector.setBounds(getLocalBounds());
        if (auto* panel = selector.getSettingsPanel())
            panel->setBounds(getLocalBounds());
    }
    QVAudioDeviceSelectorComponent selector;
};

// Waits until the server takes clients (a readiness wait, not a measured duration) and answers the
// names of JACK's first input and output devices; empty when the server never came.
std::pair<juce::String, juce::String> waitForJack(jack_test::TestServer& server)
{
    std::unique_ptr<juce::AudioIODeviceType> jackType(
        juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jackType == nullptr)
        return {};
    for (int attempt = 0;
         attempt < 200 && jackType->getDeviceNames(true).isEmpty() && server.isOwnServerRunning(); ++attempt)
    {
        jackType->scanForDevices();
        if (jackType->getDeviceNames(true).isEmpty())
            juce::Thread::sleep(100);
    }
    return {jackType->getDeviceNames(true)[0], jackType->getDeviceNames(false)[0]};
}

// A user who chose JACK's devices and accepted the agreement before.
bool writeJackUserSettings(const std::pair<juce::String, juce::String>& devices)
{
    juce::PropertySet settings;
    juce::XmlElement setup("DEVICESETUP");
    setup.setAttribute("deviceType", "JACK");
    setup.setAttribute("audioOutputDeviceName", devices.second);
    setup.setAttribute("audioInputDeviceName", devices.first);
    settings.setValue("audiosystem", &setup);
    settings.setValue("eula-standalone", "1.0.0");
    return SettingsFile(SettingsFile::defaultFileFor("Tonverra")).write(settings);
}

class JackProgramDisplay : public GuiTest
{
};
} // namespace

TEST_F(JackProgramDisplay, DeviceSettingsListJackAndPlayedGuitarLeavesAsMidi)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    // The guitar puts the server into freewheeling (below), so the server is this test's own.
    jack_test::TestServer server(jack_test::TestServer::Kind::ownFreewheeling);
    if (!server.exists())
        GTEST_SKIP() << "jackd is not installed";

    const auto jackDevices = waitForJack(server);
    ASSERT_FALSE(jackDevices.first.isEmpty()) << server.getLog();
    TemporaryUserFolder home;
    ASSERT_TRUE(writeJackUserSettings(jackDevices));

    // The guitar's client is there first, so the program's input ports are the ones that appear next.
    const double rate = jack_test::serverRate;
    std::vector<float> audio((size_t)(rate * 4.0), 0.0f);
    guitar_audio::addPluck(audio, rate, 0.3, 52, 0.4, 1.0);
    guitar_audio::addPluck(audio, rate, 1.3, 57, 0.4, 2.0);
    guitar_audio::addPluck(audio, rate, 2.3, 64, 0.4, 3.0);
    GuitarPlayer guitar(audio);
    ASSERT_TRUE(guitar.isOpen());
    const auto portsBefore = guitar.inputPorts();

    // The program's controller and main window, as a normal start makes them.
    TonverraInterface controller(10, "1.0.0", "Standalone");
    auto window = std::make_unique<MainAppWindow>(controller, PageList::standard());
    auto* system = controller.getEngine()->getAudioSystem();
    ASSERT_NE(system, nullptr);
    ASSERT_NE(system->getInternalAudioSystem(), nullptr);
    auto& manager = *system->getInternalAudioSystem()->getDeviceManager();
    ASSERT_EQ(manager.getCurrentAudioDeviceType(), "JACK");
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);

    // The Essentials page shows the JACK devices; the advanced page's section as well, with its
    // MIDI inputs.
    pumpFor(500);
    writeSnapshot(snapshot(*window->getMainComponent()), "-main-window");
    window->getMainComponent()->showPageMode(MainComponent::advancedMode);
    pumpFor(300);
    writeSnapshot(snapshot(*window->getMainComponent()), "-advanced");
    // With JACK's device section, the tallest there is, every row still fits the page.
    if (auto* page = dynamic_cast<AdvancedControlComponent*>(window->getMainComponent()->getCurrentPage()))
    {
        for (int i = 0; i < 9; ++i)
            EXPECT_TRUE(page->getLocalBounds().contains(page->getHolder(i).getBounds()))
                << "holder " << i << " " << page->getHolder(i).getBounds().toString();
        EXPECT_NE(page->deviceSection, nullptr);
    }
    else
        ADD_FAILURE() << "no advanced page";
    window->getMainComponent()->showPageMode(MainComponent::essentialMode);
    {
        SelectorSection section(const_cast<ResourceArchive*>(&controller.getResourceArchive()), manager);
        section.resized();
        auto& selector = section.selector;
        EXPECT_TRUE(itemTexts(selector.getDeviceTypeChooser()).contains("JACK"));
        EXPECT_EQ(selector.getDeviceTypeChooser()->getText(), "JACK");
        auto* panel = selector.getSettingsPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(itemTexts(panel->getSampleRateChooser()), juce::StringArray({"48000 Hz"}));
        EXPECT_EQ(panel->getSampleRateChooser()->getText(), "48000 Hz");
        EXPECT_EQ(itemTexts(panel->getBufferSizeChooser()), juce::StringArray({"256 samples (5.3 ms)"}));
        EXPECT_EQ(panel->getBufferSizeChooser()->getText(), "256 samples (5.3 ms)");
        EXPECT_FALSE(selector.getSampleRateWarning()->isVisible());
        EXPECT_FALSE(selector.getBufferSizeWarning()->isVisible());
        writeSnapshot(snapshot(section), "-device-settings");
    }

    // The MIDI output stands in for the route's device, once the route manager has chosen its route.
    ASSERT_NE(controller.getOutputRouteManager(), nullptr);
    ASSERT_TRUE(
        pumpUntil([&] { return !controller.getOutputRouteManager()->isAwaitingFirstListing(); }, 10000));
    FakeMidiOutputDevice::Ptr output = new FakeMidiOutputDevice();
    controller.setMidiOutputDevice(output.get());

    juce::StringArray programInputs;
    for (const auto& port : guitar.inputPorts())
        if (!portsBefore.contains(port))
            programInputs.add(port);
    ASSERT_EQ(programInputs.size(), 2) << programInputs.joinIntoString(", ");
    for (const auto& port : programInputs)
        ASSERT_TRUE(guitar.connectTo(port)) << port;
    // At the server's own pace, a program that is late for a cycle, as on a busy machine or in a
    // sanitizer's slow build, misses the guitar's period of that cycle, and a pluck cut up so is not
    // heard. Freewheeling, the server waits for the program instead: it hears every sample, only
    // sooner or later than in real time, and the recogniser counts samples, not time.
    ASSERT_TRUE(guitar.freewheel(true));
    guitar.start();

    // Each pluck comes out as its note. The guitar plays its plucks again until each has left as MIDI,
    // so that a period lost while the server changed its pace costs no more than one round. A lost
    // period can also sound like a further onset, so only the plucked notes are required.
    std::multiset<int> played;
    pumpUntil(
        [&]
        {
            controller.update();
            for (const auto& m : output->takeSent())
                if (m.isNoteOn())
                    played.insert(m.getNoteNumber());
            return played.count(52) > 0 && played.count(57) > 0 && played.count(64) > 0;
        },
        120000);
    // The program's client leaves a server that keeps its own pace again.
    EXPECT_TRUE(guitar.freewheel(false));
    for (const int note : {52, 57, 64})
        EXPECT_GE(played.count(note), 1u)
            << note << " after the plucks played " << guitar.timesPlayed() << " times";

    controller.setMidiOutputDevice(nullptr);
    window.reset();
}

namespace
{
// Steps the help overlay of the window through all its pages, looking at each.
void lookThroughHelp(juce::Component& main, LayoutCheck& check, const juce::String& where)
{
    auto* scope = HelpScope::find(&main);
    auto* help = scope != nullptr ? scope->getOverlay() : nullptr;
    ASSERT_NE(help, nullptr);
    const auto pages = help->getPages();
    for (size_t i = 0; i < pages.size(); ++i)
    {
        GuiTest::pumpFor(5);
        check.look(where + " help page " + juce::String(pages[i]), main);
        if (help->getNextButton() != nullptr && i + 1 < pages.size())
            help->getNextButton()->triggerClick();
    }
    closeHelpOverlay(&main);
}
} // namespace

// The program's own window with JACK's audio device section, the tallest there is: its pages, the MIDI
// learn overlay and every help page pass the layout check, with the device warnings on screen too.
TEST_F(JackProgramDisplay, TheWindowWithJacksDeviceSectionPassesTheLayoutCheck)
{
    if (!hasDisplay())
        GTEST_SKIP() << "needs an X display";
    jack_test::TestServer server;
    if (!server.exists())
        GTEST_SKIP() << "jackd is not installed";
    const auto jackDevices = waitForJack(server);
    ASSERT_FALSE(jackDevices.first.isEmpty()) << server.getLog();
    TemporaryUserFolder home;
    ASSERT_TRUE(writeJackUserSettings(jackDevices));

    TonverraInterface controller(10, "1.0.0", "Standalone");
    auto window = std::make_unique<MainAppWindow>(controller, PageList::standard());
    auto& main = *window->getMainComponent();
    LayoutCheck check;
    auto look = [&](const juce::String& what)
    {
        main.resized();
        pumpFor(200);
        check.look(what, main);
        writeSnapshot(snapshot(main), "." + what.replaceCharacter(' ', '-') + "@1x");
        writeSnapshot(snapshot(main, 2.0f), "." + what.replaceCharacter(' ', '-') + "@2x");
    };
    auto showWarnings = [](QVAudioDeviceSelectorComponent& selector)
    {
        for (auto* icon : {selector.getDeviceTypeWarning(), selector.getSampleRateWarning(),
                           selector.getBufferSizeWarning()})
            if (icon != nullptr)
                icon->setVisible(true);
    };

    main.showPageMode(MainComponent::essentialMode);
    look("essential");
    if (auto* page = dynamic_cast<SimpleControlComponent*>(main.getCurrentPage()))
    {
        for (auto* selector : page->deviceSection->getChildren())
            for (auto* inner : selector->getChildren())
                if (auto* devices = dynamic_cast<QVAudioDeviceSelectorComponent*>(inner))
                    showWarnings(*devices);
        look("essential with device warnings");
        page->showHelp();
        lookThroughHelp(main, check, "essential");
    }

    main.showPageMode(MainComponent::advancedMode);
    auto* advanced = dynamic_cast<AdvancedControlComponent*>(main.getCurrentPage());
    ASSERT_NE(advanced, nullptr);
    auto* section = dynamic_cast<AudioDeviceSettingsComponent*>(advanced->deviceSection.get());
    ASSERT_NE(section, nullptr);
    showWarnings(*section->getSelector());
    look("advanced");
    advanced->basicsSection->learnButton->triggerClick();
    look("advanced MIDI learn");
    advanced->midiLearnOverlay->getCloseToggle().triggerClick();
    advanced->showHelp();
    lookThroughHelp(main, check, "advanced");

    const auto found = check.all();
    EXPECT_TRUE(found.empty()) << LayoutCheck::describe(found);
    window.reset();
}
