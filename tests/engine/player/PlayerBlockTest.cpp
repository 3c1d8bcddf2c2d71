/*
 * Tests one audio block through the tracking player. A fake recogniser records its mono input and
 * emits a scripted MidiBuffer. The player rescales bends, filters controllers, runs its MIDI
 * processor slots in order and mixes hosted instrument and effect plugins by their gains. It also
 * queues events and a snapshot for observers. runBlock runs one block of a given size and input
 * levels, leaving the MIDI buffer and output channels to check. Queued events and frames reach
 * observers only when processPendingEvents pumps them. Table-driven cases build a fresh fixture
 * each, so no state carries over.
 */
#include "PlayerTestSupport.h"
#include "support/FakeMidiOutputDevice.h"

#include <gtest/gtest.h>

namespace
{
std::vector<juce::MidiMessage> messagesOf(const juce::MidiBuffer& midi)
{
    // Copies the messages out in buffer order so tests can index them.
    std::vector<juce::MidiMessage> result;
    for (const auto metadata : midi)
        result.push_back(metadata.getMessage());
    return result;
}

// Appends its tag as controller 20 so that the chain's order shows in the MIDI.
class TaggingProcessor : public MidiProcessor
{
public:
    explicit TaggingProcessor(int tag) : tag(tag) {}
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float) override
    {
        // Copies every incoming event unshifted, then appends the tag at sample 0, so each slot
        // adds one controller after those of the slots before it.
        out.addEvents(in, 0, -1, 0);
        out.addEvent(juce::MidiMessage::controllerEvent(1, 20, tag), 0);
    }
    int tag;
};

struct TrackingFixture : EngineFixture
{
    TrackingFixture()
    {
        // Tracking plus enabled output, so each block runs the recogniser and its MIDI can leave.
        engine->setTracking(10);
        player->setMidiOutputEnabled(true);
    }
};
} // namespace

TEST(PlayerBlock, MonoMixAveragesTheFirstTwoInputs)
{
    struct Case
    {
        int inputs;
        float expected;
    } cases[] = {{1, 0.25f}, {2, 0.5f}};
    for (const auto& c : cases)
    {
        TrackingFixture f;
        juce::MidiBuffer midi;
        f.runBlock(midi, 128, 0.25f, 0.75f, c.inputs);
        ASSERT_EQ(f.recogniser()->lastInput.size(), 128u);
        EXPECT_FLOAT_EQ(f.recogniser()->lastInput[127], c.expected);
    }
}

TEST(PlayerBlock, BendsAreRescaledToTheBendRange)
{
    struct Case
    {
        int range, wheelIn, wheelOut; // -1: dropped
    } cases[] = {{12, 8875, 8875}, {2, 8875, 12288}, {2, 9000 + 1366, 16383}, {0, 8875, -1}, {2, 8192, 8192}};
    for (const auto& c : cases)
    {
        TrackingFixture f;
        f.player->setPitchBendRange(c.range);
        f.recogniser()->script.addEvent(juce::MidiMessage::pitchWheel(2, c.wheelIn), 10);
        juce::MidiBuffer midi;
        f.runBlock(midi);
        const auto out = messagesOf(midi);
        if (c.wheelOut < 0)
        {
            EXPECT_TRUE(out.empty()) << "range " << c.range;
            continue;
        }
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].getChannel(), 2);
        EXPECT_NEAR(out[0].getPitchWheelValue(), c.wheelOut, 3) << "range " << c.range << " in " << c.wheelIn;
    }
}

TEST(PlayerBlock, LoudnessAndBrightnessControllersNeverLeaveAndOtherEventsKeepTheirPlace)
{
    TrackingFixture f;
    auto& script = f.recogniser()->script;
    script.addEvent(juce::MidiMessage::controllerEvent(1, 120, 50), 0);
    script.addEvent(juce::MidiMessage::controllerEvent(1, 121, 60), 5);
    script.addEvent(juce::MidiMessage::controllerEvent(1, 7, 70), 100);
    juce::MidiBuffer midi;
    f.runBlock(midi);
    // Controllers 120 and 121 are removed; controller 7 keeps its sample position 100.
    ASSERT_EQ(midi.getNumEvents(), 1);
    for (const auto metadata : midi)
    {
        EXPECT_EQ(metadata.samplePosition, 100);
        EXPECT_EQ(metadata.getMessage().getControllerNumber(), 7);
    }
}

TEST(PlayerBlock, ChainSlotsRunInOrderAndIgnoreSlotsOutsideTheChain)
{
    TrackingFixture f;
    MidiProcessor::Ptr processors[] = {new TaggingProcessor(3), new TaggingProcessor(1),
                                       new TaggingProcessor(9)};
    f.player->setMidiProcessor(processors[0].get(), 3);
    f.player->setMidiProcessor(processors[1].get(), 0);
    f.player->setMidiProcessor(processors[2].get(), 4);
    // Slot 4 lies outside the chain, so setting it is ignored.
    EXPECT_EQ(f.player->getMidiProcessor(4), nullptr);
    EXPECT_EQ(f.player->getMidiProcessor(0), processors[1]);

    juce::MidiBuffer midi;
    f.runBlock(midi);
    const auto out = messagesOf(midi);
    // Slot 0 runs before slot 3, so tag 1 precedes tag 3, and slot 4's processor never runs.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].getControllerValue(), 1);
    EXPECT_EQ(out[1].getControllerValue(), 3);

    f.player->setMidiProcessor(nullptr, 0);
    // Only the local Ptr still holds it once the player has let go.
    EXPECT_EQ(processors[1]->getReferenceCount(), 1); // released by the player once no block used it
}

TEST(PlayerBlock, MidiInTheBlockKeepsItsPlaceThroughTheChain)
{
    TrackingFixture f;
    f.player->setPitchShift(2);
    f.player->setPitchBendRange(2);
    MidiProcessor::Ptr slot = new MidiProcessor();
    f.player->setMidiProcessor(slot.get(), 1);
    juce::MidiBuffer midi;
    f.runBlock(midi); // the shift comes into effect with its all-notes-off
    // Cleared so the next block carries only the three events added below.
    midi.clear();
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 70), 150);
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)90), 200);
    midi.addEvent(juce::MidiMessage::pitchWheel(1, 9000), 201);
    f.runBlock(midi);
    std::vector<int> positions;
    for (const auto metadata : midi)
        positions.push_back(metadata.samplePosition);
    // A plain MidiProcessor in slot 1, with shift and bend range set, leaves the events at 150,
    // 200 and 201.
    EXPECT_EQ(positions, (std::vector<int>{150, 200, 201}));
}

TEST(PlayerBlock, KeepRuleDecidesWhetherMidiLeaves)
{
    struct Case
    {
        bool enabled, deviceOwner, deviceSet, kept;
    } cases[] = {{true, false, false, true},
                 {false, false, false, false},
                 {true, true, false, false},
                 {true, true, true, true},
                 {false, true, true, false}};
    for (const auto& c : cases)
    {
        EngineFixture f;
        if (c.deviceOwner)
        {
            f.engine->stop();
            f.engine->start(new FakeDeviceAudioSystem());
        }
        if (c.deviceSet)
            f.engine->setMidiOutput(new FakeMidiOutputDevice());
        f.player->setMidiOutputEnabled(c.enabled);
        f.player->addMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100));
        juce::MidiBuffer midi;
        f.runBlock(midi);
        // With a host-fed audio system, enabled alone decides; with a device-owning one, MIDI
        // stays in the block only when enabled and a device is set.
        EXPECT_EQ(midi.getNumEvents(), c.kept ? 1 : 0) << c.enabled << c.deviceOwner << c.deviceSet;
    }
}

TEST(PlayerBlock, WithoutTrackingQueuedNotesPassUnchangedAndNothingIsPosted)
{
    EngineFixture f;
    f.player->setMidiOutputEnabled(true);
    f.player->prepareToPlay(44100, 256); // as the audio system prepares it (it adds it only to track)
    auto* plugin = new FakePlugin(0.0f, 0.0f);
    f.install(true, plugin);
    f.player->addMessage(juce::MidiMessage::noteOn(1, 61, (juce::uint8)33));
    juce::MidiBuffer midi;
    f.runBlock(midi);
    f.engine->processPendingEvents();

    // The queued note reaches both the block's MIDI and the instrument with note and velocity
    // unchanged, and with no tracking no frame or event is posted.
    ASSERT_EQ(midi.getNumEvents(), 1);
    ASSERT_EQ(plugin->received.size(), 1u);
    EXPECT_EQ(plugin->received[0].getNoteNumber(), 61);
    EXPECT_EQ(plugin->received[0].getVelocity(), 33);
    EXPECT_TRUE(f.observer.frames.empty());
    EXPECT_TRUE(f.observer.events.empty());
}

TEST(PlayerBlock, HostsAreMixedWithTheirGains)
{
    // The effect doubles its input; the instrument plays a constant 1.
    struct Case
    {
        bool instrument, effect, silenced;
        float expected; // input 0.25 on both channels; gains 0.5 instrument, 0.25 effect
    } cases[] = {{true, false, false, 0.5f * (0.25f + 1.0f)},
                 {false, true, false, 0.25f * 0.5f},
                 {true, true, false, 0.25f * 0.5f + 0.5f * (0.25f + 1.0f)},
                 {true, true, true, 0.0f},
                 {false, false, false, 0.0f}};
    // Instrument alone: 0.5 x (0.25 + 1) = 0.625; effect alone: 0.25 x (2 x 0.25) = 0.125; with
    // both the two add. Silenced hosts or none give 0, so the dry input never reaches the output.
    for (const auto& c : cases)
    {
        TrackingFixture f;
        f.player->setInstrumentGain(0.5f);
        f.player->setEffectGain(0.25f);
        f.player->setHostsSilenced(c.silenced);
        f.recogniser()->script.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8)90), 0);
        FakePlugin* instrument = nullptr;
        FakePlugin* effect = nullptr;
        if (c.instrument)
            f.install(true, instrument = new FakePlugin(1.0f, 1.0f));
        if (c.effect)
            f.install(false, effect = new FakePlugin(2.0f, 0.0f));

        juce::MidiBuffer midi;
        f.runBlock(midi, 256, 0.25f, 0.25f);
        for (const auto& channel : f.outputs)
            EXPECT_FLOAT_EQ(channel[200], c.expected) << c.instrument << c.effect << c.silenced;
        if (c.instrument && !c.silenced)
        {
            EXPECT_EQ(instrument->received.size(), 1u);
        }
        if (c.effect && !c.silenced)
        {
            // The scripted note goes to the instrument when there is one, and to the effect only
            // when it is alone.
            EXPECT_EQ(effect->received.size(), c.instrument ? 0u : 1u);
        }
    }
}

TEST(PlayerBlock, BlocksOf2048SamplesOrMoreAreSilentAndSkipRecognition)
{
    struct Case
    {
        int samples;
        bool recognised;
    } cases[] = {{2047, true}, {2048, false}, {4096, false}};
    // At 2048 samples and above, a block posts no frame and zeroes its outputs, even with an
    // instrument that plays a constant 1.
    for (const auto& c : cases)
    {
        TrackingFixture f;
        f.install(true, new FakePlugin(1.0f, 1.0f));
        juce::MidiBuffer midi;
        f.runBlock(midi, c.samples);
        f.engine->processPendingEvents();
        EXPECT_EQ(f.observer.frames.size(), c.recognised ? 1u : 0u) << c.samples;
        EXPECT_EQ(f.outputs[0][10] == 0.0f, !c.recognised) << c.samples;
        // Checked at the last sample too, so the whole block is silent, not just its start.
        EXPECT_EQ(f.outputs[1][c.samples - 1] == 0.0f, !c.recognised) << c.samples;
    }
}

TEST(PlayerBlock, EventsAndSnapshotReachObserversAfterThePump)
{
    TrackingFixture f;
    f.recogniser()->script.addEvent(juce::MidiMessage::noteOn(1, 52, (juce::uint8)80), 0);
    f.recogniser()->script.addEvent(juce::MidiMessage::noteOff(1, 45), 0);
    juce::MidiBuffer midi;
    f.runBlock(midi);
    // Nothing reaches observers until the pump.
    EXPECT_TRUE(f.observer.events.empty());
    f.engine->processPendingEvents();

    ASSERT_EQ(f.observer.events.size(), 2u);
    // Kind 6 comes before kind 7 and names the player as its actor.
    EXPECT_EQ(f.observer.events[0].kind, 6);
    EXPECT_EQ(f.observer.events[1].kind, 7);
    EXPECT_EQ(f.observer.events[0].actor, f.player);
    const auto& changes = f.observer.events[1].chord;
    ASSERT_EQ(changes.notes.size(), 2);
    // Note 52 comes out as fret 12 with velocity 80; the note-off shows as velocity 0.
    EXPECT_EQ(changes.notes[0]->fret, 12);
    EXPECT_EQ(changes.notes[0]->velocity, 80);
    EXPECT_EQ(changes.notes[1]->velocity, 0);
    ASSERT_EQ(f.observer.frames.size(), 1u);
    EXPECT_EQ(f.observer.frames[0].source, f.player);
    // The snapshot's MIDI out holds both scripted messages.
    EXPECT_EQ(f.observer.frames[0].midiOut.getNumEvents(), 2);
    // The player keeps the kind-6 chord as its current chord and the kind-7 chord for following.
    EXPECT_EQ(f.player->getCurrentChord().time, 1);
    TabChord followed;
    EXPECT_TRUE(f.player->popFollowedChord(followed));
    EXPECT_EQ(followed.notes.size(), 2);
    // The player's keyboard state shows note 52 held after the block.
    EXPECT_EQ(f.player->getKeyboardState(true).isNoteOn(1, 52), true);
}

TEST(PlayerBlock, AccessSequenceOpensThePageOnceFromTheMessageThread)
{
    struct Opener : WebLinkOpener
    {
        void openLink(const juce::String& url) override { opened.add(url); }
        juce::StringArray opened;
    };
    TrackingFixture f;
    auto opener = std::make_shared<Opener>();
    f.engine->getPlatform().setWebLinkOpener(opener);
    auto play = [&](std::initializer_list<int> notes)
    {
        // Each note is a block of its own, and the pump after a group is where the link gets
        // opened.
        for (int note : notes)
        {
            f.recogniser()->script.clear();
            f.recogniser()->script.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)90), 0);
            juce::MidiBuffer midi;
            f.runBlock(midi);
        }
        f.engine->processPendingEvents();
    };
    const auto& s = TactusPlayer::accessSequence;
    // A foreign note 30 inside the sequence spoils it.
    play({s[0], s[1], s[2], 30, s[3], s[4]});
    EXPECT_TRUE(opener->opened.isEmpty());
    // Progress survives across pumps: this group ends one note short, and the next block completes
    // it.
    play({30, s[0], s[1], s[2], s[3]});
    EXPECT_TRUE(opener->opened.isEmpty());
    play({s[4]});
    ASSERT_EQ(opener->opened.size(), 1);
    EXPECT_EQ(opener->opened[0], TactusPlayer::accessPageUrl);
    // Playing the full sequence again opens nothing more.
    play({s[0], s[1], s[2], s[3], s[4]});
    EXPECT_EQ(opener->opened.size(), 1);
}
