#include "ControllerTestSupport.h"

#include "app/SettingInfo.h"
#include "recognition/RecognitionPresetManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <limits>
#include <thread>
#include <utility>

namespace
{
TEST(SettingCodes, TableOrderNamesAndLearnKeys)
{
    const std::pair<int, const char*> expected[] = {{2, "recognition-type-cc"}, {0, "sensitivity-cc"},
                                                    {1, "pitch-prediction-cc"}, {6, "sustain-cc"},
                                                    {3, "pitch-bends-cc"},      {4, "pitch-bend-range-cc"},
                                                    {5, "pitch-shift-cc"},      {7, "midi-velocity-cc"},
                                                    {8, "instrument-gain-cc"},  {9, "effect-gain-cc"}};
    for (int i = 0; i < SettingInfo::numSettings; ++i)
    {
        EXPECT_EQ(SettingInfo::table[i].code, expected[i].first);
        EXPECT_EQ(midiLearnKey(SettingInfo::table[i].name), expected[i].second);
        EXPECT_EQ(SettingInfo::find(expected[i].first), &SettingInfo::table[i]);
    }
    EXPECT_EQ(SettingInfo::find(11), nullptr);
}

TEST(SettingCodes, NormalisedValueOfStoredProjectValues)
{
    struct Case
    {
        const char* key;
        const char* stored;
        int code;
        float expected;
    };
    const Case cases[] = {
        {"pitchbendrange", "2", 4, 1.0f / 11.0f},
        {"pitchbendrange", "1", 4, 0.0f},
        {"pitchbendrange", "12", 4, 1.0f},
        {"pitchbendrange", "0", 4, 0.0f},
        {"pitchshift", "-24", 5, 0.0f},
        {"pitchshift", "0", 5, 0.5f},
        {"pitchshift", "30", 5, 1.0f},
        {"pitchshift", "-30", 5, 0.0f},
        {"pitchshift", "12", 5, 0.75f},
        {"sustaintype", "2", 6, 1.0f},
        {"sustaintype", "1", 6, 0.5f},
        {"polyphony", "5", 2, 1.0f},
        {"polyphony", "1", 2, 0.0f},
        {"polyphony", "2", 2, 1.0f},
        {"pitchbendtype", "1", 3, 1.0f},
        {"pitchbendtype", "0", 3, 0.0f},
        {"velocitygain", "0.3", 7, 0.3f},
        {"instrumentgain", "0.8", 8, 0.8f},
        {"effectgain", "0.1", 9, 0.1f},
        {"pitchshift", "300", 5, 1.0f}, // 300 as 8-bit is 44, clamped to 24
    };
    ControllerFixture f;
    for (const auto& c : cases)
    {
        f.controller->getProjectSettings().clear();
        f.controller->setProjectValue(c.key, c.stored);
        EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(c.code), c.expected) << c.key << "=" << c.stored;
    }
    // Defaults, codes without a setting, and the preset codes without a preset
    // manager.
    f.controller->getProjectSettings().clear();
    const float defaults[] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f / 11.0f, 0.5f, 0.0f, 0.5f, 0.5f, 0.5f};
    for (int code = 0; code < 10; ++code)
        EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(code), defaults[code]) << code;
    for (int code : {-1, 10, 11, 99})
        EXPECT_EQ(f.controller->getNormalisedValue(code), 0.0f);
}

struct Started : ::testing::Test
{
    Started()
    {
        f.start();
        f.controller->addControlObserver(&observer);
    }
    ~Started() override { f.controller->removeControlObserver(&observer); }

    RecognitionPreset currentPreset()
    {
        return f.controller->getRecognitionPresetManager()->getCurrentPreset();
    }

    ControllerFixture f;
    RecordingControlObserver observer;
};

TEST_F(Started, PresetCodesFollowTheCurrentPreset)
{
    const auto preset = currentPreset();
    EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(0), preset.sensitivity);
    EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(1), preset.pitchPrediction / 3.0f);
}

TEST_F(Started, ApplyingValuesThatLandOnHalvesRoundsToEven)
{
    struct Case
    {
        int code;
        float value;
        const char* key; // null: read from the preset
        int expected;
    };
    const Case cases[] = {
        {2, 0.5f, "polyphony", 1},     {4, 0.5f, "pitchbendrange", 7},  {5, 0.5f, "pitchshift", 0},
        {6, 0.5f, "sustaintype", 1},   {6, 0.25f, "sustaintype", 0},    {6, 0.75f, "sustaintype", 2},
        {3, 0.5f, "pitchbendtype", 0}, {4, 1.0f, "pitchbendrange", 12}, {5, 0.0f, "pitchshift", -24},
        {5, 1.0f, "pitchshift", 24},   {1, 0.5f, nullptr, 2},           {1, 0.5f / 3.0f, nullptr, 0},
    };
    for (const auto& c : cases)
    {
        // Start away from the value so that it applies.
        f.controller->applyNormalisedValue(c.code, c.value > 0.9f ? 0.1f : 0.95f, -1);
        f.controller->applyNormalisedValue(c.code, c.value, -1);
        const int got = c.key != nullptr ? f.controller->getProjectValue(c.key, "none").getIntValue()
                                         : currentPreset().pitchPrediction;
        EXPECT_EQ(got, c.expected) << "code " << c.code << " value " << c.value;
    }
}

TEST_F(Started, SensitivityCodeChangesAndSavesTheCurrentPreset)
{
    f.controller->applyNormalisedValue(0, 0.8f, -1);
    EXPECT_FLOAT_EQ(currentPreset().sensitivity, 0.8f);
    const auto name = currentPreset().name;
    ASSERT_TRUE(name.isNotEmpty());
    bool written = false;
    for (const auto& file : f.home.quorvane().findChildFiles(juce::File::findFiles, true, "*"))
        written = written || file.getFileNameWithoutExtension() == name;
    EXPECT_TRUE(written);
}

TEST_F(Started, NotificationsComeFromTheSetterThenWithTheReadBackValue)
{
    observer.calls.clear();
    f.controller->applyNormalisedValue(4, 0.5f, -1);
    ASSERT_EQ(observer.calls.size(), 2u);
    EXPECT_FALSE(observer.calls[0].byMidi);
    EXPECT_EQ(observer.calls[0].code, 4);
    EXPECT_TRUE(observer.calls[1].byMidi);
    EXPECT_EQ(observer.calls[1].code, 4);
    EXPECT_FLOAT_EQ(observer.calls[1].value,
                    6.0f / 11.0f); // range 7, not the 0.5 that was sent

    observer.calls.clear();
    f.controller->applyNormalisedValue(1, 0.0f, -1);
    // The preset's selection announces its pitch prediction, then its
    // sensitivity.
    ASSERT_EQ(observer.calls.size(), 3u);
    EXPECT_EQ(observer.calls[0].code, 1);
    EXPECT_FALSE(observer.calls[0].byMidi);
    EXPECT_EQ(observer.calls[1].code, 0);
    EXPECT_FALSE(observer.calls[1].byMidi);
    EXPECT_EQ(observer.calls[2].code, 1);
    EXPECT_TRUE(observer.calls[2].byMidi);
    EXPECT_FLOAT_EQ(observer.calls[2].value, 0.0f);
}

TEST_F(Started, AnUnchangedValueWritesOnlyTheLearnKey)
{
    f.controller->applyNormalisedValue(8, 0.5f, -1); // the default already
    EXPECT_FALSE(f.controller->getProjectSettings().containsKey("instrument-gain-cc"));
    observer.calls.clear();
    f.controller->applyNormalisedValue(8, 0.5f + 5e-7f, 33);
    EXPECT_EQ(f.controller->getProjectValue("instrument-gain-cc", {}), "33");
    EXPECT_TRUE(observer.calls.empty());

    f.controller->applyNormalisedValue(10, 0.7f, 34); // no such setting: no key, nothing applied
    EXPECT_TRUE(observer.calls.empty());
}

// What a change of a setting leaves behind: announcements (which reach the host as automation), the
// all-notes-off sent and those a block of the player makes, and preset files written or waiting.
struct Traces
{
    explicit Traces(ControllerFixture& fixture, RecordingControlObserver& recorder)
        : f(fixture), observer(recorder)
    {
        clear();
    }

    void clear()
    {
        allNotesOff();
        observer.calls.clear();
        f.controller->getRecognitionPresetManager()->flushPresetWrites();
        for (auto& file : presetFiles())
            file.setLastModificationTime(longAgo);
    }

    int announcements(int code) const
    {
        int count = 0;
        for (const auto& call : observer.calls)
            count += call.code == code && !call.byMidi ? 1 : 0;
        return count;
    }

    int allNotesOff()
    {
        int count = 0;
        for (const auto& message : f.audio->sent)
            count += message.isAllNotesOff() ? 1 : 0;
        f.audio->sent.clear();
        juce::MidiBuffer midi;
        std::vector<float> silence(256, 0.0f), left(256), right(256);
        const float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {left.data(), right.data()};
        std::thread audio([&] { f.controller->getPlayer()->processFloat(in, 2, out, 2, 256, midi); });
        audio.join();
        for (const auto event : midi)
            count += event.getMessage().isAllNotesOff() ? 1 : 0;
        return count;
    }

    int presetFilesWritten() const
    {
        int count = f.controller->getRecognitionPresetManager()->hasPendingWrites() ? 1 : 0;
        for (const auto& file : presetFiles())
            count += file.getLastModificationTime() > longAgo ? 1 : 0;
        return count;
    }

    juce::Array<juce::File> presetFiles() const
    {
        return f.home.quorvane()
            .getChildFile("TNRecognitionPresets")
            .findChildFiles(juce::File::findFiles, false);
    }

    const juce::Time longAgo{2001, 0, 1, 0, 0};
    ControllerFixture& f;
    RecordingControlObserver& observer;
};

// A host re-sends its automation every block, off the steps and with a jitter far smaller than one, and a
// learned controller at rest (a knob, an expression pedal's stream) its one value: a stepped setting
// changes only when another step, semitone or choice is chosen, then once.
TEST_F(Started, AStepReSentByAHostOrALearnedControllerChangesNothing)
{
    const struct
    {
        int code;
        float otherStep; // a host's value off the grid, in another step than controller value 64
        int allNotesOff; // at that change
    } cases[] = {
        {SettingInfo::pitchShift, 0.70f, 16},    {SettingInfo::sustain, 0.9f, 0},
        {SettingInfo::pitchBendRange, 0.3f, 0},  {SettingInfo::recognitionType, 0.2f, 0},
        {SettingInfo::pitchPrediction, 0.1f, 0}, {SettingInfo::pitchBends, 0.2f, 0},
    };
    constexpr int learned = 20, resting = 64;
    const float restingValue = (float)resting / 127.0f;
    const auto learnedController = [&](int value)
    {
        NoteState frame;
        frame.source = f.controller->getPlayer();
        frame.midiIn.addEvent(juce::MidiMessage::controllerEvent(1, learned, value), 0);
        f.controller->frameAnalysed(frame);
    };
    const auto reSend = [&](int code, float value)
    {
        for (int block = 0; block < 100; ++block)
        {
            f.controller->applyNormalisedValue(code, value + (block % 3 - 1) * 1e-5f, -1);
            learnedController(resting);
        }
    };
    for (const auto& c : cases)
    {
        const auto* entry = SettingInfo::find(c.code);
        SCOPED_TRACE(entry->name);
        for (const auto& other : SettingInfo::table)
            f.controller->getProjectSettings().removeValue(midiLearnKey(other.name));
        f.controller->setProjectValue(midiLearnKey(entry->name), learned);
        f.controller->loadMidiLearnBindings();
        learnedController(resting);
        const float atRest = f.controller->getNormalisedValue(c.code);
        Traces traces(f, observer);

        reSend(c.code, restingValue);
        EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(c.code), atRest);
        EXPECT_EQ(observer.calls.size(), 0u);
        EXPECT_EQ(traces.allNotesOff(), 0);
        EXPECT_EQ(traces.presetFilesWritten(), 0);

        // Another step, re-sent as often, is one change.
        for (int block = 0; block < 100; ++block)
            f.controller->applyNormalisedValue(c.code, c.otherStep + (block % 3 - 1) * 1e-5f, -1);
        EXPECT_NE(f.controller->getNormalisedValue(c.code), atRest);
        EXPECT_EQ(traces.announcements(c.code), 1);
        EXPECT_EQ(traces.allNotesOff(), c.allNotesOff);
        EXPECT_EQ(traces.presetFilesWritten(), c.code == SettingInfo::pitchPrediction ? 1 : 0);
    }
}

// A recogniser that keeps, for each block, the settings it was given by then.
struct SettingsRecorder : RecognitionProcessor
{
    struct Held
    {
        float sensitivity = -1.0f, velocityGain = -1.0f;
        int polyphony = -1, spectrumMode = -1;
        bool operator==(const Held& o) const
        {
            return sensitivity == o.sensitivity && velocityGain == o.velocityGain &&
                   polyphony == o.polyphony && spectrumMode == o.spectrumMode;
        }
    };
    bool processBlock(const float*, int, juce::MidiBuffer&, NoteState&) override
    {
        blocks.push_back(held);
        if (auto once = std::exchange(duringBlock, nullptr))
            once();
        return false;
    }
    Tuning setLowestNote(int note) override
    {
        Tuning t;
        t.openNotes[0] = (uint8_t)note;
        return t;
    }
    void setSensitivity(float value) override { held.sensitivity = value; }
    void setVelocityGain(float value) override { held.velocityGain = value; }
    void setPolyphony(int value) override { held.polyphony = value; }
    void setSpectrumMode(int mode) override { held.spectrumMode = mode; }

    Held held;
    std::vector<Held> blocks;
    std::function<void()> duringBlock; // runs in the next block, on its thread

    /** A new recorder, in the player's place of its recogniser from now on. */
    static juce::ReferenceCountedObjectPtr<SettingsRecorder> install(TactusPlayer& player)
    {
        juce::ReferenceCountedObjectPtr<SettingsRecorder> recorder = new SettingsRecorder;
        player.setRecogniserFactory([recorder](int, int) { return recorder; });
        player.applyTrackingKind(player.getTrackingKind(), player.getLowestNote(), true);
        return recorder;
    }
};

// An instrument that sounds a constant and keeps what the last block handed it: the note-ons, where the
// notes were let go, and the pitch-bend range its host announced.
struct HeardInstrument : FakePlugin
{
    HeardInstrument() : FakePlugin(0.0f, 1.0f) {}

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        FakePlugin::processBlock(buffer, midi);
        noteOns.clear();
        noteOffsAt.clear();
        bendRange = -1;
        for (const auto metadata : midi)
        {
            const auto m = metadata.getMessage();
            if (m.isNoteOn())
                noteOns.push_back(m.getNoteNumber());
            else if (m.isNoteOff())
                noteOffsAt.push_back(metadata.samplePosition);
            else if (m.isControllerOfType(6))
                bendRange = m.getControllerValue();
        }
    }

    std::vector<int> noteOns, noteOffsAt;
    int bendRange = -1; // none announced
};

// What a block of the player plays with, beside its recogniser's settings: what its instrument is handed
// and the gains its instrument and effect sound with.
struct Heard
{
    std::vector<int> noteOns{60};
    std::vector<int> noteOffsAt{10}; // where the note is let go, or where the pedal rises when it is held
    int bendRange = -1;              // announced to the instrument in the block; -1 none
    float instrumentGain = 0.5f, effectGain = 0.5f;
};

// A host's value set right before a block, on the processing thread, is what that block plays with, in the
// recogniser, in the player's bends, sustain, pitch shift and gains and in the bend range its instrument is
// handed; the message thread's later apply of the same value changes nothing the blocks play with, and ends
// no note.
TEST_F(Started, AHostValueSetForABlockIsWhatThatBlockPlaysWithAndTheLaterApplyChangesNothing)
{
    using Held = SettingsRecorder::Held;
    auto* player = f.controller->getPlayer();
    // The instrument sounds 1 and the effect 0.25, each times its gain.
    constexpr float effectSound = 0.25f;
    auto* instrument = new HeardInstrument;
    // Prepared before they are installed, as the plug-in managers do: a block plays, it never prepares.
    const auto install = [player](bool isInstrument, juce::AudioPluginInstance* instance)
    {
        auto processor = VSTHostProcessor::create(instance, true, false);
        processor->prepareAhead(player->getSampleRate(), 256);
        player->getHost(isInstrument).setProcessor(processor, 2);
    };
    install(true, instrument);
    install(false, new FakePlugin(0.0f, effectSound));
    const auto heldAsBefore = [](Held h)
    {
        return h;
    };
    const auto heardAsBefore = [](Heard h)
    {
        return h;
    };
    const struct
    {
        int code;
        float value;
        Held (*expected)(Held);
        int bendRange; // the player's after the block; -1 where it stays
        Heard (*expectedHeard)(Heard);
    } cases[] = {
        {SettingInfo::sensitivity, 0.8f, [](Held h) { return h.sensitivity = 0.8f, h; }, -1, heardAsBefore},
        {SettingInfo::midiVelocity, 0.9f, [](Held h) { return h.velocityGain = 0.9f, h; }, -1, heardAsBefore},
        {SettingInfo::recognitionType, 0.0f, [](Held h) { return h.polyphony = 1, h; }, -1, heardAsBefore},
        {SettingInfo::recognitionType, 1.0f, [](Held h) { return h.polyphony = 5, h; }, -1, heardAsBefore},
        // Pitch prediction 0 and 2 of 0..3: the recogniser's longest and a middle window.
        {SettingInfo::pitchPrediction, 0.0f, [](Held h) { return h.spectrumMode = 4, h; }, -1, heardAsBefore},
        {SettingInfo::pitchPrediction, 0.7f, [](Held h) { return h.spectrumMode = 2, h; }, -1, heardAsBefore},
        {SettingInfo::pitchBends, 0.0f, heldAsBefore, 0,
         [](Heard h)
         {
             return h.bendRange = 0, h;
         }},
        {SettingInfo::pitchBendRange, 10.0f / 11.0f, heldAsBefore, 11,
         [](Heard h)
         {
             return h.bendRange = 11, h;
         }},
        // A shift of 12 semitones; the stacking sustain, which holds the let-go note while the pedal is down.
        {SettingInfo::pitchShift, 0.75f, heldAsBefore, -1,
         [](Heard h)
         {
             return h.noteOns = {72}, h;
         }},
        {SettingInfo::sustain, 0.5f, heldAsBefore, -1,
         [](Heard h)
         {
             return h.noteOffsAt = {200}, h;
         }},
        {SettingInfo::instrumentGain, 0.8f, heldAsBefore, -1,
         [](Heard h)
         {
             return h.instrumentGain = 0.8f, h;
         }},
        {SettingInfo::effectGain, 0.2f, heldAsBefore, -1,
         [](Heard h)
         {
             return h.effectGain = 0.2f, h;
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(SettingInfo::find(c.code)->name) + " " + std::to_string(c.value));
        const auto recorder = SettingsRecorder::install(*player);
        ASSERT_EQ(player->getRecognitionProcessor().get(), recorder.get());
        // The recogniser holds what the settings say, the case's setting another value than its own.
        f.controller->setPitchBendType(1);
        f.controller->setPitchBendRange(2);
        f.controller->setPolyphony(c.value > 0.5f ? 1 : 5);
        f.controller->setVelocityGain(f.controller->getVelocityGain());
        f.controller->applyNormalisedValue(SettingInfo::pitchPrediction, 1.0f, -1);
        f.controller->getRecognitionPresetManager()->selectPreset(currentPreset().name);
        f.controller->setPitchShift(0);
        f.controller->setSustainType(0);
        f.controller->setInstrumentGain(0.5f);
        f.controller->setEffectGain(0.5f);
        const Held before = recorder->held;
        Traces traces(f, observer); // its block announces the bend range of 2 to the instrument

        // A note played and let go while the pedal is down, which rises later in the block.
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
        midi.addEvent(juce::MidiMessage::noteOff(1, 60), 10);
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 200);
        std::vector<float> silence(256, 0.0f), left(256), right(256);
        const float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {left.data(), right.data()};
        int bendRangeInBlock = -1;
        recorder->blocks.clear();
        std::thread audio(
            [&]
            {
                f.controller->setForBlock(c.code, c.value);
                player->processFloat(in, 2, out, 2, 256, midi);
                bendRangeInBlock = player->getPitchBendRange();
            });
        audio.join();
        ASSERT_EQ(recorder->blocks.size(), 1u);
        const Held inBlock = recorder->blocks[0];
        EXPECT_TRUE(inBlock == c.expected(before)) << "the block did not play with the value";
        EXPECT_EQ(bendRangeInBlock, c.bendRange >= 0 ? c.bendRange : 2);
        const Heard expected = c.expectedHeard({});
        EXPECT_EQ(instrument->noteOns, expected.noteOns);
        EXPECT_EQ(instrument->noteOffsAt, expected.noteOffsAt);
        EXPECT_EQ(instrument->bendRange, expected.bendRange) << "the bend range handed to the instrument";
        EXPECT_FLOAT_EQ(left[100], expected.instrumentGain + effectSound * expected.effectGain);

        f.controller->applyNormalisedValue(c.code, c.value, -1);
        EXPECT_TRUE(recorder->held == inBlock) << "the later apply changed what the block played with";
        EXPECT_EQ(player->getPitchBendRange(), bendRangeInBlock);
        EXPECT_EQ(traces.allNotesOff(), 0);
        EXPECT_EQ(instrument->bendRange, -1) << "the later apply announced the range again";
        player->setRecogniserFactory(nullptr);
    }
    player->getHost(true).close();
    player->getHost(false).close();
}

// The message thread applies a host's values at its own pace: one that was the latest before a block may
// land only while the next block, set for a newer one, runs. The older value changes nothing that block
// and the next play with: the recogniser's settings, the pitch shift (ending the notes of the old shift in
// the block set for the new one) and the bends.
TEST_F(Started, AHostValueAppliedLateNeverOverwritesTheNewerOneABlockWasSetFor)
{
    using Held = SettingsRecorder::Held;
    auto* player = f.controller->getPlayer();
    const struct
    {
        int code;
        float older, newer;
        Held (*expected)(Held); // what the blocks after the newer value hold
        int bendRange;          // the player's then; bends are on with a range of 2 to begin with
        int allNotesOff;        // in the block set for the newer value
    } cases[] = {
        {SettingInfo::sensitivity, 0.3f, 0.8f, [](Held h) { return h.sensitivity = 0.8f, h; }, 2, 0},
        {SettingInfo::midiVelocity, 0.2f, 0.9f, [](Held h) { return h.velocityGain = 0.9f, h; }, 2, 0},
        {SettingInfo::recognitionType, 0.0f, 1.0f, [](Held h) { return h.polyphony = 5, h; }, 2, 0},
        {SettingInfo::pitchPrediction, 0.7f, 0.0f, [](Held h) { return h.spectrumMode = 4, h; }, 2, 0},
        {SettingInfo::pitchBends, 0.0f, 1.0f, [](Held h) { return h; }, 2, 0},
        {SettingInfo::pitchBendRange, 4.0f / 11.0f, 10.0f / 11.0f, [](Held h) { return h; }, 11, 0},
        {SettingInfo::pitchShift, 0.25f, 0.75f, [](Held h) { return h; }, 2, 16},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(SettingInfo::find(c.code)->name);
        const auto recorder = SettingsRecorder::install(*player);
        ASSERT_EQ(player->getRecognitionProcessor().get(), recorder.get());
        f.controller->setPitchBendType(1);
        f.controller->setPitchBendRange(2);
        f.controller->setPitchShift(0);
        f.controller->setPolyphony(5);
        f.controller->applyNormalisedValue(SettingInfo::pitchPrediction, 1.0f, -1);
        Traces traces(f, observer);
        recorder->blocks.clear();

        juce::MidiBuffer midi;
        std::vector<float> silence(256, 0.0f), left(256), right(256);
        const float* in[2] = {silence.data(), silence.data()};
        float* out[2] = {left.data(), right.data()};
        std::vector<int> allNotesOff;
        std::promise<void> inBlock, applied;
        auto appliedLate = applied.get_future();
        // An apply that waits for the running block (one that writes what the block holds) would wait for
        // ever: the block waits for it only this long, then goes on and lets it in.
        constexpr auto applyBound = std::chrono::seconds(20);
        bool applyWaitedForTheBlock = false;
        std::thread audio(
            [&]
            {
                const auto block = [&]
                {
                    midi.clear();
                    player->processFloat(in, 2, out, 2, 256, midi);
                    allNotesOff.push_back(0);
                    for (const auto event : midi)
                        allNotesOff.back() += event.getMessage().isAllNotesOff() ? 1 : 0;
                };
                f.controller->setForBlock(c.code, c.older);
                block();
                f.controller->setForBlock(c.code, c.newer);
                recorder->duringBlock = [&]
                {
                    inBlock.set_value();
                    applyWaitedForTheBlock = appliedLate.wait_for(applyBound) != std::future_status::ready;
                };
                block();
                block();
            });
        // The message thread's late apply of the older value, while the block set for the newer one runs.
        const bool blockRan = inBlock.get_future().wait_for(applyBound) == std::future_status::ready;
        if (blockRan)
            f.controller->applyHostValue(c.code, c.older);
        applied.set_value();
        audio.join();

        ASSERT_TRUE(blockRan) << "the block set for the newer value never ran";
        ASSERT_FALSE(applyWaitedForTheBlock)
            << "the late apply waited for the block: it writes the block's part";
        ASSERT_EQ(recorder->blocks.size(), 3u);
        const Held newer = c.expected(recorder->blocks[0]);
        EXPECT_TRUE(recorder->held == newer) << "the recogniser went back to the older value";
        EXPECT_TRUE(recorder->blocks[2] == newer) << "the block after played the older value";
        EXPECT_EQ(player->getPitchBendRange(), c.bendRange);
        EXPECT_EQ(allNotesOff[1], c.allNotesOff) << "the block set for the newer shift";
        EXPECT_EQ(allNotesOff[2], 0);
        player->setRecogniserFactory(nullptr);
    }
}

// The text a host shows of a stepped setting is the step the setting takes: for values on, between and
// beyond the steps, and for no number at all, the text is that of the step then held (the block's own,
// chosen the same way); and the default's text is the default step's.
TEST_F(Started, AStepsTextIsTheStepTheSettingTakes)
{
    auto& c = *f.controller;
    const struct
    {
        int code;
        juce::String (*held)(TonverraInterface&); // the text of the step held
        const char* byDefault;                    // null: the current preset's own
    } cases[] = {
        {SettingInfo::pitchPrediction,
         [](TonverraInterface& t)
         { return juce::String(4 * t.getRecognitionPresetManager()->getCurrentPreset().pitchPrediction); },
         nullptr},
        {SettingInfo::recognitionType,
         [](TonverraInterface& t)
         { return juce::String(t.getPolyphony() > 1 ? "Polyphonic" : "Monophonic"); },
         "Polyphonic"},
        {SettingInfo::pitchBends, [](TonverraInterface& t) { return juce::String(t.getPitchBendType()); },
         "0"},
        {SettingInfo::pitchBendRange,
         [](TonverraInterface& t) { return juce::String(t.getPitchBendRange()); }, "2"},
        {SettingInfo::pitchShift, [](TonverraInterface& t) { return juce::String(t.getPitchShift()); }, "0"},
        {SettingInfo::sustain,
         [](TonverraInterface& t) { return t.getSustainTypeNames()[t.getSustainType()]; },
         "Defined by instrument"},
    };
    std::vector<float> values{std::numeric_limits<float>::quiet_NaN(), -0.5f, 1.5f};
    for (int i = 0; i <= 200; ++i)
        values.push_back((float)i / 200.0f);
    for (const auto& k : cases)
    {
        SCOPED_TRACE(SettingInfo::find(k.code)->name);
        const auto defaultText = c.getParameterValueText(k.code, c.getParameterDefaultNormalised(k.code));
        EXPECT_EQ(defaultText, k.byDefault != nullptr ? juce::String(k.byDefault) : k.held(c));
        for (const float value : values)
        {
            c.applyNormalisedValue(k.code, value, -1);
            EXPECT_EQ(c.getParameterValueText(k.code, value), k.held(c)) << "value " << value;
        }
    }
}

TEST_F(Started, BendTypeAndRangeMeetInThePlayer)
{
    auto* player = f.controller->getPlayer();
    f.controller->setPitchBendType(1);
    f.controller->setPitchBendRange(5);
    EXPECT_EQ(player->getPitchBendRange(), 5);
    f.controller->setPitchBendType(0);
    EXPECT_EQ(player->getPitchBendRange(), 0);
    EXPECT_EQ(f.controller->getPitchBendRange(), 5);

    observer.calls.clear();
    f.controller->setPitchBendRange(9);
    EXPECT_EQ(player->getPitchBendRange(), 0);
    EXPECT_EQ(f.controller->getPitchBendRange(), 9);
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0].code, 4);
    f.controller->setPitchBendType(1);
    EXPECT_EQ(player->getPitchBendRange(), 9);
}

TEST_F(Started, CurveAndChannelModeAnnounceNothing)
{
    observer.calls.clear();
    f.controller->setVelocityCurve(-2);
    f.controller->setMidiChannelMode(0);
    f.controller->setNoteSensitivity(50, 0.3f);
    EXPECT_TRUE(observer.calls.empty());
    EXPECT_EQ(f.controller->getVelocityCurve(), -2);
    EXPECT_EQ(f.controller->getProjectValue("midichannel", {}), "0");
}

TEST_F(Started, PitchShiftEndsSoundingNotesOnceWhenItChanges)
{
    Traces traces(f, observer);
    f.controller->setPitchShift(-7);
    EXPECT_EQ(f.controller->getPitchShift(), -7);
    EXPECT_EQ(traces.allNotesOff(), 16);
    f.controller->setPitchShift(-7);
    EXPECT_EQ(traces.allNotesOff(), 0);
}

TEST_F(Started, PlayNoteSendsOnChannelOne)
{
    f.audio->sent.clear();
    f.controller->playNote(60, 0);
    f.controller->playNote(64, 127);
    ASSERT_EQ(f.audio->sent.size(), 2u);
    EXPECT_TRUE(f.audio->sent[0].isNoteOff(false));
    EXPECT_EQ(f.audio->sent[0].getNoteNumber(), 60);
    EXPECT_EQ(f.audio->sent[0].getChannel(), 1);
    EXPECT_TRUE(f.audio->sent[1].isNoteOn());
    EXPECT_EQ(f.audio->sent[1].getVelocity(), 127);
    EXPECT_EQ(f.audio->sent[1].getChannel(), 1);
}

struct StatefulProcessor : MidiProcessor
{
    explicit StatefulProcessor(juce::String text) : text(std::move(text)) {}
    void getState(juce::MemoryBlock& destination) override
    {
        destination.reset();
        destination.append(text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    juce::String text;
};

TEST_F(Started, NotewrightSlotStoresItsStateOrTheEmptyText)
{
    MidiProcessor::Ptr processor = new StatefulProcessor("state bytes");
    f.controller->setMidiProcessor(processor.get(), 2);
    EXPECT_EQ(f.controller->getMidiProcessor(2), processor);
    juce::MemoryBlock stored;
    ASSERT_TRUE(stored.fromBase64Encoding(f.controller->getProjectValue("midiprocessor2", {})));
    EXPECT_EQ(stored.toString(), "state bytes");

    f.controller->setMidiProcessor(new StatefulProcessor(""), 2);
    EXPECT_EQ(f.controller->getProjectValue("midiprocessor2", "unset"), "");
    f.controller->setMidiProcessor(nullptr, 2);
    EXPECT_EQ(f.controller->getMidiProcessor(2), nullptr);
    EXPECT_EQ(f.controller->getProjectValue("midiprocessor2", "unset"), "");
}

// A host's processing thread hands its change to the message thread and never
// waits for it.
TEST_F(Started, ChangesFromAnotherThreadArePostedToTheMessageThread)
{
    observer.calls.clear();
    std::thread host([&] { f.controller->applyNormalisedValue(9, 0.25f, -1); });
    host.join(); // returns although the message thread is not dispatching
    EXPECT_FLOAT_EQ(f.controller->getEffectGain(), 0.5f);
    EXPECT_TRUE(observer.calls.empty());

    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_FLOAT_EQ(f.controller->getEffectGain(), 0.25f);
    ASSERT_EQ(observer.calls.size(), 2u);
    EXPECT_TRUE(observer.calls[1].byMidi);
}

TEST_F(Started, ManyChangesFromAnAudioLikeThreadWhileTheMessageThreadRuns)
{
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            for (int i = 1; i <= 500; ++i)
            {
                f.controller->applyNormalisedValue(7 + i % 3, (float)i / 1000.0f, -1);
                f.controller->getProjectValue("velocitygain", {});
            }
            done = true;
        });
    while (!done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    EXPECT_FLOAT_EQ(f.controller->getInstrumentGain(), 0.499f); // i = 499, code 8
    EXPECT_FLOAT_EQ(f.controller->getEffectGain(),
                    0.5f);                                    // i = 500 sends the value it has
    EXPECT_FLOAT_EQ(f.controller->getVelocityGain(), 0.498f); // i = 498, code 7
}

// Automation faster than the message thread: what waits for it is the newest value of each setting, not
// every value, so the message thread never falls behind the host.
TEST_F(Started, AHostStreamReachesTheMessageThreadAsTheNewestValueOfEachSetting)
{
    observer.calls.clear();
    std::thread host(
        [&]
        {
            for (int i = 1; i <= 10000; ++i)
            {
                f.controller->applyNormalisedValue(8, (float)i / 10000.0f, -1);
                f.controller->applyNormalisedValue(0, (float)(i % 100) / 100.0f, -1);
            }
        });
    host.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

    EXPECT_FLOAT_EQ(f.controller->getInstrumentGain(), 1.0f);
    EXPECT_FLOAT_EQ(f.controller->getNormalisedValue(0), 0.0f);
    int applied = 0;
    for (const auto& call : observer.calls)
        applied += call.byMidi ? 1 : 0;
    EXPECT_LE(applied, 2) << "one change per setting";
}

// A stream of Sensitivity changes from MIDI learn or the host writes the current set-up's file a few
// times a second; the newest value is in the file shortly after the stream ends, without a shutdown.
TEST_F(Started, ASensitivityStreamWritesThePresetFileShortlyAfterwards)
{
    const auto file = f.home.quorvane().getChildFile("TNRecognitionPresets/Electric Guitar, Default.tnsetup");
    const auto sensitivityInFile = [&file]
    {
        juce::StringArray tokens;
        tokens.addTokens(file.loadFileAsString(), ";", "");
        return tokens[3].getFloatValue();
    };
    for (int i = 1; i <= 200; ++i)
        f.controller->applyNormalisedValue(0, (float)i / 400.0f, -1);
    EXPECT_NE(sensitivityInFile(), 0.5f) << "not written at every change";

    juce::MessageManager::getInstance()->runDispatchLoopUntil(1000);
    EXPECT_FLOAT_EQ(sensitivityInFile(), 0.5f);
}

TEST(SettingCodesLifetime, AChangePostedForAControllerThatIsGoneIsDropped)
{
    ControllerFixture f;
    f.start();
    std::thread host([&] { f.controller->applyNormalisedValue(8, 0.9f, -1); });
    host.join();
    f.controller->shutdown();
    f.controller.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50); // must not touch the deleted controller
}
} // namespace
