/*
 * Checks LinuxPlatform from the test thread, from other threads and from an offline audio device's
 * thread: its name, which threads count as the message thread, the audio system it builds, its
 * observer set, its tick counter, its library entry call and how it hands web links to an opener.
 * Most tests share one fixture. The test that must start with no message manager builds its own
 * platform instead.
 */
#include "platform/LinuxPlatform.h"

#include "audio/JuceAudioSystem.h"
#include "processing/Processor2.h"
#include "support/OfflineAudioDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// The initialiser is declared before the platform, so it is constructed before the platform and
// destroyed after it.
class LinuxPlatformTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI juceRuntime; // makes the test thread the message thread
    LinuxPlatform platform;
};

TEST_F(LinuxPlatformTest, namesItself)
{
    EXPECT_STREQ(platform.getName(), "Linux");
}

TEST_F(LinuxPlatformTest, isMessageThreadOnlyOnTheMessageThread)
{
    EXPECT_TRUE(platform.isMessageThread());

    bool onOtherThread = true;
    std::thread other([&] { onOtherThread = platform.isMessageThread(); });
    other.join();
    EXPECT_FALSE(onOtherThread);
}

// An audio thread that asks before any message manager exists must not become the message thread.
TEST(LinuxPlatform, askingCreatesNoMessageManager)
{
    // The point is that asking creates no manager, and the check at the end cannot show that if
    // one already exists.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        GTEST_SKIP() << "an earlier test left a message manager";
    LinuxPlatform platform;
    bool onOtherThread = true;
    std::thread other([&] { onOtherThread = platform.isMessageThread(); });
    other.join();
    EXPECT_FALSE(onOtherThread);
    EXPECT_EQ(juce::MessageManager::getInstanceWithoutCreating(), nullptr);
}

// Asks the platform from inside the audio block.
class ThreadProbe : public Processor2
{
public:
    explicit ThreadProbe(Platform& platform) : platform(platform) {}

    bool producesAudioOutput() override { return true; }
    bool wantsFloat() override { return true; }
    bool processFloat(const float* const*, int, float* const*, int, int, juce::MidiBuffer&) override
    {
        ++blocks;
        if (platform.isMessageThread())
            ++blocksOnMessageThread;
        return false;
    }

    Platform& platform;
    // Written on the audio thread and read by the test only after that thread has been joined.
    std::atomic<int> blocks{0}, blocksOnMessageThread{0};
};

TEST_F(LinuxPlatformTest, isMessageThreadIsFalseOnTheAudioDeviceThread)
{
    juce::String error;
    auto system = platform.createAudioSystem(256, nullptr, error);
    auto* manager = system->getInternalAudioSystem()->getDeviceManager();
    manager->addAudioDeviceType(std::make_unique<OfflineAudioDeviceType>());
    // With the offline type current, the test drives the device's blocks itself through runBlocks,
    // on a thread it chooses.
    manager->setCurrentAudioDeviceType("Offline", true);
    auto* device = dynamic_cast<OfflineAudioDevice*>(manager->getCurrentAudioDevice());
    ASSERT_NE(device, nullptr);

    ThreadProbe probe(platform);
    system->addClient(&probe);
    // Ten blocks should reach processFloat once each, which is why the probe must count exactly 10
    // blocks and none on the message thread.
    std::thread audioThread([&] { device->runBlocks(10, [](int, juce::int64) { return 0.0f; }); });
    audioThread.join();

    EXPECT_EQ(probe.blocks.load(), 10);
    EXPECT_EQ(probe.blocksOnMessageThread.load(), 0);
    system->removeClient(&probe);
}

TEST_F(LinuxPlatformTest, createsADeviceDrivenAudioSystemAndHandsBackItsError)
{
    // The prefilled text lets the comparison below show that the out-parameter was overwritten
    // with the internal system's last error.
    juce::String error = "untouched";
    auto system = platform.createAudioSystem(256, nullptr, error);

    ASSERT_NE(system, nullptr);
    auto* internal = system->getInternalAudioSystem();
    ASSERT_NE(internal, nullptr);
    EXPECT_NE(internal->getDeviceManager(), nullptr);
    EXPECT_EQ(internal->getLastError(), error);
    EXPECT_EQ(internal->getDefaultBlockSize(), 256);
    EXPECT_FALSE(internal->hasSeparateInputAndOutput());
}

struct Observer : PlatformObserver
{
};

TEST_F(LinuxPlatformTest, observersAreRegisteredOnceEach)
{
    // Adding the same observer twice and adding nullptr must still leave a set holding only a;
    // removing a twice must also be harmless.
    Observer a, b;
    platform.addObserver(&a);
    platform.addObserver(&a);
    platform.addObserver(nullptr);
    EXPECT_EQ(platform.getObservers(), (std::set<PlatformObserver*>{&a}));

    platform.addObserver(&b);
    platform.removeObserver(&a);
    platform.removeObserver(&a);
    EXPECT_EQ(platform.getObservers(), (std::set<PlatformObserver*>{&b}));
}

TEST_F(LinuxPlatformTest, highResolutionCounterIsTheSystemCounter)
{
    // Reading JUCE's counter just before and just after brackets the platform's value, so both
    // must come from the same clock.
    const auto before = juce::Time::getHighResolutionTicks();
    const auto ticks = platform.getHighResolutionTicks();
    const auto after = juce::Time::getHighResolutionTicks();

    EXPECT_LE(before, ticks);
    EXPECT_LE(ticks, after);
    EXPECT_GT(platform.getHighResolutionTicksPerSecond(), 0);
    EXPECT_EQ(platform.getHighResolutionTicksPerSecond(), juce::Time::getHighResolutionTicksPerSecond());
}

TEST_F(LinuxPlatformTest, libraryEntryIsZeroWithoutALibraryOrItsNewExport)
{
    // An empty path, a file that does not exist and a real library without the entry export must
    // each give 0.
    for (const char* path : {"", "/nonexistent/libnothing.so", "libm.so.6"})
        EXPECT_EQ(platform.callLibraryEntry(path), 0) << path;
}

class RecordingOpener : public WebLinkOpener
{
public:
    void openLink(const juce::String& url) override
    {
        urls.add(url);
        // Records, for each call, whether it ran on the message thread.
        onMessageThread.add(juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    juce::StringArray urls;
    juce::Array<bool> onMessageThread;
};

TEST_F(LinuxPlatformTest, webLinksOpenThroughTheOpenerOnTheMessageThread)
{
    auto opener = std::make_shared<RecordingOpener>();
    platform.setWebLinkOpener(opener);

    platform.openWebLink("https://quorvane.example/tonverra");
    // An empty link must not reach the opener, as the assertion that follows shows.
    platform.openWebLink("");
    ASSERT_EQ(opener->urls, juce::StringArray("https://quorvane.example/tonverra"));

    std::thread other([&] { platform.openWebLink("https://quorvane.example/"); });
    other.join();
    EXPECT_EQ(opener->urls.size(), 1); // posted, not opened on the calling thread

    // Runs the dispatch loop in steps of 20 ms, at most 100 times (about 2 seconds), until the
    // posted link has been opened.
    for (int i = 0; i < 100 && opener->urls.size() < 2; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);

    ASSERT_EQ(opener->urls.size(), 2);
    EXPECT_EQ(opener->urls[1], "https://quorvane.example/");
    // Both the direct call and the posted one ran on the message thread.
    EXPECT_EQ(opener->onMessageThread, juce::Array<bool>(true, true));
}
} // namespace
