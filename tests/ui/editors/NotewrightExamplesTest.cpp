/*
 * Loads each bundled Notewright example into a LuaMidiProcessor from a temporary folder and checks
 * the widgets each one declares, the list items it offers and the MIDI it sends for played notes.
 * Notes go in through play, which runs 10 ms blocks and records every message that leaves as its
 * block end time and hex bytes, so an expected list reads as a timeline. drain gives what a script
 * printed, and it must be empty after a quiet run. The last cases cover the helper libraries and
 * writeMissingExamples, which writes only the files that are missing.
 */
#include "ui/editors/NotewrightExamples.h"

#include "scripting/LuaMidiProcessor.h"
#include "scripting/ScriptFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{
// The twelve pitch names from C upward, which are the items of the key and root lists. A list's
// 1-based position picks a name, so 3 is D, 8 is G and 10 is A.
const juce::StringArray keyNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Note-on at velocity 100 on channel 1 unless told otherwise; in the expected bytes it reads 90
// <note> 64.
juce::MidiMessage on(int note, int velocity = 100, int channel = 1)
{
    return juce::MidiMessage::noteOn(channel, note, (juce::uint8)velocity);
}
juce::MidiMessage off(int note, int channel = 1)
{
    // Note-off with velocity 0; on channel 1 it reads 80 <note> 00.
    return juce::MidiMessage::noteOff(channel, note, (juce::uint8)0);
}

class NotewrightExamplesTest : public ::testing::Test
{
protected:
    // Fills the temporary folder with every example before each test. The starter My Notewright is
    // not among them, so the tests that need it write it themselves.
    void SetUp() override { NotewrightExamples::writeMissingExamples(folder.get()); }

    LuaMidiProcessor::Ptr load(const juce::String& name)
    {
        // Cleared first, so an error left by an earlier load cannot fail this one.
        error = {};
        auto processor =
            LuaMidiProcessor::create(folder.get().getChildFile(name + ".lua"), folder.get(), error);
        EXPECT_NE(processor, nullptr) << name;
        EXPECT_TRUE(error.isEmpty()) << name << ": " << error;
        return processor;
    }

    static void set(LuaMidiProcessor& processor, const juce::String& name, double value)
    {
        juce::StringArray names;
        processor.getParameterNames(names);
        // An ASSERT inside a void helper returns only from the helper; the test goes on with the
        // parameter left unset.
        ASSERT_GE(names.indexOf(name), 0) << name;
        processor.setParameterValue(names.indexOf(name), value);
    }

    // Runs 10 ms blocks up to untilMs; input maps a block's end time to the messages it carries.
    // The answer lists every message that left, as "<block end time>: <bytes>".
    static std::vector<std::string> play(LuaMidiProcessor& processor,
                                         const std::multimap<int, juce::MidiMessage>& input, int untilMs)
    {
        std::vector<std::string> result;
        // time is the end of the block, from 10 ms up to untilMs inclusive. Input keyed at a time
        // that is not a multiple of 10 is never sent.
        for (int time = 10; time <= untilMs; time += 10)
        {
            juce::MidiBuffer in, out;
            const auto [first, last] = input.equal_range(time);
            for (auto it = first; it != last; ++it)
                in.addEvent(it->second, 0);
            // The block length passed in matches the 10 ms step of time.
            processor.processMidi(in, out, 10.0f);
            for (const auto& bytes : midiBytes(out))
                result.push_back(std::to_string(time) + ": " + bytes);
        }
        return result;
    }

    ScriptFolder folder;
    juce::String error;
};

// One expected widget: its kind, its name, its range (minimum, maximum, step) and its default
// value. Text and file widgets leave all the numbers at 0.
struct Widget
{
    int kind;
    const char* name; // empty for a text widget, whose name is its text
    double minimum, maximum, step, value;
};

constexpr int knob = Parameterized::numericParameter;
constexpr int text = Parameterized::textParameter;
constexpr int file = Parameterized::fileParameter;

Widget keyList(const char* name)
{
    // A key list shows up as a knob from 1 to 12 in steps of 1, starting at 1, with one position
    // per name in keyNames.
    return {knob, name, 1, 12, 1, 1};
}
Widget inverseList(const char* name)
{
    // A No/Yes list is a knob from 1 to 2, starting at 1, which is No.
    return {knob, name, 1, 2, 1, 1};
}

TEST_F(NotewrightExamplesTest, EveryExampleLoadsAndDeclaresItsWidgets)
{
    const std::map<std::string, std::vector<Widget>> expected = {
        {"Arpeggiator", {keyList("key"), {knob, "delay", 0, 2000, 50, 250}}},
        {"Auto Mod Wheel",
         {{knob, "controller", 0, 127, 1, 1},
          {knob, "amount", 0, 100, 5, 20},
          {knob, "frequency", 0, 10, 0.1, 4}}},
        {"Auto Vibrato", {{knob, "depth", 0, 200, 5, 20}, {knob, "frequency", 0, 10, 0.1, 4}}},
        {"Add Bass Note", {{knob, "velocity", 0, 2, 0.01, 0.5}}},
        {"Harmonizer", {keyList("key")}},
        {"Machine Gun", {{knob, "tempo", 10, 1000, 10, 720}, {knob, "decay", 0.5, 1.0, 0.01, 1.0}}},
        {"MIDI Delay Effect",
         {{knob, "delay", 0, 2500, 10, 500},
          {knob, "decay", 0, 1, 0.01, 0.5},
          {knob, "repeats", 0, 10, 1, 5}}},
        {"MIDI Monitor", {}},
        {"Palm Mute Dynamics",
         {{text, "", 0, 0, 0, 0},
          {knob, "controller", 0, 127, 1, 7},
          {knob, "amount", 0, 2, 0.1, 1},
          inverseList("inverse")}},
        {"Dynamics",
         {{knob, "loudness_controller", 0, 127, 1, 7},
          {knob, "loudness_amount", 0, 2, 0.1, 1},
          inverseList("loudness_inverse"),
          {knob, "brightness_controller", 0, 127, 1, 1},
          {knob, "brightness_amount", 0, 2, 0.1, 1},
          inverseList("brightness_inverse")}},
        {"Scale Filter", {keyList("root"), {knob, "scale", 1, 17, 1, 1}}},
        {"Microtonal", {{text, "", 0, 0, 0, 0}, {file, "scale", 0, 0, 0, 0}, {knob, "root", 28, 64, 1, 40}}},
        {"My Notewright", {{knob, "my_parameter_1", 0, 100, 1, 50}, {knob, "my_parameter_2", 1, 3, 1, 1}}},
    };

    // The same link is passed to both the example writer and the starter template, so every script
    // must report it.
    const juce::String link = "https://notewright.quorvane.example/examples";
    ScriptFolder linked;
    NotewrightExamples::writeMissingExamples(linked.get(), link);
    linked.write("My Notewright.lua", NotewrightExamples::getStarterTemplate(link));

    for (const auto& [name, widgets] : expected)
    {
        error = {};
        auto processor =
            LuaMidiProcessor::create(linked.get().getChildFile(name + ".lua"), linked.get(), error);
        ASSERT_NE(processor, nullptr) << name;
        EXPECT_TRUE(error.isEmpty()) << name << ": " << error;
        EXPECT_TRUE(processor->getDescription().isNotEmpty()) << name;
        EXPECT_EQ(processor->getLink(), link) << name;
        // Loading must print nothing.
        EXPECT_THAT(drain(*processor), ::testing::IsEmpty()) << name;

        juce::StringArray names;
        processor->getParameterNames(names);
        ASSERT_EQ(names.size(), (int)widgets.size()) << name;
        for (int i = 0; i < (int)widgets.size(); ++i)
        {
            const auto& w = widgets[(size_t)i];
            EXPECT_EQ(processor->getParameterKind(i), w.kind) << name << " " << i;
            // A text widget has no name to compare; it only needs some text.
            if (w.kind == text)
            {
                EXPECT_TRUE(processor->getParameterText(i).isNotEmpty()) << name << " " << i;
                continue;
            }
            EXPECT_EQ(names[i], w.name) << name;
            double minimum, maximum, step;
            processor->getParameterRange(i, minimum, maximum, step);
            // Because only text widgets skip this check, file widgets must report a range of all
            // zeros.
            EXPECT_EQ(std::vector<double>({minimum, maximum, step}),
                      std::vector<double>({w.minimum, w.maximum, w.step}))
                << name << " " << w.name;
            // Only knobs have a default value to check.
            if (w.kind == knob)
            {
                EXPECT_DOUBLE_EQ(processor->getParameterValue(i), w.value) << name << " " << w.name;
            }
        }
    }
}

// Collects the items of every list a script declares.
class ListRecorder : public LuaAPI::Listener
{
public:
    void addText(const juce::String&, int) override {}
    void addKnob(const juce::String&, double, double, double, int) override {}
    // Keyed by list name, so a second list with the same name replaces the first.
    void addList(const juce::String& name, int, const juce::StringArray& items) override
    {
        lists[name] = items;
    }
    void addFile(const juce::String&, int) override {}

    std::map<juce::String, juce::StringArray> lists;
};

TEST_F(NotewrightExamplesTest, ListsOfferTheKeysAndTheLibraryScales)
{
    const juce::StringArray scales = {
        "Major",      "Minor",      "Harmonic Minor", "Melodic Minor",    "Dorian",
        "Locrian",    "Diminished", "Augmented",      "Spanish",          "Flamenco",
        "Mixolydian", "Lydian",     "Lydian Minor",   "Lydian Augmented", "Lydian Dominant",
        "Blues",      "Chromatic"};
    const juce::StringArray noYes = {"No", "Yes"};
    const struct
    {
        const char* script;
        std::map<juce::String, juce::StringArray> lists;
    } cases[] = {
        {"Arpeggiator", {{"key", keyNames}}},
        {"Harmonizer", {{"key", keyNames}}},
        {"Scale Filter", {{"root", keyNames}, {"scale", scales}}},
        {"Palm Mute Dynamics", {{"inverse", noYes}}},
        {"Dynamics", {{"loudness_inverse", noYes}, {"brightness_inverse", noYes}}},
    };
    for (const auto& c : cases)
    {
        auto processor = load(c.script);
        ListRecorder recorder;
        // The listener is attached after the script has loaded, so start runs OnStart again to
        // declare its lists to the recorder. description and link are only outputs here.
        processor->getScript()->addListener(&recorder);
        juce::String description, link;
        processor->getScript()->start(0.0, description, link);
        EXPECT_EQ(recorder.lists, c.lists) << c.script;
        // Each list shows the item it stands on, not its number.
        juce::StringArray names;
        processor->getParameterNames(names);
        // A list parameter's text must be one of its items, so the first key reads 'C' rather than
        // '1'.
        for (const auto& [name, items] : c.lists)
            EXPECT_TRUE(items.contains(processor->getParameterText(names.indexOf(name))))
                << c.script << " " << name << ": " << processor->getParameterText(names.indexOf(name));
    }
}

// Played notes in, notes out with their times, for the examples that rewrite notes.
TEST_F(NotewrightExamplesTest, ExamplesRewriteThePlayedNotes)
{
    // Add Bass Note: note 60 (3c) played on channel 3 comes out on channel 1, with a bass 12 lower
    // at 48 (30) and half the velocity, 50 (32). With the velocity setting at 1.5 the bass would
    // get 150, so it is held at 127 (7f). At 0 no bass note-on is sent, though its note-off still
    // is.
    const struct
    {
        const char* name;
        const char* script;
        // Scale Filter: root 3 is D and scale 2 is the second scale name, Minor. So 66 (F#) is
        // dropped and 70 (46) passes, and a dropped note-on also loses its note-off.
        std::map<juce::String, double> settings;
        // MIDI Delay Effect: each echo comes one delay after the last, its note-off too, with the
        // velocity multiplied by the decay and rounded: 100, 50 (32), 25 (19), then 12.5 to 13
        // (0d). With decay 0.1 the velocities go 100, 10, 1; the next would round to 0, so only
        // two echoes play although five are allowed.
        std::multimap<int, juce::MidiMessage> input;
        // Arpeggiator: in C major, E (64) adds G and B, a minor chord, and B (71) adds D and F, a
        // diminished one, while C# is outside the key and plays alone. With key 8, G major, D adds
        // F# (42) at 260 and A (45) at 510, 250 ms apart.
        int untilMs;
        // Harmonizer sends the whole chord in one block at the played velocity: A (57) at 80 adds
        // C# (3d) and E (40). Machine Gun at tempo 600 strikes again every 100 ms at velocities
        // 100, 50 and 25, ending the previous strike each time, until the note-off at 250.
        std::vector<std::string> expected;
    } cases[] = {
        {"bass an octave below, half as loud, on channel 1",
         "Add Bass Note",
         {},
         {{10, on(60, 100, 3)}, {30, off(60, 3)}},
         40,
         {"10: 90 3c 64", "10: 90 30 32", "30: 80 3c 00", "30: 80 30 00"}},
        {"bass velocity scaled up and held at 127",
         "Add Bass Note",
         {{"velocity", 1.5}},
         {{10, on(50, 100)}},
         10,
         {"10: 90 32 64", "10: 90 26 7f"}},
        {"no bass at velocity 0, the note itself still sounds",
         "Add Bass Note",
         {{"velocity", 0.0}},
         {{10, on(50, 100)}, {20, off(50)}},
         20,
         {"10: 90 32 64", "20: 80 32 00", "20: 80 26 00"}},
        {"C major lets C, D pass and drops C#, also its note-off",
         "Scale Filter",
         {},
         {{10, on(60)}, {10, on(61)}, {10, on(62)}, {20, off(61)}, {20, off(60)}},
         20,
         {"10: 90 3c 64", "10: 90 3e 64", "20: 80 3c 00"}},
        {"D minor drops F# and passes B flat",
         "Scale Filter",
         {{"root", 3}, {"scale", 2}},
         {{10, on(66)}, {10, on(70)}},
         10,
         {"10: 90 46 64"}},
        {"three echoes 100 ms apart at half the velocity each",
         "MIDI Delay Effect",
         {{"delay", 100}, {"decay", 0.5}, {"repeats", 3}},
         {{10, on(60)}, {50, off(60)}},
         400,
         {"10: 90 3c 64", "50: 80 3c 00", "110: 90 3c 32", "150: 80 3c 00", "210: 90 3c 19", "250: 80 3c 00",
          "310: 90 3c 0d", "350: 80 3c 00"}},
        {"echoes stop once the velocity rounds to 0",
         "MIDI Delay Effect",
         {{"delay", 20}, {"decay", 0.1}, {"repeats", 5}},
         {{10, on(60)}, {20, off(60)}},
         200,
         {"10: 90 3c 64", "20: 80 3c 00", "30: 90 3c 0a", "40: 80 3c 00", "50: 90 3c 01", "60: 80 3c 00"}},
        {"C major: C, then E and G after one and two delays",
         "Arpeggiator",
         {{"delay", 50}},
         {{10, on(60)}, {200, off(60)}},
         300,
         {"10: 90 3c 64", "60: 90 40 64", "110: 90 43 64", "200: 80 3c 00", "250: 80 40 00",
          "300: 80 43 00"}},
        {"C major: E starts a minor and B a diminished chord; C# no chord",
         "Arpeggiator",
         {{"delay", 0}},
         {{10, on(64)}, {20, on(71)}, {30, on(61)}},
         30,
         {"10: 90 40 64", "10: 90 43 64", "10: 90 47 64", "20: 90 47 64", "20: 90 4a 64", "20: 90 4d 64",
          "30: 90 3d 64"}},
        {"G major: D starts D major, after the default 250 ms",
         "Arpeggiator",
         {{"key", 8}},
         {{10, on(62)}},
         510,
         {"10: 90 3e 64", "260: 90 42 64", "510: 90 45 64"}},
        {"C major: the whole chord at once, ended together",
         "Harmonizer",
         {},
         {{10, on(60)}, {20, off(60)}},
         20,
         {"10: 90 3c 64", "10: 90 40 64", "10: 90 43 64", "20: 80 3c 00", "20: 80 40 00", "20: 80 43 00"}},
        {"A major: A starts A C# E",
         "Harmonizer",
         {{"key", 10}},
         {{10, on(57, 80)}},
         10,
         {"10: 90 39 50", "10: 90 3d 50", "10: 90 40 50"}},
        {"held notes struck again every beat, softer by the decay",
         "Machine Gun",
         {{"tempo", 600}, {"decay", 0.5}},
         {{10, on(60, 100, 2)}, {250, off(60, 2)}},
         300,
         {"10: 90 3c 64", "110: 80 3c 00", "110: 90 3c 32", "210: 80 3c 00", "210: 90 3c 19",
          "250: 80 3c 00"}},
        {"the starter passes every note",
         "My Notewright",
         {},
         {{10, on(60)}, {20, off(60)}},
         20,
         {"10: 90 3c 64", "20: 80 3c 00"}},
    };

    // The starter is not among the written examples, so it is written before the loop loads it.
    folder.write("My Notewright.lua", NotewrightExamples::getStarterTemplate());
    for (const auto& c : cases)
    {
        auto processor = load(c.script);
        ASSERT_NE(processor, nullptr) << c.name;
        for (const auto& [parameter, value] : c.settings)
            set(*processor, parameter, value);
        EXPECT_THAT(play(*processor, c.input, c.untilMs), ElementsAreArray(c.expected)) << c.name;
        // These examples must print nothing while they play.
        EXPECT_THAT(drain(*processor), ::testing::IsEmpty()) << c.name;
    }
}

TEST_F(NotewrightExamplesTest, MonitorPrintsAndPassesEverything)
{
    auto processor = load("MIDI Monitor");
    // Every message passes through unchanged, each on its own channel.
    EXPECT_THAT(play(*processor,
                     {{10, on(60)},
                      {10, juce::MidiMessage::pitchWheel(2, 12288)},
                      {10, juce::MidiMessage::controllerEvent(3, 7, 99)}},
                     10),
                ElementsAre("10: 90 3c 64", "10: e1 00 60", "10: b2 07 63"));
    // The pitch wheel value 12288 is 4096 above the centre, 8192, which is half the range and is
    // printed as 6 semitones.
    EXPECT_THAT(drain(*processor),
                ElementsAre("Note channel 1 pitch 60 velocity 100", "Bend channel 2 semitones 6",
                            "Control channel 3 controller 7 value 99"));
}

// A scale of two steps per period: 350 cents, then the octave. From the root 40 every key is one step.
TEST_F(NotewrightExamplesTest, MicrotonalPlaysEachNoteOnItsOwnChannelInTheLoadedScale)
{
    auto processor = load("Microtonal");
    // Before any scale is loaded, notes pass through untouched.
    EXPECT_THAT(play(*processor, {{10, on(41)}, {20, off(41)}}, 20),
                ElementsAre("10: 90 29 64", "20: 80 29 00"));

    // A two-step Scala scale: one step of 350 cents, then the 2/1 octave as its period.
    const auto scale = folder.write("two.scl", "! two.scl\n!\nTwo steps\n 2\n!\n350.0\n2/1\n");
    processor->setParameterText(1, scale.getFullPathName());
    EXPECT_EQ(processor->getParameterText(1), scale.getFullPathName());
    // Setting the file parameter, index 1, loads the scale and prints one line. In the play that
    // follows, 39 is one step below the root: 350 cents above 28, an octave below the root, gives
    // 31.5, so note 32 is bent down. The incoming pitch wheel is not passed on.
    EXPECT_THAT(drain(*processor), ElementsAre("Loaded Two steps (2 steps)"));

    // 41: 43.5 -> note 44 bent down half a semitone (wheel 7851); 42: the octave, 52 unbent.
    EXPECT_THAT(play(*processor,
                     {{10, on(41)},
                      {10, on(42, 90)},
                      {10, juce::MidiMessage::pitchWheel(1, 10000)},
                      {20, off(41)},
                      {30, on(39)}},
                     30),
                ElementsAre("10: e0 2b 3d", "10: 90 2c 64", "10: e1 00 40", "10: 91 34 5a", "20: 80 2c 00",
                            "30: e0 2b 3d", "30: 90 20 64"));

    // A file that cannot be parsed leaves the two-step scale in use. Note 41 is again 44 bent
    // down, now on channel 3, because 39 still holds channel 1 and 42 holds channel 2, neither of
    // them released.
    const auto broken = folder.write("broken.scl", "Not a scale\nmany\n");
    processor->setParameterText(1, broken.getFullPathName());
    EXPECT_THAT(drain(*processor), ElementsAre(::testing::StartsWith("Not a Scala scale file")));
    EXPECT_THAT(play(*processor, {{40, on(41)}}, 40), ElementsAre("40: e2 2b 3d", "40: 92 2c 64"));
}

TEST_F(NotewrightExamplesTest, LibrariesDeclareNoCallbacksAndWorkWhenIncluded)
{
    for (const auto& example : NotewrightExamples::getExamples())
        EXPECT_EQ(example.text.contains("OnStart"), !example.name.startsWith("Helpers/")) << example.name;

    // Includes both helpers from a script in the folder. Print joins its arguments with spaces and
    // shows a missing value as nil, and #Scales is 17, the length of the scale list that Scale
    // Filter offers.
    auto probe = LuaMidiProcessor::create(
        folder.write("Probe.lua", "Include('Helpers/Chords.lua')\n"
                                  "Include('Helpers/Scales.lua')\n"
                                  "function OnStart(info)\n"
                                  "  Print(#Scales, ChordNoteInKey(0, 62, 3), ChordNoteInKey(0, 61, 2),\n"
                                  "        InScale(16, 0, 66), InScale(1, 7, 66))\n"
                                  "end"),
        folder.get(), error);
    EXPECT_THAT(drain(*probe), ElementsAre("17 69 nil true true"));
}

TEST_F(NotewrightExamplesTest, WritingFillsInOnlyMissingExamples)
{
    ScriptFolder empty;
    const auto target = empty.get().getChildFile("Notewright");
    // The target folder does not exist yet; all 14 examples are written and returned.
    EXPECT_EQ(NotewrightExamples::writeMissingExamples(target).size(), 14);

    juce::StringArray files;
    for (const auto& f : target.findChildFiles(juce::File::findFiles, true, "*"))
        files.add(f.getRelativePathFrom(target));
    files.sort(false);
    EXPECT_THAT(std::vector<juce::String>(files.begin(), files.end()),
                ElementsAre("Add Bass Note.lua", "Arpeggiator.lua", "Auto Mod Wheel.lua", "Auto Vibrato.lua",
                            "Dynamics.lua", "Harmonizer.lua", "Helpers/Chords.lua", "Helpers/Scales.lua",
                            "MIDI Delay Effect.lua", "MIDI Monitor.lua", "Machine Gun.lua", "Microtonal.lua",
                            "Palm Mute Dynamics.lua", "Scale Filter.lua"));
    for (const auto& example : NotewrightExamples::getExamples())
        EXPECT_EQ(target.getChildFile(example.name + ".lua").loadFileAsString(), example.text)
            << example.name;

    // An edited copy stays as it is; a deleted one comes back; nothing else is written.
    const auto edited = target.getChildFile("Helpers/Scales.lua");
    edited.replaceWithText("-- mine");
    target.getChildFile("Arpeggiator.lua").deleteFile();
    const auto rewritten = NotewrightExamples::writeMissingExamples(target);
    EXPECT_THAT(std::vector<juce::File>(rewritten.begin(), rewritten.end()),
                ElementsAre(target.getChildFile("Arpeggiator.lua")));
    EXPECT_EQ(edited.loadFileAsString(), "-- mine");
    // 15 entries: the 14 files and the Helpers directory.
    EXPECT_EQ(target.findChildFiles(juce::File::findFilesAndDirectories, true, "*").size(), 15);
    // A third run finds everything in place and writes nothing.
    EXPECT_TRUE(NotewrightExamples::writeMissingExamples(target).isEmpty());
}
} // namespace
