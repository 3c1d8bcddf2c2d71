/*
 * Links a Media to the real engine and clock through a platform whose tick counter the test sets
 * by hand. The first test runs the engine through start, stop and play. An observer pauses the
 * clock, while the medium, as a second observer, switches between following the clock and drifting
 * in real time. The second test checks how the media clock's blended pull and hard jump settle,
 * both when the clock runs and when it is paused.
 */
#include "audio/AudioSystem.h"
#include "engine/EngineClock.h"
#include "engine/TactusEngine.h"
#include "engine/media/EngineMediaClock.h"
#include "engine/media/Media.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// A fixed 44100 Hz, 512-frame audio system for the engine to create; it ignores MIDI and clients.
class SilentAudioSystem : public AudioSystem
{
public:
    InternalAudioSystem* getInternalAudioSystem() override { return nullptr; }
    float getCpuLoad() override { return 0.0f; }
    int getSampleRate(bool) override { return 44100; }
    int getBlockSize(bool) override { return 512; }
    void addClient(Processor2*) override {}
    void removeClient(Processor2*) override {}
    void sendMidiNow(const juce::MidiMessage&) override {}
    void setMidiOutput(MidiOutputDevice::Ptr) override {}
};

// A platform whose counter (1000 ticks per second, so ticks are milliseconds) the test sets.
class TickPlatform : public Platform
{
public:
    std::unique_ptr<AudioSystem> createAudioSystem(int, const juce::XmlElement*, juce::String&) override
    {
        return std::make_unique<SilentAudioSystem>();
    }
    const char* getName() override { return "Ticks"; }
    bool isMessageThread() override { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
    juce::int64 getHighResolutionTicks() override { return ticks; }
    juce::int64 getHighResolutionTicksPerSecond() override { return 1000; }
    juce::int64 callLibraryEntry(const juce::String&) override { return 0; }

    juce::int64 ticks = 0;
};

struct LinkedMedia : Media
{
    using Media::Media;
    int getLengthMs() override { return 0; }
};

// Pauses and resumes a play clock as the engine does with its own, which it keeps to itself.
struct ClockPauser : TactusEngineObserver
{
    explicit ClockPauser(EngineClock& c) : clock(c) {}
    void playbackStopped() override { clock.setPaused(true); }
    void playbackStarted() override { clock.setPaused(false); }
    EngineClock& clock;
};
} // namespace

TEST(MediaEngineLink, MediumFollowsTheClockAcrossEngineStopAndPlay)
{
    // Creates the message manager before the engine starts, as the platform's isMessageThread
    // relies on it.
    juce::MessageManager::getInstance();
    auto owned = std::make_unique<TickPlatform>();
    TickPlatform& platform = *owned;
    TactusEngine engine("", std::move(owned));
    EngineClock clock(&platform);
    EngineMediaClock mediaClock(clock, platform);
    ClockPauser pauser(clock);
    Media::Ptr media = new LinkedMedia(&mediaClock);
    engine.addObserver(media.get());
    engine.addObserver(&pauser);
    // An empty string from start means the engine started.
    EXPECT_EQ(engine.start(), "");

    platform.ticks = 1000;
    EXPECT_EQ(media->getPositionMs(), 1000);
    EXPECT_FALSE(media->isDrifting());

    platform.ticks = 1500;
    EXPECT_EQ(media->getPositionMs(), 1500);
    // Stopping at tick 1500 pauses the clock there and sets the medium drifting.
    EXPECT_TRUE(engine.stop());
    EXPECT_TRUE(media->isDrifting());

    // Playback stopped: the clock holds, the medium runs on in real time.
    platform.ticks = 2300;
    // 1500 held plus 800 ms of real time gives 2300, while the clock itself still reads 1500.
    EXPECT_EQ(media->getPositionMs(), 2300);
    EXPECT_DOUBLE_EQ(mediaClock.getPositionMs(), 1500.0);
    platform.ticks = 2400;
    EXPECT_EQ(media->getPositionMs(), 2400);

    // Playback starts again: the medium is back on the clock, which runs on from where it held.
    EXPECT_TRUE(engine.play());
    EXPECT_FALSE(media->isDrifting());
    // Back on the clock at its held 1500; after 500 more ticks it reads 2000.
    EXPECT_EQ(media->getPositionMs(), 1500);
    platform.ticks = 2900;
    EXPECT_EQ(media->getPositionMs(), 2000);

    // A seek on the running clock counts on from the new position only.
    EXPECT_TRUE(media->seekMs(5000));
    platform.ticks = 3100;
    // The jump sets 5000, and 200 ticks later the position is 5200.
    EXPECT_EQ(media->getPositionMs(), 5200);

    // Both observers are removed before the engine goes out of scope.
    engine.removeObserver(&pauser);
    engine.removeObserver(media.get());
}

TEST(MediaEngineLink, SteeringTheClockCountsTimeFromTheMoveOn)
{
    struct Case
    {
        const char* name;
        bool paused;
        bool blend; // setPosition (10 s, weight 10); otherwise setPositionMs (3000)
        double expected;
    };
    // While running, the pull blends the current 9400 with 10000 at weight 10, (9400 × 10 + 10000)
    // / 11 ≈ 9454.5, then adds 200 ms. While paused the pull jumps to 10000; a jump gives 3000 +
    // 200 either way.
    const Case cases[] = {
        {"running, blended", false, true, (9400.0 * 10 + 10000.0) / 11.0 + 200.0},
        {"paused, blended jumps", true, true, 10200.0},
        {"running, jump", false, false, 3200.0},
        {"paused, jump", true, false, 3200.0},
    };
    for (const auto& c : cases)
    {
        TickPlatform platform;
        EngineClock clock(&platform);
        EngineMediaClock mediaClock(clock, platform);
        platform.ticks = 9400;
        EXPECT_DOUBLE_EQ(mediaClock.getPositionMs(), 9400.0) << c.name;
        clock.setPaused(c.paused);
        if (c.blend)
            mediaClock.setPosition(10.0, 10);
        else
            mediaClock.setPositionMs(3000.0);
        clock.setPaused(false);
        platform.ticks = 9600;
        EXPECT_NEAR(mediaClock.getPositionMs(), c.expected, 1e-6) << c.name;
        // Running time is always the raw ticks, whatever the position was set to.
        EXPECT_DOUBLE_EQ(mediaClock.getRunningTimeMs(), 9600.0) << c.name;
    }
}
