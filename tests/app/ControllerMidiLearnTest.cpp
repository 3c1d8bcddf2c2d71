/*
 * Tests MIDI learn and program change by building NoteState frames that carry MIDI messages and
 * passing them to the controller's frameAnalysed, then reading the results back through its
 * getters. A setting is bound to a controller number in one of two ways: a project key ending in
 * "-cc" that loadMidiLearnBindings reads, or a target armed with setLearnTarget that takes the
 * next usable controller message. ProgramChange extends the MidiLearn fixture with two extra
 * projects, an event-recording observer and program change switched on. A program change requests
 * its project at once, but loads it only on the tenth update heartbeat. The plugin shell ignores
 * program changes.
 */
#include "ControllerTestSupport.h"

#include "app/SettingInfo.h"
#include "recognition/RecognitionPresetManager.h"

#include <gtest/gtest.h>

namespace
{
struct MidiLearn : ::testing::Test
{
    // The constructor starts the controller, so every test in this fixture runs against a started
    // controller.
    MidiLearn() { f.start(); }

    // A frame of the player carrying this MIDI input, as the engine's pump hands
    // it over.
    void frameWith(std::initializer_list<juce::MidiMessage> messages, TactusActor* source = nullptr)
    {
        NoteState frame;
        // Without a source the frame counts as the player's; frames from other actors take a
        // different path, as the ring test shows.
        frame.source = source != nullptr ? source : f.controller->getPlayer();
        for (const auto& m : messages)
            frame.midiIn.addEvent(m, 0);
        // Each call is handled as one analysed frame, the same entry point the engine's pump uses.
        f.controller->frameAnalysed(frame);
    }

    // Channel defaults to 1; bindings ignore the channel, as the channel-16 message in the first
    // test shows.
    void controller(int number, int value, int channel = 1)
    {
        frameWith({juce::MidiMessage::controllerEvent(channel, number, value)});
    }

    float sensitivity()
    {
        // Sensitivity is read from the current recognition preset, which is where a bound
        // controller writes it.
        return f.controller->getRecognitionPresetManager()->getCurrentPreset().sensitivity;
    }

    ControllerFixture f;
};

TEST_F(MidiLearn, BoundControllerDrivesTheSettingAcrossItsRange)
{
    // The key only names the controller number; loadMidiLearnBindings turns it into a binding.
    f.controller->setProjectValue("sensitivity-cc", 7);
    f.controller->loadMidiLearnBindings();
    // Value 127 reaches the top of the range (1.0) and 0 the bottom (0.0), so the whole 0..127
    // span maps onto the setting.
    controller(7, 127);
    EXPECT_EQ(sensitivity(), 1.0f);
    controller(7, 0, 16); // any channel
    EXPECT_EQ(sensitivity(), 0.0f);
    controller(8, 100); // unbound
    EXPECT_EQ(sensitivity(), 0.0f);
}

TEST_F(MidiLearn, ArmedTargetBindsTheNextControllerWritesItsKeyAndDisarms)
{
    f.controller->setPitchShift(5);
    f.controller->setLearnTarget(SettingInfo::pitchShift);
    // In the MIDI standard, controller numbers 120 to 127 are channel mode messages, so the target
    // stays armed.
    controller(121, 0); // channel-mode numbers never bind
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::pitchShift);

    // The message that makes the binding also sets the value, so the pitch shift moves from 5 to
    // the value 64 maps to.
    controller(20, 64);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::pitchShift), 20);
    EXPECT_EQ(f.controller->getProjectValue("pitch-shift-cc", {}), "20");
    EXPECT_EQ(f.controller->getPitchShift(), 0); // nearest(48 * 64 / 127) - 24
    EXPECT_EQ(f.controller->getLearnTarget(), SettingInfo::none);

    // Re-learning the code moves it; the key follows.
    f.controller->setLearnTarget(SettingInfo::pitchShift);
    controller(21, 127);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::pitchShift), 21);
    EXPECT_EQ(f.controller->getProjectValue("pitch-shift-cc", {}), "21");
    // 127 maps to the top: 48 * 127 / 127 - 24 = 24.
    EXPECT_EQ(f.controller->getPitchShift(), 24);
    controller(20, 0);
    EXPECT_EQ(f.controller->getPitchShift(), 24); // the old number is free
}

TEST_F(MidiLearn, TakingAnotherCodesControllerMovesItUntilTheKeysAreReloaded)
{
    f.controller->setLearnTarget(SettingInfo::recognitionType);
    controller(30, 0);
    f.controller->setLearnTarget(SettingInfo::instrumentGain);
    controller(30, 127);
    // A controller number drives only one setting, so binding 30 to gain takes it away from
    // recognition type, but the recognition-type key still holds "30".
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::recognitionType), -1);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::instrumentGain), 30);
    // Both keys name 30 now: after a reload the later entry of the table keeps
    // it.
    EXPECT_EQ(f.controller->getProjectValue("recognition-type-cc", {}), "30");
    f.controller->loadMidiLearnBindings();
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::instrumentGain), 30);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::recognitionType), -1);

    // Unbinding removes the map entry; the key brings it back at the next reload.
    f.controller->removeLearnedController(30);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::instrumentGain), -1);
    f.controller->loadMidiLearnBindings();
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::instrumentGain), 30);
}

TEST_F(MidiLearn, EachCodeReportsItsOwnController)
{
    f.controller->setProjectValue("effect-gain-cc", 40);
    f.controller->setProjectValue("sustain-cc", 9);
    f.controller->loadMidiLearnBindings();
    // Arming a third setting and binding 50 leaves the bindings loaded from the keys untouched.
    f.controller->setLearnTarget(SettingInfo::midiVelocity);
    controller(50, 10);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::effectGain), 40);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::sustain), 9);
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::midiVelocity), 50);
    // -1 means that no controller is bound to the setting.
    EXPECT_EQ(f.controller->getLearnedController(SettingInfo::pitchBends), -1);
}

TEST_F(MidiLearn, FramesOfThePlayerFillTheRingsOthersOnlyBringTheirMidi)
{
    NoteState frame;
    frame.source = f.controller->getPlayer();
    for (int i = 0; i < 25; ++i)
    {
        // Level i and brightness 100 + i tag each frame, so the popped values show which frames
        // survived: 25 pushed and 19 kept leaves frames 6 to 24.
        frame.level = (float)i;
        frame.maxBrightness = (float)(100 + i);
        f.controller->frameAnalysed(frame);
    }
    float value = 0.0f;
    std::vector<float> levels;
    while (f.controller->getLevelRing()->pop(value))
        levels.push_back(value);
    ASSERT_EQ(levels.size(), 19u); // full ring: the oldest were dropped
    EXPECT_EQ(levels.front(), 6.0f);
    EXPECT_EQ(levels.back(), 24.0f);
    ASSERT_TRUE(f.controller->getBrightnessRing()->pop(value));
    // The brightness ring keeps the same frames, so its oldest value belongs to frame 6.
    EXPECT_EQ(value, 106.0f);
    NoteState popped;
    // The player's frames also reach the frame ring.
    EXPECT_TRUE(f.controller->getFrameRing().pop(popped));

    // A minimal actor, used so the frame's source is not the player.
    struct OtherActor : TactusActor
    {
        int queryActor(int, int, void*) override { return 0; }
    };
    TactusActor::Ptr other = new OtherActor();
    f.controller->setProjectValue("effect-gain-cc", 12);
    f.controller->loadMidiLearnBindings();
    frameWith({juce::MidiMessage::controllerEvent(3, 12, 127)}, other.get());
    // The level ring was emptied by the pops above, so a failed pop means this frame pushed
    // nothing, although its controller message still set the effect gain.
    EXPECT_FALSE(f.controller->getLevelRing()->pop(value));
    EXPECT_FLOAT_EQ(f.controller->getEffectGain(), 1.0f);
}

// Program change

struct ProjectObserver : TonverraInterfaceObserver
{
    // Events are recorded in order, so tests can compare the exact sequence of requests and loads.
    void projectLoaded() override { events.add("loaded"); }
    void projectChangeRequested(const juce::String& name) override { events.add("requested " + name); }
    juce::StringArray events;
};

// Derives from MidiLearn to reuse frameWith for program change messages.
struct ProgramChange : MidiLearn
{
    ProgramChange()
    {
        // Together with Default these make three projects, listed as Default, live, Studio.
        f.controller->createProject("live", false);
        f.controller->createProject("Studio", false);
        f.controller->addObserver(&observer);
        f.controller->setProgramChangeEnabled(true);
    }
    // The destructor body runs before the observer member is destroyed, so the controller no
    // longer holds its pointer when it goes.
    ~ProgramChange() override { f.controller->removeObserver(&observer); }

    // Each update call counts as one heartbeat of the load countdown.
    void heartbeats(int n)
    {
        for (int i = 0; i < n; ++i)
            f.controller->update();
    }

    ProjectObserver observer;
};

TEST_F(ProgramChange, ProgramPicksProjectModuloTheCountAndLoadsOnTheTenthHeartbeat)
{
    ASSERT_EQ(f.controller->getProjectNames(), juce::StringArray({"Default", "live", "Studio"}));
    // Program 5 modulo 3 projects is 2, which picks Studio from the sorted list; the channel plays
    // no part.
    frameWith({juce::MidiMessage::programChange(9, 5)});
    EXPECT_EQ(f.logLines()[f.logLines().size() - 1], "Program Change 5");
    EXPECT_EQ(observer.events, juce::StringArray({"requested Studio"}));

    // Nine heartbeats are not enough; the load happens on the tenth.
    heartbeats(9);
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    heartbeats(1);
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Studio");
    EXPECT_EQ(observer.events, juce::StringArray({"requested Studio", "loaded"}));
    // Further heartbeats add no event, so the load happens only once.
    heartbeats(20);
    EXPECT_EQ(observer.events.size(), 2);
}

TEST_F(ProgramChange, ALaterProgramChangeRestartsTheCountdown)
{
    frameWith({juce::MidiMessage::programChange(1, 1)});
    heartbeats(5);
    // Program 2 arrives five heartbeats into the countdown for program 1 (live). It restarts the
    // count, so Studio loads ten heartbeats later and live is never loaded.
    frameWith({juce::MidiMessage::programChange(1, 2)});
    heartbeats(9);
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    heartbeats(1);
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Studio");
}

TEST_F(ProgramChange, TheCurrentProjectIsRequestedButNotLoaded)
{
    frameWith({juce::MidiMessage::programChange(1, 3)}); // 3 % 3 = 0: Default
    heartbeats(10);
    // The current project is requested, but no "loaded" event follows.
    EXPECT_EQ(observer.events, juce::StringArray({"requested Default"}));
}

TEST_F(ProgramChange, AProjectThatFailsToLoadIsLogged)
{
    frameWith({juce::MidiMessage::programChange(1, 1)});
    // The file is damaged after the request and before the countdown ends, so the load fails and
    // is logged, and Default stays current.
    f.controller->getUserFolder("TNProjects").getChildFile("live.tnproject").replaceWithText("not xml");
    heartbeats(10);
    EXPECT_EQ(f.controller->getCurrentProjectName(), "Default");
    EXPECT_EQ(f.logLines()[f.logLines().size() - 1], "Error loading project: live");
    EXPECT_EQ(observer.events, juce::StringArray({"requested live"}));
}

TEST_F(ProgramChange, IgnoredWhileDisabledAndWithoutProjects)
{
    f.controller->setProgramChangeEnabled(false);
    frameWith({juce::MidiMessage::programChange(1, 1)});
    EXPECT_TRUE(observer.events.isEmpty());

    f.controller->setProgramChangeEnabled(true);
    // Once the projects folder is gone there is nothing to pick, so not even the "Program Change"
    // log line is written.
    f.controller->getUserFolder("TNProjects").deleteRecursively();
    const int lines = f.logLines().size();
    frameWith({juce::MidiMessage::programChange(1, 1)});
    heartbeats(10);
    EXPECT_TRUE(observer.events.isEmpty());
    EXPECT_EQ(f.logLines().size(), lines);
}

TEST(ProgramChangeInThePlugin, DoesNothing)
{
    ControllerFixture f(TonverraInterface::Shell::plugin);
    f.start();
    ProjectObserver observer;
    f.controller->addObserver(&observer);
    f.controller->setProgramChangeEnabled(true);
    // Called directly, because the plugin shell has no projects: no request is made and no
    // projects folder is created.
    f.controller->handleProgramChange(1);
    EXPECT_TRUE(observer.events.isEmpty());
    EXPECT_FALSE(f.controller->getUserFolder().getChildFile("TNProjects").exists());
    f.controller->removeObserver(&observer);
}
} // namespace
