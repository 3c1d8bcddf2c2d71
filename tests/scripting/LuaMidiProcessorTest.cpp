/*
 * Tests LuaMidiProcessor by writing each Lua source into a scripts folder, building a processor
 * from it, and pushing short blocks of MIDI through processMidi. The output is compared as hex
 * byte strings or sample positions. The cases cover how the script callbacks rewrite, delay and
 * answer messages, how widgets become parameters, and the byte layout of saved state. They also
 * cover how restoring treats cut, random or foreign data, and that script errors, endless loops
 * and use of the standard streams never stop the stream. Some tests run an audio thread beside the
 * test thread, editing parameters, reading globals and draining the console while blocks run.
 */
#include "scripting/LuaMidiProcessor.h"
#include "ScriptFolder.h"
#include "support/NotewrightStateText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
// make writes the source into folder under name, where a subfolder in name lands below the root
// (as in Folder/My Script.lua), and builds the processor from that file with the folder's root as
// the scripts folder.
class LuaMidiProcessorTest : public ::testing::Test
{
protected:
    LuaMidiProcessor::Ptr make(const juce::String& source, const juce::String& name = "Script.lua")
    {
        // Cleared first so a test that makes several processors reads only the error of the latest
        // one; create writes into it by reference.
        error = {};
        return LuaMidiProcessor::create(folder.write(name, source), folder.get(), error);
    }

    // Runs one block of blockMs through the processor, the messages at samples 7, 14, 21 and so on.
    static juce::MidiBuffer runBlock(LuaMidiProcessor& processor, std::vector<juce::MidiMessage> in,
                                     float blockMs = 5.0f)
    {
        juce::MidiBuffer input, output;
        int position = 0;
        for (const auto& message : in)
            input.addEvent(message, position += 7);
        // blockMs is the time the block stands for; the delay and frame tests below count time in
        // these steps, five milliseconds each by default, not in samples.
        processor.processMidi(input, output, blockMs);
        return output;
    }

    // Gives each output message as its bytes in lowercase hex: a note-on for note 60 at velocity
    // 100 on channel 1 reads "90 3c 64", since 0x3c is 60 and 0x64 is 100.
    static std::vector<std::string> run(LuaMidiProcessor& processor, std::vector<juce::MidiMessage> in,
                                        float blockMs = 5.0f)
    {
        return midiBytes(runBlock(processor, std::move(in), blockMs));
    }

    static juce::MidiMessage on(int note, int velocity = 100)
    {
        return juce::MidiMessage::noteOn(1, note, (juce::uint8)velocity);
    }
    // A velocity-0 note-off reading "80 3c 00" for note 60; the swallowing case below shows it
    // reaches OnNote too, since it is dropped along with the note-on.
    static juce::MidiMessage off(int note) { return juce::MidiMessage::noteOff(1, note, (juce::uint8)0); }

    // write returns the file it wrote, which the tests use for full paths; get is the root handed
    // to create and restoreFromState.
    ScriptFolder folder;
    juce::String error;
};

TEST_F(LuaMidiProcessorTest, ScriptsRewriteTheStream)
{
    // Channel 2 and value 12288 = 0x3000, split into a low 7 bits of 0 and a high 7 bits of 12288
    // >> 7 = 96, so it reads "e1 00 60".
    const auto bend = juce::MidiMessage::pitchWheel(2, 12288);
    const auto cc = juce::MidiMessage::controllerEvent(1, 64, 100);
    const auto program = juce::MidiMessage::programChange(1, 5);
    const auto pressure = juce::MidiMessage::channelPressureChange(1, 33);
    // Program change and channel pressure have no callback in any case below and pass unchanged as
    // "c0 05" and "d0 21".
    const std::vector<juce::MidiMessage> stream = {on(60), bend, cc, program, off(60), pressure};

    // In transpose the note-off, sent back through Note with v 0, leaves as "80 48 00" and not as
    // a zero-velocity note-on. Doubling 12288 gives 24576, past the 14-bit top, and is expected
    // held at 16383, "e1 7f 7f". Inverting gives 127 - 100 = 27 = 0x1b. The syntax error case
    // still yields a processor that passes the whole stream.
    const struct
    {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"pass-through",
         "function OnStart() end",
         {"90 3c 64", "e1 00 60", "b0 40 64", "c0 05", "80 3c 00", "d0 21"}},
        {"transpose",
         "function OnStart() end\nfunction OnNote(c, n, v) Note(c, n + 12, v) end",
         {"90 48 64", "e1 00 60", "b0 40 64", "c0 05", "80 48 00", "d0 21"}},
        {"note swallowing", "function OnNote(c, n, v) end", {"e1 00 60", "b0 40 64", "c0 05", "d0 21"}},
        {"chord",
         "function OnNote(c, n, v) Note(c, n, v) Note(c, n + 4, v) end",
         {"90 3c 64", "90 40 64", "e1 00 60", "b0 40 64", "c0 05", "80 3c 00", "80 40 00", "d0 21"}},
        {"bends doubled",
         "function OnBend(c, s) Bend(c, s * 2) end",
         {"90 3c 64", "e1 7f 7f", "b0 40 64", "c0 05", "80 3c 00", "d0 21"}},
        {"controllers inverted",
         "function OnControl(c, n, v) Control(c, n, 127 - v) end",
         {"90 3c 64", "e1 00 60", "b0 40 1b", "c0 05", "80 3c 00", "d0 21"}},
        {"channel moved",
         "function OnNote(c, n, v) Note(c + 1, n, v) end\nfunction OnBend(c, s) Bend(16, s) end",
         {"91 3c 64", "ef 00 60", "b0 40 64", "c0 05", "81 3c 00", "d0 21"}},
        {"syntax error passes everything",
         "function OnNote(c, n, v) end\nfunction (",
         {"90 3c 64", "e1 00 60", "b0 40 64", "c0 05", "80 3c 00", "d0 21"}},
    };

    // A fresh processor per case, so no global or widget of one script carries into the next.
    for (const auto& c : cases)
    {
        auto processor = make(c.source);
        // ASSERT ends the whole test on a null processor, since the run below would dereference
        // it.
        ASSERT_NE(processor, nullptr) << c.name;
        EXPECT_EQ(run(*processor, stream), c.expected) << c.name;
    }
}

TEST_F(LuaMidiProcessorTest, WhatPassesOrAnswersAMessageLeavesAtItsPlace)
{
    const std::vector<juce::MidiMessage> stream = {on(60), juce::MidiMessage::controllerEvent(1, 7, 100),
                                                   juce::MidiMessage::pitchWheel(1, 12288), off(60)};
    // Positions are runBlock's 7, 14, 21 and 28. A chord puts both notes at the note-on's place
    // and both note-offs at 28. A note sent in answer to a controller takes the controller's place
    // at 14.
    const struct
    {
        const char* name;
        const char* source;
        std::vector<int> positions;
    } cases[] = {
        {"pass-through", "function OnStart() end", {7, 14, 21, 28}},
        {"chord", "function OnNote(c, n, v) Note(c, n, v) Note(c, n + 4, v) end", {7, 7, 14, 21, 28, 28}},
        {"controllers inverted", "function OnControl(c, n, v) Control(c, n, 127 - v) end", {7, 14, 21, 28}},
        {"bends doubled", "function OnBend(c, s) Bend(c, s * 2) end", {7, 14, 21, 28}},
        {"controller answered by a note", "function OnControl(c, n, v) Note(c, 40, v) end", {7, 14, 21, 28}},
    };
    for (const auto& c : cases)
    {
        auto processor = make(c.source);
        ASSERT_NE(processor, nullptr) << c.name << ": " << error;
        EXPECT_EQ(samplePositions(runBlock(*processor, stream)), c.positions) << c.name;
    }
}

TEST_F(LuaMidiProcessorTest, DelayedNotesComeOutWhenDueAndNeverEnterTheTracker)
{
    // Note's fourth argument delays the note by 12 ms; each Print(#list) line counts the notes
    // OnFrame saw in one block.
    auto processor = make("function OnNote(c, n, v) Note(c, n, v, 12) end\n"
                          "function OnFrame(list) Print(#list) end");
    EXPECT_THAT(run(*processor, {on(60)}), IsEmpty());         // time 5, due at 17
    EXPECT_THAT(run(*processor, {}), IsEmpty());               // time 10
    EXPECT_THAT(run(*processor, {}), IsEmpty());               // time 15
    EXPECT_THAT(run(*processor, {}), ElementsAre("90 3c 64")); // time 20
    // Four frames, one per block, each with an empty list: the delayed note left the processor
    // without being tracked as held.
    EXPECT_THAT(drain(*processor), ElementsAre("0", "0", "0", "0"));
}

TEST_F(LuaMidiProcessorTest, OnFrameSeesTheNotesThatLeftTheProcessor)
{
    // Each run stands for 10 ms. The note played in the first block has lived one frame and 10 ms
    // at the first OnFrame, and two frames and 20 ms at the second.
    auto processor = make(
        "function OnNote(c, n, v) Note(c, n + 1, v) end\n"
        "function OnFrame(list)\n"
        "  for i, note in ipairs(list) do Print(note.pitch, note.frames, note.duration, note.loudness) end\n"
        "end");
    // Controller 120 with value 127 travels with the note, and the second line shows the note
    // still listed a block later.
    run(*processor, {on(60), juce::MidiMessage::controllerEvent(1, 120, 127)}, 10.0f);
    run(*processor, {}, 10.0f);
    // The note-off in the third block clears the note before that block's OnFrame, so no third
    // line comes; the list holds the outgoing pitch 61, not the incoming 60.
    run(*processor, {off(60)}, 10.0f);
    EXPECT_THAT(drain(*processor), ElementsAre("61 1 10 1", "61 2 20 1"));
}

TEST_F(LuaMidiProcessorTest, NotesSentFromOnFrameEnterTheTracker)
{
    // started is a plain Lua global, so the note goes out only in the first frame.
    auto processor = make("function OnFrame(list)\n"
                          "  if not started then started = true Note(1, 50, 90) end\n"
                          "  Print(#list)\n"
                          "end");
    // Note 50 = 0x32 at velocity 90 = 0x5a leaves in the same block as the OnFrame that sent it.
    EXPECT_THAT(run(*processor, {}), ElementsAre("90 32 5a"));
    EXPECT_THAT(run(*processor, {}), IsEmpty());
    // The first frame lists 0 notes because the note is sent during it; the next frame lists it.
    EXPECT_THAT(drain(*processor), ElementsAre("0", "1"));
}

TEST_F(LuaMidiProcessorTest, ErrorsInEachCallbackGoToTheQueueAndTheStreamGoesOn)
{
    // Each list shows the message whose callback failed dropped while the others pass: the note
    // for OnNote, the centred bend "e0 00 40" (8192 = 0x2000) for OnBend, the controller for
    // OnControl. An OnFrame failure drops nothing. In the metatable case reading any undefined
    // global raises an error, yet bend and controller still pass with no OnBend or OnControl
    // defined.
    const struct
    {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"OnNote", "function OnNote() error('x') end", {"e0 00 40", "b0 07 01"}},
        {"OnBend", "function OnBend() error('x') end", {"90 3c 64", "b0 07 01"}},
        {"OnControl", "function OnControl() error('x') end", {"90 3c 64", "e0 00 40"}},
        {"OnFrame", "function OnFrame() error('x') end", {"90 3c 64", "e0 00 40", "b0 07 01"}},
        {"infinite recursion",
         "local function f() return f() + 1 end\nfunction OnFrame() f() end",
         {"90 3c 64", "e0 00 40", "b0 07 01"}},
        {"_G metatable",
         "function OnNote(c, n, v) Note(c, n, v) end\n"
         "setmetatable(_G, {__index = function(t, k) error('no ' .. k) end})\n"
         "function OnFrame() local x = undefinedGlobal end",
         {"90 3c 64", "e0 00 40", "b0 07 01"}},
    };
    const std::vector<juce::MidiMessage> stream = {on(60), juce::MidiMessage::pitchWheel(1, 8192),
                                                   juce::MidiMessage::controllerEvent(1, 7, 1)};

    for (const auto& c : cases)
    {
        auto processor = make(c.source);
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;
        // Drained first so the lines checked below come only from the three blocks, not from
        // loading.
        drain(*processor);
        // Three blocks with the same expected output each time, so a failure neither switches the
        // script off nor changes later blocks.
        for (int block = 0; block < 3; ++block)
            EXPECT_EQ(run(*processor, stream), c.expected) << c.name;
        const auto lines = drain(*processor);
        EXPECT_FALSE(lines.empty()) << c.name;
        for (const auto& line : lines)
            EXPECT_THAT(line, ::testing::HasSubstr(":")) << c.name;
    }
}

// A script stuck in an endless loop costs each audio block one audio-thread budget: the stream goes on
// around the stuck callback, every stop shows in the console, and the interface still gets the script.
TEST_F(LuaMidiProcessorTest, EndlessCallbacksLetTheStreamAndTheInterfaceGoOn)
{
    const struct
    {
        const char* name;
        const char* source;
        std::vector<std::string> expected;
    } cases[] = {
        {"OnNote", "function OnNote() while true do end end", {"e0 00 40", "b0 07 01"}},
        {"OnBend", "function OnBend() while true do end end", {"90 3c 64", "b0 07 01"}},
        {"OnControl", "function OnControl() while true do end end", {"90 3c 64", "e0 00 40"}},
        {"OnFrame", "function OnFrame() while true do end end", {"90 3c 64", "e0 00 40", "b0 07 01"}},
    };
    const std::vector<juce::MidiMessage> stream = {on(60), juce::MidiMessage::pitchWheel(1, 8192),
                                                   juce::MidiMessage::controllerEvent(1, 7, 1)};

    for (const auto& c : cases)
    {
        // Level is a global the test thread reads while the audio thread sits in the endless
        // callback.
        auto processor = make(juce::String("Level = 3\n") + c.source);
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;
        drain(*processor);

        // Counts finished blocks so the reading loop below knows when all five are done; atomic
        // because both threads touch it.
        std::atomic<int> blocks{0};
        std::thread audio(
            [&]
            {
                for (int block = 0; block < 5; ++block, ++blocks)
                    EXPECT_EQ(run(*processor, stream), c.expected) << c.name;
            });
        // The interface waits for the script lock at most one budget at a time.
        int reads = 0;
        while (blocks < 5)
        {
            // Each read must return 3 while the audio thread runs, and reads counts them so the
            // test also proves at least one got through.
            EXPECT_EQ(processor->getScript()->getGlobalNumber("Level"), 3.0) << c.name;
            ++reads;
        }
        audio.join();
        EXPECT_GT(reads, 0);

        const auto lines = drain(*processor);
        EXPECT_FALSE(lines.empty()) << c.name;
        for (const auto& line : lines)
            EXPECT_THAT(line, ::testing::HasSubstr("ran longer than 20 ms and was stopped")) << c.name;
    }
}

TEST_F(LuaMidiProcessorTest, FailedScriptHasNoWidgetsAndReportsWhy)
{
    auto processor = make("function OnStart() Knob('Depth') end\nerror('broken')");
    ASSERT_NE(processor, nullptr);
    EXPECT_TRUE(error.endsWith(":2: broken")) << error;
    juce::StringArray names;
    processor->getParameterNames(names);
    // No parameter names and no group 0, because the widget was never made.
    EXPECT_TRUE(names.isEmpty());
    std::vector<int> indices;
    EXPECT_FALSE(processor->getParameterIndicesInGroup(0, indices));
}

// A script that fails in OnStart has not set itself up: its callers hear why, as for a load error.
TEST_F(LuaMidiProcessorTest, AnErrorInOnStartIsReportedAsTheScriptsFailure)
{
    // An empty expected text means loading and OnStart both succeed. Otherwise only the end of the
    // message is compared. error with level 0 adds no position, so the message is just "no scale
    // file", and a parse error stops before OnStart ever runs.
    const struct
    {
        const char* source;
        const char* error; // the end of the reported error; "" for none
    } cases[] = {
        {"function OnStart() Knob('Depth') end", ""},
        {"function OnStart(info)\n  info.description = 'x'\n  oops()\nend",
         ":3: attempt to call global 'oops' (a nil value)"},
        {"function OnStart() error('no scale file', 0) end", "no scale file"},
        {"x = = 1\nfunction OnStart() error('never reached') end", "unexpected symbol near '='"},
    };
    for (const auto& c : cases)
    {
        auto processor = make(c.source);
        ASSERT_NE(processor, nullptr) << c.source;
        EXPECT_TRUE(juce::String(c.error).isEmpty() ? error.isEmpty() : error.endsWith(c.error))
            << c.source << ": " << error;
    }
}

TEST_F(LuaMidiProcessorTest, OnlyLuaFilesBecomeProcessors)
{
    // The same source that works as a .lua script yields no processor from a .txt file, while a
    // .lua file that does not exist still yields one.
    const auto text = folder.write("Script.txt", "function OnStart() end");
    EXPECT_EQ(LuaMidiProcessor::create(text, folder.get(), error), nullptr);
    EXPECT_NE(LuaMidiProcessor::create(folder.get().getChildFile("Missing.lua"), folder.get(), error),
              nullptr);
}

TEST_F(LuaMidiProcessorTest, NamesComeFromTheScriptPath)
{
    // The script sits in a subfolder and its name has a space. The display name keeps the folder
    // part relative to the scripts folder and drops the extension, while getName keeps only the
    // file's stem.
    auto processor =
        make("function OnStart(info) info.description = 'Echoes' info.link = 'http://example.org' end",
             "Folder/My Script.lua");
    EXPECT_EQ(processor->getDisplayName(), "Folder/My Script");
    EXPECT_EQ(processor->getName(), "My Script");
    EXPECT_EQ(processor->getDescription(), "Echoes");
    EXPECT_EQ(processor->getLink(), "http://example.org");
}

TEST_F(LuaMidiProcessorTest, WidgetsBecomeParameters)
{
    // Depth and Mode have globals set before OnStart, Rate has none, and Depth is made twice, the
    // second copy in group 3.
    auto processor = make("Depth = 0.25\nMode = 2\n"
                          "function OnStart()\n"
                          "  Knob('Depth')\n"
                          "  Knob('Rate', 1, 0.5, 8, 0.5)\n"
                          "  List('Mode', 1, 'up', 'down', 'random')\n"
                          "  Text(2, 'Made for slides')\n"
                          "  File('Source', 2)\n"
                          "  Knob('Depth', 3)\n"
                          "end");
    // Knob's arguments after the name read as group, minimum, maximum and step, with 0 to 1 in
    // steps of 0.01 by default. List runs from 1 to its item count, so Mode = 2 reads "down". Text
    // is kind 1 and named by its text, File is kind 2 with no range, and Rate shows "0" for lack
    // of a global. The last row is the place after the six widgets.
    const struct
    {
        const char* name;
        int kind;
        double minimum, maximum, step;
        const char* text;
    } expected[] = {
        {"Depth", 0, 0.0, 1.0, 0.01, "0.25"}, {"Rate", 0, 0.5, 8.0, 0.5, "0"},
        {"Mode", 0, 1.0, 3.0, 1.0, "down"},   {"Made for slides", 1, 0.0, 0.0, 0.0, "Made for slides"},
        {"Source", 2, 0.0, 0.0, 0.0, ""},     {"Depth", 0, 0.0, 1.0, 0.01, "0.25"},
        {"", 0, 0.0, 0.0, 0.0, ""}, // outside the widgets
    };
    for (int i = 0; i < (int)std::size(expected); ++i)
    {
        const auto& e = expected[i];
        // Started at -1 so the check proves getParameterRange writes all three, zeros for a place
        // with no widget.
        double minimum = -1, maximum = -1, step = -1;
        processor->getParameterRange(i, minimum, maximum, step);
        EXPECT_EQ(processor->getParameterName(i), e.name) << i;
        EXPECT_EQ(processor->getParameterKind(i), e.kind) << i;
        EXPECT_EQ(std::make_tuple(minimum, maximum, step), std::make_tuple(e.minimum, e.maximum, e.step))
            << i;
        EXPECT_EQ(processor->getParameterText(i), e.text) << i;
        EXPECT_EQ(processor->getParameterLabel(i), "") << i;
    }

    std::vector<int> group;
    // Rate and Mode, the two widgets given group 1.
    EXPECT_TRUE(processor->getParameterIndicesInGroup(1, group));
    EXPECT_THAT(group, ElementsAre(1, 2));
    group.clear();
    EXPECT_FALSE(processor->getParameterIndicesInGroup(9, group));

    // Writing place 0 sets the global Depth, which the duplicate knob at place 5 reads too.
    processor->setParameterValue(0, 0.5);
    EXPECT_EQ(processor->getScript()->getGlobalNumber("Depth"), 0.5);
    EXPECT_EQ(processor->getParameterText(5), "0.5"); // the second Depth knob shares the global

    processor->setParameterValue(99, 3.0); // outside: the global with the empty name
    // Read back through another place past the end, since both map to the same empty-named global.
    EXPECT_EQ(processor->getParameterValue(98), 3.0);
    EXPECT_EQ(processor->getNumPrograms(), 0);
    EXPECT_FALSE(processor->wantsFloat());
}

// A list reads as the item its value picks; a value that picks none reads as the number.
TEST_F(LuaMidiProcessorTest, AListShowsTheTextOfItsItem)
{
    auto processor = make("function OnStart() List('Root', 0, 'C', 'C#', 'D') end");
    const struct
    {
        double value;
        const char* text;
    } cases[] = {{1.0, "C"}, {2.0, "C#"}, {3.0, "D"}, {2.4, "C#"}, {0.0, "0"}, {4.0, "4"}, {-1.0, "-1"}};
    for (const auto& c : cases)
    {
        processor->setParameterValue(0, c.value);
        EXPECT_EQ(processor->getParameterText(0), c.text) << c.value;
    }
}

TEST_F(LuaMidiProcessorTest, ChoosingAFileHandsItsLinesToTheScriptBeforeSettingTheGlobal)
{
    const auto chosen = folder.write("chords.txt", "C E G\nD F A\n");
    auto processor = make("function OnStart() File('Source') end\n"
                          "function OnFileLoaded(name, lines) Print(name, lines[0], lines[1], Source) end");
    // Setting a File widget's text to an existing file reads it first. OnFileLoaded gets the
    // widget name and the lines, lines[0] being the first, and Source is still nil during the call
    // because the global is set afterward.
    processor->setParameterText(0, chosen.getFullPathName());
    EXPECT_THAT(drain(*processor), ElementsAre("Source C E G D F A nil"));
    EXPECT_EQ(processor->getParameterText(0), chosen.getFullPathName());

    // A folder, a missing file or a relative text only sets the global.
    for (const auto& text :
         {folder.get().getFullPathName(), folder.get().getChildFile("none.txt").getFullPathName(),
          juce::String("chords.txt")})
    {
        // For these the text is kept as given but OnFileLoaded does not run, so the console stays
        // empty.
        processor->setParameterText(0, text);
        EXPECT_THAT(drain(*processor), IsEmpty()) << text;
        EXPECT_EQ(processor->getParameterText(0), text);
    }
}

TEST_F(LuaMidiProcessorTest, SavedStateHasTheDocumentedBytes)
{
    const auto chosen = folder.write("source.txt", "line");
    auto processor = make("Depth = 0.25\nfunction OnStart() Knob('Depth') File('Source') end");
    // Place 1 is the File widget.
    processor->setParameterText(1, chosen.getFullPathName());

    juce::MemoryBlock state(300);
    state.fillWith(0x55); // stale bytes beyond the new state must go
    processor->getState(state);

    juce::MemoryOutputStream expected;
    // Each text is written as UTF-8 with its zero terminator, in the order "filename", the
    // script's full path and "parameters". Then comes each widget: a knob's name followed by eight
    // bytes of a little-endian double, or a file widget's name with a leading '#' followed by the
    // chosen path.
    for (const auto& s : {juce::String("filename"), folder.get().getChildFile("Script.lua").getFullPathName(),
                          juce::String("parameters"), juce::String("Depth")})
        expected.write(s.toRawUTF8(), s.getNumBytesAsUTF8() + 1);
    const unsigned char quarter[8] = {0, 0, 0, 0, 0, 0, 0xd0, 0x3f}; // 0.25, little-endian
    expected.write(quarter, 8);
    for (const auto& s : {juce::String("#Source"), chosen.getFullPathName()})
        expected.write(s.toRawUTF8(), s.getNumBytesAsUTF8() + 1);

    // Compared as whole blocks, so the 300 stale bytes must be gone rather than just overwritten
    // at the front.
    EXPECT_EQ(state, expected.getMemoryBlock());
}

TEST_F(LuaMidiProcessorTest, SavedStateStopsAtTheFirstWidgetWithoutAName)
{
    // Text(0) has no name and comes before the knob, so the knob is never written.
    auto processor = make("function OnStart() Text(0) Knob('Depth') end");
    juce::MemoryBlock state;
    processor->getState(state);
    const juce::String path = folder.get().getChildFile("Script.lua").getFullPathName();
    // 9 is "filename" and its terminator, then the path and its terminator; not even the
    // "parameters" marker follows.
    EXPECT_EQ(state.getSize(), (size_t)(9 + path.getNumBytesAsUTF8() + 1));
}

TEST_F(LuaMidiProcessorTest, StateRoundTripRestoresValuesFilesAndSkipsUnknownNames)
{
    const auto chosen = folder.write("source.txt", "one\ntwo");
    // Lines are indexed from 0 as above, so lines[1] is "two".
    const char* source =
        "Depth = 0.5\nMode = 1\n"
        "function OnStart() Knob('Depth', 0, 0, 1) List('Mode', 0, 'a', 'b', 'c') File('Source') end\n"
        "function OnFileLoaded(name, lines) Print('loaded', name, lines[1], Source) end";
    auto original = make(source);
    original->setParameterValue(0, 0.75);
    // Mode 3 picks 'c', the last item.
    original->setParameterValue(1, 3);
    original->setParameterText(2, chosen.getFullPathName());
    drain(*original);
    juce::MemoryBlock state;
    original->getState(state);

    // The restored processor reloads the script the state names, takes the stored values and hands
    // the stored file to OnFileLoaded again, where Source is again still nil.
    auto restored = LuaMidiProcessor::restoreFromState(state, folder.get(), error);
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->getParameterValue(0), 0.75);
    EXPECT_EQ(restored->getParameterValue(1), 3.0);
    EXPECT_EQ(restored->getParameterText(2), chosen.getFullPathName());
    EXPECT_THAT(drain(*restored), ElementsAre("loaded Source two nil"));

    // The script since lost a widget and gained another: the stored Mode is skipped.
    folder.write("Script.lua", "Depth = 0.5\nfunction OnStart() Knob('Depth') Knob('Other') end");
    // Restoring goes by widget name: Depth still matches and gets 0.75, the stored Mode has no
    // widget now and is dropped, and the new Other knob, with no global, reads 0.
    auto changed = LuaMidiProcessor::restoreFromState(state, folder.get(), error);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ(changed->getParameterValue(0), 0.75);
    EXPECT_EQ(changed->getParameterValue(1), 0.0);
}

TEST_F(LuaMidiProcessorTest, RestoringFromForeignOrDamagedDataIsSafe)
{
    const auto chosen = folder.write("source.txt", "line");
    // Three widgets, so cuts can fall inside a knob value, inside a file path and between widgets.
    auto original = make(
        "Depth = 0.5\nfunction OnStart() Knob('Depth', 0, 0, 1) File('Source') Knob('Gain', 0, -1, 1) end");
    original->setParameterValue(0, 0.75);
    original->setParameterText(1, chosen.getFullPathName());
    original->setParameterValue(2, -0.5);
    juce::MemoryBlock state;
    original->getState(state);

    // Every truncation of a valid state restores what it still holds, never a cut value or text.
    int restoredCount = 0;
    // Each strict prefix, from empty to one byte short. A cut may yield no processor, but one that
    // comes back may hold only a script default or the saved value.
    for (size_t length = 0; length < state.getSize(); ++length)
    {
        juce::MemoryBlock cut(state.getData(), length);
        auto restored = LuaMidiProcessor::restoreFromState(cut, folder.get(), error);
        if (restored == nullptr)
            continue;
        ++restoredCount;
        // 0.5 is the script's Depth, 0 is Gain with no global behind it, and an empty text means
        // the file was not restored.
        const double depth = restored->getParameterValue(0);
        EXPECT_TRUE(depth == 0.5 || depth == 0.75) << length;
        const auto source = restored->getParameterText(1);
        EXPECT_TRUE(source.isEmpty() || source == chosen.getFullPathName()) << length << ": " << source;
        const double gain = restored->getParameterValue(2);
        EXPECT_TRUE(gain == 0.0 || gain == -0.5) << length;
    }
    EXPECT_GT(restoredCount, 0);

    // Seeded so the 200 blocks are the same on each run; each is under 64 bytes and none may
    // restore.
    juce::Random random(7);
    for (int i = 0; i < 200; ++i)
    {
        juce::MemoryBlock garbage((size_t)random.nextInt(64));
        random.fillBitsRandomly(garbage.getData(), garbage.getSize());
        EXPECT_EQ(LuaMidiProcessor::restoreFromState(garbage, folder.get(), error), nullptr);
    }

    // Builds a state from zero-terminated strings followed by raw tail bytes.
    const auto block = [](std::initializer_list<const char*> strings, std::vector<unsigned char> tail = {})
    {
        juce::MemoryOutputStream out;
        for (const char* s : strings)
            out.write(s, std::strlen(s) + 1);
        out.write(tail.data(), tail.size());
        return out.getMemoryBlock();
    };
    const juce::String path = folder.get().getChildFile("Script.lua").getFullPathName();
    // No filename entry, then a relative path, then an absolute path outside the scripts folder:
    // each gives no processor.
    EXPECT_EQ(LuaMidiProcessor::restoreFromState(block({"parameters"}), folder.get(), error), nullptr);
    EXPECT_EQ(LuaMidiProcessor::restoreFromState(block({"filename", "Script.lua"}), folder.get(), error),
              nullptr);
    EXPECT_EQ(LuaMidiProcessor::restoreFromState(block({"filename", "/etc/passwd"}), folder.get(), error),
              nullptr);
    // A path that is no UTF-8, with doubled separators that the framework would try to fold without end.
    EXPECT_EQ(LuaMidiProcessor::restoreFromState(block({"filename", "/tmp/t\xech////a//b.lua"}), folder.get(),
                                                 error),
              nullptr);
    EXPECT_EQ(LuaMidiProcessor::restoreFromState(block({"filename", "//tmp/\xf0\x84\x99\x95.lua"}),
                                                 folder.get(), error),
              nullptr)
        << "an overlong form counts as no UTF-8";

    // Values that are not numbers are skipped, values outside a knob's range are held at its edge.
    const unsigned char nan[8] = {0, 0, 0, 0, 0, 0, 0xf8, 0x7f};
    // Eight little-endian bytes of 2.0, outside Gain's range of -1 to 1.
    const unsigned char two[8] = {0, 0, 0, 0, 0, 0, 0, 0x40};
    juce::MemoryOutputStream out;
    for (const auto& s : {path, juce::String("parameters"), juce::String("Depth")})
        out.write(s.toRawUTF8(), s.getNumBytesAsUTF8() + 1);
    out.write(nan, 8);
    out.write("Gain", 5);
    out.write(two, 8);
    // The block starts with "filename" and its terminator, 9 bytes, then the path, marker and
    // values built above.
    juce::MemoryBlock odd("filename", 9);
    odd.append(out.getData(), out.getDataSize());
    auto restored = LuaMidiProcessor::restoreFromState(odd, folder.get(), error);
    ASSERT_NE(restored, nullptr);
    // Place 0 keeps the script's 0.5 and place 2 reads 1.0, the top of Gain's range.
    EXPECT_EQ(restored->getParameterValue(0), 0.5);
    EXPECT_EQ(restored->getParameterValue(2), 1.0);
}

// A state or project names its script by full path; only a script of the scripts folder runs, so that
// one from elsewhere cannot run any file its author could place on the machine.
TEST_F(LuaMidiProcessorTest, OnlyAScriptInsideTheScriptsFolderIsRestored)
{
    ScriptFolder elsewhere; // a sibling whose name starts with the scripts folder's
    const auto marker = elsewhere.get().getChildFile("ran.txt");
    // Turns a path into a state by decoding the base64 text notewrightStateNaming gives for it.
    const auto state = [](const juce::String& path)
    {
        juce::MemoryBlock block;
        block.fromBase64Encoding(notewrightStateNaming(path));
        return block;
    };
    // A script that would write marker if it ever ran.
    const auto foreign = elsewhere.write("Foreign.lua", scriptWritingTo(marker)).getFullPathName();
    // Climbs out of the scripts folder into the sibling, so the joined path starts with the
    // scripts folder's path but names the foreign script.
    const auto back = "/../" + elsewhere.get().getFileName() + "/Foreign.lua";
    // The foreign script by its own path, through ".." from the scripts folder, and through a
    // subfolder and ".." first: each must be refused, named in error and left unrun.
    for (const auto& path : {foreign, folder.get().getFullPathName() + back,
                             folder.get().getFullPathName() + "/Helpers" + "/.." + back})
    {
        error = {};
        EXPECT_EQ(LuaMidiProcessor::restoreFromState(state(path), folder.get(), error), nullptr) << path;
        EXPECT_TRUE(error.contains(path)) << error;
        EXPECT_FALSE(marker.exists()) << path;
    }

    error = {};
    // A script in a subfolder is accepted; error stays empty and the marker shows it ran during
    // restoring.
    const auto inside = folder.write("Helpers/Inside.lua", scriptWritingTo(marker));
    EXPECT_NE(LuaMidiProcessor::restoreFromState(state(inside.getFullPathName()), folder.get(), error),
              nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(marker.loadFileAsString(), "ran");
}

// A file parameter keeps the path the user chose, but one restored from a state is read only when it is
// a regular file: a state from elsewhere could name a device, a folder or nothing.
TEST_F(LuaMidiProcessorTest, AFileParameterFromAStateIsRestoredOnlyWhenItIsARegularFile)
{
    const auto chosen = folder.write("source.txt", "line");
    auto original = make("function OnStart() File('Source') end\n"
                         "function OnFileLoaded(name, lines) Print('loaded', name, #lines) end");
    // Sets the file text on the original, discards its OnFileLoaded line and saves, so each state
    // names the case's path whatever kind of file that is.
    const auto stateWithSource = [&](const juce::String& path)
    {
        original->setParameterText(0, path);
        drain(*original);
        juce::MemoryBlock state;
        original->getState(state);
        return state;
    };
    // Only the written file is regular; the folder, /dev/null and a missing file each leave an
    // empty text after restoring.
    const struct
    {
        juce::String path;
        bool restored;
    } cases[] = {
        {chosen.getFullPathName(), true},
        {folder.get().getFullPathName(), false},
        {"/dev/null", false},
        {folder.get().getChildFile("missing.txt").getFullPathName(), false},
    };
    for (const auto& c : cases)
    {
        auto restored = LuaMidiProcessor::restoreFromState(stateWithSource(c.path), folder.get(), error);
        ASSERT_NE(restored, nullptr);
        EXPECT_EQ(restored->getParameterText(0), c.restored ? c.path : juce::String()) << c.path;
        // One 'loaded' line when the file is read, none otherwise.
        EXPECT_EQ(drain(*restored).size(), c.restored ? 1u : 0u) << c.path;
    }
}

TEST_F(LuaMidiProcessorTest, NoStateIsWrittenWithoutAScriptPath)
{
    juce::String ignored;
    // Both files are empty, so there is no script path; the processor is built directly rather
    // than through create.
    LuaMidiProcessor processor(juce::File(), juce::File(), ignored);
    juce::MemoryBlock state("keep", 4);
    // getState must leave the block as it was, the four bytes of "keep".
    processor.getState(state);
    EXPECT_EQ(state, juce::MemoryBlock("keep", 4));
}

TEST_F(LuaMidiProcessorTest, ReleasingTheProcessorRunsOnEnd)
{
    const auto marker = folder.get().getChildFile("ended.txt");
    // OnEnd writes the count of notes OnNote saw into marker; the [[ ]] brackets quote the path
    // without Lua escapes.
    auto processor = make("function OnEnd() local f = io.open([[" + marker.getFullPathName() +
                          "]], 'w') f:write(tostring(#Seen)) f:close() end\n"
                          "Seen = {}\nfunction OnNote(c, n, v) Seen[#Seen + 1] = n end");
    // Two note-ons, so Seen holds 2 entries when OnEnd runs.
    run(*processor, {on(60), on(64)});
    // Dropping the pointer here is what must run OnEnd, before the file is read below.
    processor = nullptr;
    EXPECT_EQ(marker.loadFileAsString(), "2");
}

TEST_F(LuaMidiProcessorTest, QueuedMessagesComeFromTheBase)
{
    auto processor = make("function OnNote() end");
    // The script's OnNote is empty, yet 16 messages come out, since this queue is filled by the
    // processor's base and not by the script.
    processor->queueAllNotesOff();
    juce::MidiBuffer taken;
    processor->takeQueuedMessages(taken);
    EXPECT_EQ(taken.getNumEvents(), 16);
}
} // namespace

namespace
{
// The audio thread runs blocks while the message thread edits parameters and drains the console.
TEST_F(LuaMidiProcessorTest, BlocksAndParameterEditsRunSideBySide)
{
    // OnNote counts calls in Notes and passes each note on; OnFrame prints Depth so the console
    // fills block by block.
    auto processor = make("Depth = 0\nNotes = 0\n"
                          "function OnStart() Knob('Depth') Text(0, 'info') end\n"
                          "function OnNote(c, n, v) Notes = Notes + 1 Note(c, n, v) end\n"
                          "function OnFrame(list) Print('frame', Depth) end");
    // Each block carries a note-on at sample 0 and its note-off at 1, two messages in and two
    // expected out.
    constexpr int blocks = 2000;
    std::atomic<bool> done{false};
    // Written only by the audio thread and read after join, so it needs no atomic.
    int passed = 0;

    std::thread audio(
        [&]
        {
            juce::MidiBuffer in, out;
            for (int block = 0; block < blocks; ++block)
            {
                in.clear();
                out.clear();
                in.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8)100), 0);
                in.addEvent(juce::MidiMessage::noteOff(1, 60, (juce::uint8)0), 1);
                processor->processMidi(in, out, 1.0f);
                passed += out.getNumEvents();
            }
            done = true;
        });

    int edits = 0;
    juce::String line;
    while (!done)
    {
        // Cycles Depth through 0 to 9 while blocks run; place 1 is the Text widget, whose text
        // must stay 'info'.
        processor->setParameterValue(0, (double)(edits++ % 10));
        EXPECT_GE(processor->getParameterValue(0), 0.0);
        EXPECT_EQ(processor->getParameterText(1), "info");
        // Empties the console as it fills, and every line must be a whole frame line.
        while (processor->popMessage(line))
            EXPECT_TRUE(line.startsWith("frame ")) << line;
    }
    audio.join();

    // Both messages of each block reach OnNote and the output, 2 per block: 4000 for 2000 blocks.
    EXPECT_EQ(passed, 2 * blocks);
    EXPECT_EQ(processor->getScript()->getGlobalNumber("Notes"), 2.0 * blocks);
}
} // namespace

namespace
{
// The process's standard streams as a host may leave them: an input with no data whose writer stays (as a
// terminal nobody types into) and outputs to pipes that are full and that nobody reads. Put back as they
// were when the object goes.
class StuckStandardStreams
{
public:
    // Flushes stdio buffers first so output written before the swap goes to the real streams.
    StuckStandardStreams()
    {
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 0; fd < 3; ++fd)
        {
            // Keeps a copy of each standard descriptor for the destructor; a failed pipe returns
            // early, leaving that one and the later ones as they were.
            saved[fd] = dup(fd);
            if (pipe2(pipes[fd], O_CLOEXEC) != 0)
                return;
            // Descriptor 0 gets its pipe's read end, while 1 and 2 get write ends. The other end
            // of each stays open in pipes, so a read of stdin waits for data that never comes.
            dup2(pipes[fd][fd == 0 ? 0 : 1], fd);
        }
        for (int fd = 1; fd < 3; ++fd)
        {
            // Filled without waiting, then left to block as a host's pipe does.
            const int flags = fcntl(pipes[fd][1], F_GETFL);
            // Non-blocking only while filling: 4096-byte writes go in until the pipe is full and
            // write fails, then the old flags come back so any later write waits.
            fcntl(pipes[fd][1], F_SETFL, flags | O_NONBLOCK);
            const char fill[4096] = {};
            while (write(pipes[fd][1], fill, sizeof(fill)) > 0)
            {
            }
            fcntl(pipes[fd][1], F_SETFL, flags);
        }
    }

    ~StuckStandardStreams()
    {
        // Freed first so nothing waiting on the streams stays stuck, then the original descriptors
        // are put back before the pipes close.
        unstick();
        std::fflush(stdout);
        std::fflush(stderr);
        for (int fd = 0; fd < 3; ++fd)
        {
            dup2(saved[fd], fd);
            close(saved[fd]);
            close(pipes[fd][0]);
            close(pipes[fd][1]);
        }
    }

    // The input's writer goes and the outputs are read, so that whatever waits on them goes on.
    void unstick()
    {
        // Closing the input pipe's only open writer makes any read of stdin end at once with end
        // of file.
        if (pipes[0][1] >= 0)
            close(pipes[0][1]);
        pipes[0][1] = -1;
        for (int fd = 1; fd < 3; ++fd)
            fcntl(pipes[fd][0], F_SETFL, fcntl(pipes[fd][0], F_GETFL) | O_NONBLOCK);
        char sink[65536];
        // Reads both outputs until a pass gets nothing from either; the read call comes before ||
        // so the second pipe is read even when the first just gave data.
        for (bool read = true; read;)
        {
            read = false;
            for (int fd = 1; fd < 3; ++fd)
                read = ::read(pipes[fd][0], sink, sizeof(sink)) > 0 || read;
        }
    }

private:
    // -1 marks a descriptor never opened.
    int saved[3] = {-1, -1, -1};
    int pipes[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
};

// The program runs up to three processors at once, each with a console of its own: what one prints, by
// any of the ways, never shows in another's, also while another one is made or closed meanwhile.
TEST_F(LuaMidiProcessorTest, EachProcessorPrintsIntoItsOwnConsole)
{
    // Each printer writes its name and note three ways: print separates with a tab, io.write with
    // nothing, and Print with a space.
    const auto printer = [](const char* name)
    {
        return juce::String("function OnNote(c, n, v) print('") + name + "', n) io.write('" + name +
               "', n, '\\n') Print('" + name + "', n) end";
    };
    auto a = make(printer("a"), "A.lua");
    auto b = make(printer("b"), "B.lua");
    // Two processors, each fed its own note, so a line in the wrong console shows by its name.
    run(*a, {on(60)});
    run(*b, {on(61)});
    EXPECT_THAT(drain(*a), ElementsAre("a\t60", "a60", "a 60"));
    EXPECT_THAT(drain(*b), ElementsAre("b\t61", "b61", "b 61"));

    // One processor prints block by block on an audio thread while others are made, print and are closed
    // on this one.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio(
        [&]
        {
            // Plays notes 0 to 127 in turn until stop, one block at a time, counting blocks.
            for (int note = 0; !stop; note = (note + 1) % 128, ++blocks)
                run(*a, {on(note)});
        });
    for (int i = 0; i < 20; ++i)
    {
        // C prints at load and in OnStart, and writes 'ending' in OnEnd, which must reach no
        // console that is checked afterward.
        auto closing = make("print('made') function OnStart() print('started') end "
                            "function OnEnd() io.write('ending') end",
                            "C.lua");
        ASSERT_TRUE(error.isEmpty()) << error;
        run(*closing, {on(1)});
        EXPECT_THAT(drain(*closing), ElementsAre("made", "started"));
        closing = nullptr;
        // Waits until the audio thread has run two more blocks, for at most 30 seconds, so the
        // next make overlaps its printing.
        const int seen = blocks;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (blocks < seen + 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }
    stop = true;
    audio.join();
    run(*a, {on(99)});
    // Only a's three newest lines are checked exactly, after two that are not; b must have caught
    // nothing, C's ending included.
    EXPECT_THAT(drain(*a), ElementsAre(::testing::_, ::testing::_, "a\t99", "a99", "a 99"));
    EXPECT_THAT(drain(*b), IsEmpty());
}

// Every way a script reaches the standard streams, run from OnNote on an audio block while the process's
// streams are stuck: the block ends at once, the output shows in the console and the input has nothing.
TEST_F(LuaMidiProcessorTest, AScriptsOutputAndInputNeverHoldTheAudioThread)
{
    const juce::String big = "string.rep('x', 70000)";
    const struct
    {
        const char* name;
        juce::String onNote;
        // The reading cases all expect nothing. io.read gives nil for a line, a number and one
        // byte, and an empty string for '*a'. io.lines yields no line, dofile and loadfile with no
        // file give no values, and debug.debug returns at once.
        const char* lastLine; // the console's newest line
    } cases[] = {
        {"print", "print(" + big + ") print('a', 1, nil)", "a\t1\tnil"},
        {"io.write", "io.write(" + big + ", '\\n') io.write('b', 2) io.write('\\n')", "b2"},
        {"io.stdout", "io.stdout:write(" + big + ", '\\n') io.stdout:write('c\\n')", "c"},
        {"io.stderr", "io.stderr:write(" + big + ", '\\n') io.stderr:write('d\\n')", "d"},
        {"io.output", "io.output():write(" + big + ", '\\n') io.output():flush() print('e')", "e"},
        {"io.read", "print(io.read('*l'), io.read('*n'), io.read(1), io.read('*a'))", "nil\tnil\tnil\t"},
        {"io.stdin", "print(io.stdin:read('*l'), io.input():read(1))", "nil\tnil"},
        {"io.lines", "local lines = 0 for line in io.lines() do lines = lines + 1 end print(lines)", "0"},
        {"dofile and loadfile", "print(select('#', dofile()), loadfile()())", "0"},
        {"debug.debug", "debug.debug() print('f')", "f"},
    };
    for (const auto& c : cases)
    {
        // Each script ends by passing the note, so the output shows that OnNote ran to its end.
        auto processor = make("function OnNote(c, n, v) " + c.onNote + " Note(c, n, v) end");
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;

        std::vector<std::string> output;
        std::atomic<bool> ended{false};
        bool endedWhileStuck = false;
        {
            // Scoped so the real streams are back before the expectations below print anything.
            StuckStandardStreams stuck;
            std::thread audio(
                [&]
                {
                    output = run(*processor, {on(60)});
                    ended = true;
                });
            // Nothing reads the streams meanwhile; a block that waits on them is let go after the deadline.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!ended && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // Taken before any freeing, so a block that only ended after the streams were freed
            // still fails.
            endedWhileStuck = ended;
            // Frees the streams again and again until the block ends, so the thread can be joined
            // even when the check fails.
            while (!ended)
                stuck.unstick();
            audio.join();
        }
        EXPECT_TRUE(endedWhileStuck) << c.name << ": the block waited on the process's streams";
        EXPECT_THAT(output, ElementsAre("90 3c 64")) << c.name;
        const auto lines = drain(*processor);
        // Only the newest console line is compared; "(none)" stands for an empty console.
        EXPECT_EQ(lines.empty() ? "(none)" : lines.back(), c.lastLine) << c.name;
    }
}
} // namespace
