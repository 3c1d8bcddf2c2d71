// Guitar audio played into the standalone's device-driven audio system reaches the essential page's note
// buttons and tuner through the heartbeat, while the page is on screen.

#include "engine/TactusEngine.h"
#include "recognition/GuitarAudioFixture.h"
#include "support/OfflineAudioDevice.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/vis/PolyTuneVisualization.h"
#include "ui/vis/TNNotesComponent.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// Last: the X11 headers define names that clash with the framework's.
#include "support/GuiJuceEnvironment.h"

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 256;
} // namespace

class GuitarAudioDisplay : public MainUiTest
{
protected:
    void SetUp() override
    {
        MainUiTest::SetUp();
        if (!hasDisplay())
            GTEST_SKIP() << "needs an X display";
    }

    // A standalone controller on its own device-driven audio system, opened on the offline device.
    OfflineAudioDevice* startOnOfflineDevice()
    {
        fixture = std::make_unique<ControllerFixture>();
        auto& c = *fixture->controller;
        c.getGlobalSettings().setValue("eula-standalone", "1.0.0");
        c.getGlobalSettings().setValue("updatecheck", false);
        c.initialise("Standalone", nullptr);
        auto* manager = c.getEngine()->getDeviceManager();
        if (manager == nullptr)
            return nullptr;
        return openOfflineDevice(*manager, rate, blockSize);
    }
};

TEST_F(GuitarAudioDisplay, APluckedALightsItsNoteButtonAndTheTuner)
{
    auto* device = startOnOfflineDevice();
    ASSERT_NE(device, nullptr);
    controller().setProjectValue("visualisation", "polytune");
    auto main = makeMain(960, 690);
    main->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
    main->setVisible(true);
    auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->tuner->isVisible());

    // One second of a plucked A2 (MIDI 57), played block by block in real time on a thread of its own,
    // as a sound card's callback would.
    std::vector<float> guitar((size_t)rate, 0.0f);
    guitar_audio::addPluck(guitar, rate, 0.1, 57, 0.3);
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            const auto start = std::chrono::steady_clock::now();
            const int blocks = (int)(guitar.size() / blockSize);
            for (int b = 0; b < blocks; ++b)
            {
                device->runBlocks(1, [&](int, juce::int64 frame) { return guitar[(size_t)frame]; });
                std::this_thread::sleep_until(
                    start + std::chrono::microseconds((juce::int64)((b + 1) * blockSize * 1e6 / rate)));
            }
            done = true;
        });

    const int aButton = (57 - controller().getLowestNote()) % 12;
    bool buttonLit = false, otherLit = false, tunerShowed = false;
    bool snapped = false;
    while (!done)
    {
        pumpFor(10);
        for (int i = 0; i < 12; ++i)
            (i == aButton ? buttonLit : otherLit) |= page->notes->isLit(i);
        const auto& shown = page->tuner->getCurrentNotes();
        if (std::find(shown.begin(), shown.end(), 57) != shown.end())
        {
            tunerShowed = true;
            if (!snapped && page->notes->isLit(aButton))
            {
                writeSnapshot(snapshot(*main), ".playing");
                snapped = true;
            }
        }
    }
    audio.join();
    EXPECT_EQ(page->notes->getLabel(aButton), "A");
    EXPECT_TRUE(buttonLit) << "the A button lights";
    EXPECT_FALSE(otherLit) << "no other button lights";
    EXPECT_TRUE(tunerShowed) << "the tuner traces A2";
}
