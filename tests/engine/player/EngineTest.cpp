/*
 * Tests TactusEngine's life cycle and how it hands messages, events and note frames to observers.
 * Messages reach observers at once, while events and frames reach them through
 * processPendingEvents, so tests post, pump, then read what a RecordingObserver holds.
 * ManualPlatform replaces the clock with a tick count the test sets, at 1000 ticks per second, so
 * one tick is one millisecond. onOtherThread posts from a thread other than the message thread, as
 * an audio thread would. The last tests trace EngineClock's jumps and its pull towards a seek
 * target.
 */
#include "PlayerTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// A platform whose counter the test sets.
class ManualPlatform : public Platform
{
public:
    std::unique_ptr<AudioSystem> createAudioSystem(int, const juce::XmlElement*, juce::String& error) override
    {
        // Reports an error yet still returns a working fake, so start can hand back the error
        // while the engine runs.
        error = "no device";
        return std::make_unique<FakeAudioSystem>();
    }
    const char* getName() override { return "Manual"; }
    bool isMessageThread() override { return juce::MessageManager::getInstance()->isThisTheMessageThread(); }
    juce::int64 getHighResolutionTicks() override { return ticks; }
    juce::int64 getHighResolutionTicksPerSecond() override { return 1000; }
    juce::int64 callLibraryEntry(const juce::String&) override { return 0; }

    juce::int64 ticks = 0;
};

void onOtherThread(std::function<void()> work)
{
    // Joined before returning, so everything the work posted is queued when the caller pumps.
    std::thread thread(std::move(work));
    thread.join();
}
} // namespace

TEST(TactusEngine, SecondStartFailsAndLeavesBothAudioSystemsWhereTheyWere)
{
    EngineFixture f;
    bool deleted = false;
    auto second = std::make_unique<FakeAudioSystem>(48000, &deleted);
    // The refusal is also kept as the last error, and the rejected system stays owned here: its
    // deleted flag stays false.
    EXPECT_EQ(f.engine->start(second.get()), "Engine is already running");
    EXPECT_EQ(f.engine->getLastError(), "Engine is already running");
    EXPECT_FALSE(deleted);
    EXPECT_EQ(f.engine->getAudioSystem(), f.audio);
    EXPECT_EQ(f.engine->getSampleRate(), 44100);
}

TEST(TactusEngine, StopAndStartAgainLeaveTrackingOff)
{
    EngineFixture f;
    f.engine->setTracking(10);
    EXPECT_TRUE(f.engine->stop());
    // A second stop on a stopped engine returns false.
    EXPECT_FALSE(f.engine->stop());
    EXPECT_EQ(f.player->getTrackingKind(), 0);
    EXPECT_EQ(f.player->getRecognitionProcessor(), nullptr);
    EXPECT_TRUE(f.observer.messages.contains("0 Stopping engine..."));
    EXPECT_TRUE(f.observer.messages.contains("0 Engine stopped"));
    EXPECT_FALSE(f.engine->isPlaying());

    EXPECT_EQ(f.engine->start(new FakeAudioSystem()), "");
    EXPECT_EQ(f.player->getTrackingKind(), 0);
    EXPECT_EQ(f.player->getLowestNote(), 40);
    EXPECT_TRUE(f.engine->isPlaying());
}

TEST(TactusEngine, StartWithoutAudioSystemMakesOneAndReportsItsError)
{
    // Creating the message manager here makes this thread the message thread that
    // ManualPlatform::isMessageThread checks against.
    juce::MessageManager::getInstance();
    TactusEngine engine("", std::make_unique<ManualPlatform>());
    // start with no argument asks the platform for an audio system and returns the platform's
    // error, yet the engine runs with the fake it returned.
    EXPECT_EQ(engine.start(), "no device");
    EXPECT_TRUE(engine.isRunning());
    EXPECT_NE(engine.getAudioSystem(), nullptr);
}

TEST(TactusEngine, ObserversRegisteredTwiceHearEverythingTwice)
{
    EngineFixture f;
    RecordingObserver twice;
    // Each registration counts, so every message, event and frame arrives twice.
    f.engine->addObserver(&twice);
    f.engine->addObserver(&twice);
    f.engine->notifyMessage(3, "hello");
    EngineEvent event;
    event.kind = 7;
    f.engine->postEvent(event);
    f.engine->postFrame(NoteState());
    f.engine->processPendingEvents();
    EXPECT_EQ(twice.messages.size(), 2);
    EXPECT_EQ(twice.events.size(), 2u);
    EXPECT_EQ(twice.frames.size(), 2u);

    // One removal drops one registration: the next message arrives once, 2 + 1 = 3, and the second
    // removal drops the other.
    f.engine->removeObserver(&twice);
    f.engine->notifyMessage(3, "again");
    EXPECT_EQ(twice.messages.size(), 3);
    f.engine->removeObserver(&twice);
}

// Removes an observer (itself or another) when it hears a message.
class RemovingObserver : public TactusEngineObserver
{
public:
    RemovingObserver(TactusEngine& e, TactusEngineObserver* toRemove) : engine(e), target(toRemove) {}
    void message(int, const juce::String&) override
    {
        // Only the first message removes anything, since target is cleared afterwards.
        if (target != nullptr)
            engine.removeObserver(target);
        target = nullptr;
    }

    TactusEngine& engine;
    TactusEngineObserver* target;
};

TEST(TactusEngine, ObserverRemovedDuringANotificationCostsTheOthersNothing)
{
    // Removing itself, an observer before it or one after it: every observer still registered hears
    // the notification once, and a removed one that had not been called yet is not called.
    enum Removed
    {
        itself,
        earlier,
        later
    };
    for (auto removed : {itself, earlier, later})
    {
        EngineFixture f;
        RecordingObserver first, after, last;
        f.engine->addObserver(&first);
        RemovingObserver remover(*f.engine, nullptr);
        // The remover sits second of four: first precedes it, after and last follow it.
        remover.target = removed == itself    ? (TactusEngineObserver*)&remover
                         : removed == earlier ? (TactusEngineObserver*)&first
                                              : (TactusEngineObserver*)&last;
        f.engine->addObserver(&remover);
        f.engine->addObserver(&after);
        f.engine->addObserver(&last);

        f.engine->notifyMessage(3, "hello");
        EXPECT_EQ(first.messages, juce::StringArray("3 hello")) << removed;
        EXPECT_EQ(after.messages, juce::StringArray("3 hello")) << removed;
        // Removing last before its turn means it hears nothing; removing first after its turn
        // leaves its one message.
        EXPECT_EQ(last.messages.size(), removed == later ? 0 : 1) << removed;

        f.engine->removeObserver(&first);
        f.engine->removeObserver(&remover);
        f.engine->removeObserver(&after);
        f.engine->removeObserver(&last);
    }
}

TEST(TactusEngine, FullSnapshotQueueKeepsTheNewestNine)
{
    EngineFixture f;
    onOtherThread(
        [&]
        {
            // Levels 0 to 11 from one thread; with nine kept, 0, 1 and 2 are dropped and 3 to 11
            // arrive in order.
            for (int i = 0; i < 12; ++i)
            {
                NoteState frame;
                frame.level = (float)i;
                f.engine->postFrame(frame);
            }
        });
    f.engine->processPendingEvents();
    ASSERT_EQ(f.observer.frames.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f.observer.frames[(size_t)i].level, (float)(i + 3));
}

TEST(TactusEngine, AudioThreadEventsArriveBeforeMessageThreadEvents)
{
    EngineFixture f;
    auto post = [&](int time)
    {
        EngineEvent event;
        event.kind = 7;
        event.chord.time = time;
        f.engine->postEvent(event);
    };
    post(1);
    onOtherThread([&] { post(2); });
    post(3);
    onOtherThread([&] { post(4); });
    f.engine->processPendingEvents();
    ASSERT_EQ(f.observer.events.size(), 4u);
    // Posts from other threads (2 and 4) are delivered first, then the message thread's (1 and 3),
    // each group in posting order.
    const int expected[] = {2, 4, 1, 3};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(f.observer.events[i].chord.time, expected[i]);
}

// Chords of every size up to the largest, and frames of the largest chord with their MIDI, each as often as
// its queue has slots, so every slot meets the largest while the message thread takes none (a song's
// middle, whatever slot a chord meets): from the audio thread, and from a block on the message thread (a
// plug-in's block on a thread that was lent to its message loop moments before), as the engine's first.
TEST(TactusEngine, ABlocksEventsAndFramesOfTheLargestChordAllocateInNoSlotOfEitherQueue)
{
    if (!AllocationCounter::isAvailable())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";
    NoteState frame;
    for (int note = 0; note < RecognitionProcessor::maxChordNotes; ++note)
    {
        frame.addNote(1 + note % 16, 30 + note, 100);
        frame.candidatePitches.push_back((float)(30 + note));
        frame.midiIn.addEvent(juce::MidiMessage::noteOn(1 + note % 16, 30 + note, (juce::uint8)100), note);
        frame.midiOut.addEvent(juce::MidiMessage::noteOn(1 + note % 16, 30 + note, (juce::uint8)100), note);
    }
    const auto postEverything = [&](TactusEngine& engine)
    {
        EngineEvent event;
        event.kind = EngineEvent::noteChanges;
        // Reserved before the counter starts, so growing the test's own chord is not counted.
        event.chord.notes.ensureStorageAllocated(EngineEvent::maxNotes);
        const AllocationCounter counter;
        for (const int notes : {1, 6, 17, 22, EngineEvent::maxNotes})
        {
            while (event.chord.notes.size() < notes)
                event.chord.notes.append().fret = (uint8_t)event.chord.notes.size();
            // Four posts more than the queue holds, so at every chord size posting also meets a
            // full queue.
            for (int i = 0; i < TactusEngine::eventSlots + 4; ++i)
                engine.postEvent(event);
        }
        for (int i = 0; i < TactusEngine::snapshotSlots + 4; ++i)
            engine.postFrame(frame);
        return counter.getCount();
    };
    for (const bool messageThread : {false, true})
    {
        SCOPED_TRACE(messageThread ? "a block on the message thread" : "the audio thread");
        EngineFixture f;
        // -1 makes the check fail if the work never ran.
        long allocations = -1;
        if (messageThread)
            allocations = postEverything(*f.engine);
        else
            onOtherThread([&] { allocations = postEverything(*f.engine); });
        EXPECT_EQ(allocations, 0);
        f.engine->processPendingEvents();
        ASSERT_FALSE(f.observer.events.empty());
        // The newest event still holds every note after the queue wrapped.
        EXPECT_EQ(f.observer.events.back().chord.notes.size(), EngineEvent::maxNotes);
        ASSERT_FALSE(f.observer.frames.empty());
        EXPECT_EQ(f.observer.frames.back().notes.size(), (size_t)RecognitionProcessor::maxChordNotes);
    }
}

TEST(TactusEngine, MidiOutputFlagFollowsTheDeviceSet)
{
    struct Case
    {
        bool hostFed;
        bool availableWithoutDevice;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases)
    {
        EngineFixture f;
        if (!c.hostFed)
        {
            f.engine->stop();
            f.engine->start(new FakeDeviceAudioSystem());
        }
        EXPECT_TRUE(f.engine->setMidiOutput(new FakeMidiOutputDevice()));
        EXPECT_TRUE(f.engine->isMidiOutputAvailable());
        EXPECT_TRUE(f.engine->setMidiOutput(nullptr));
        EXPECT_EQ(f.engine->isMidiOutputAvailable(), c.availableWithoutDevice);
    }

    EngineFixture stopped;
    stopped.engine->stop();
    std::atomic<int> deletions{0};
    // A stopped engine refuses the device and deletes it exactly once, so the caller must not
    // touch it after passing it.
    EXPECT_FALSE(stopped.engine->setMidiOutput(new FakeMidiOutputDevice(&deletions)));
    EXPECT_EQ(deletions.load(), 1);
}

TEST(TactusEngine, AllNotesOffGoesThroughTheAudioSystemOnEveryChannel)
{
    EngineFixture f;
    f.engine->sendAllNotesOff();
    ASSERT_EQ(f.audio->sent.size(), 16u);
    for (int channel = 1; channel <= 16; ++channel)
    {
        const auto& m = f.audio->sent[(size_t)channel - 1];
        // Controller 123 with value 0 is MIDI's all-notes-off, sent once per channel 1 to 16 in
        // channel order.
        EXPECT_TRUE(m.isController() && m.getControllerNumber() == 123 && m.getControllerValue() == 0);
        EXPECT_EQ(m.getChannel(), channel);
    }
}

TEST(TactusEngine, SeekNearZeroRestartsTheClock)
{
    juce::MessageManager::getInstance();
    auto platform = std::make_unique<ManualPlatform>();
    auto* ticks = platform.get();
    TactusEngine engine("", std::move(platform));
    RecordingObserver observer;
    engine.addObserver(&observer);
    engine.start(new FakeAudioSystem());
    ticks->ticks = 3000;
    // At 1000 ticks per second, 3000 ticks read as 3000 ms.
    EXPECT_NEAR(engine.getPositionMs(), 3000.0f, 0.01f);
    EXPECT_TRUE(engine.seek(0.005));
    ASSERT_EQ(observer.positions.size(), 1u);
    EXPECT_EQ(observer.positions[0], 5);
    ticks->ticks = 3100;
    // The clock restarted at 0 and was pulled a sixth of the way to 5 ms, then 100 ticks passed:
    // 100 + 5 / 6.
    EXPECT_NEAR(engine.getPositionMs(), 100.0f + 5.0f / 6.0f, 0.01f);
    engine.removeObserver(&observer);
}

TEST(EngineClock, SetPositionPullsARunningClockTowardsTheTarget)
{
    ManualPlatform platform;
    EngineClock clock(&platform);
    platform.ticks = 9400;
    EXPECT_DOUBLE_EQ(clock.getPositionMs(), 9400.0);
    // A running clock closes a sixth of the gap: 9400 + (10000 - 9400) / 6 = 9500.
    clock.setPosition(10.0, 5);
    EXPECT_NEAR(clock.getPositionMs(), 9500.0, 0.01);

    clock.setPaused(true);
    platform.ticks = 20000;
    EXPECT_NEAR(clock.getPositionMs(), 9500.0, 0.01);
    clock.setPosition(2.0, 5);
    // Paused, the jump lands exactly on 2000 ms.
    EXPECT_DOUBLE_EQ(clock.getPositionMs(), 2000.0);

    // Time counts from a jump, not from the clock's last reset.
    clock.setPaused(false);
    platform.ticks = 20100;
    EXPECT_NEAR(clock.getPositionMs(), 2100.0, 0.01);
    clock.setPositionMs(5000.0);
    platform.ticks = 20200;
    // setPositionMs jumps exactly, and later time counts from there: 5000 + 100.
    EXPECT_NEAR(clock.getPositionMs(), 5100.0, 0.01);
}
