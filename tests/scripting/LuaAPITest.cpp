/*
 * Drives LuaAPI, which runs a Lua script from a folder and passes the host's calls on to the
 * script's callbacks, such as OnStart, OnNote and OnFrame. Each test writes a script through the
 * ScriptFolder fixture and constructs the API, which runs the main chunk and reports any failure
 * through the error string. It then makes calls and checks the MIDI sent into the buffer, the
 * console lines taken with drain, the widgets reported to a listener, or globals read back. MIDI
 * is compared as hex byte strings, so 90 3c 64 is a note-on on channel 1, note 60, velocity 100.
 * The later tests cover time budgets, the sandbox and misbehaving scripts.
 */
#include "scripting/LuaAPI.h"
#include "ScriptFolder.h"
#include "recognition/NoteState.h"

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
struct Declaration
{
    std::string kind, name;
    int group;
    double minimum, maximum, step;
    std::vector<std::string> items;
};

// Records every widget declaration in call order; text and file entries keep only a name and a
// group, with a zero range.
class RecordingListener : public LuaAPI::Listener
{
public:
    void addText(const juce::String& text, int group) override { add("text", text, group); }
    void addKnob(const juce::String& name, double minimum, double maximum, double step, int group) override
    {
        declarations.push_back({"knob", name.toStdString(), group, minimum, maximum, step, {}});
    }
    void addList(const juce::String& name, int group, const juce::StringArray& items) override
    {
        Declaration d{"list", name.toStdString(), group, 0, 0, 0, {}};
        for (const auto& item : items)
            d.items.push_back(item.toStdString());
        declarations.push_back(d);
    }
    void addFile(const juce::String& name, int group) override { add("file", name, group); }

    std::vector<Declaration> declarations;

private:
    void add(const char* kind, const juce::String& name, int group)
    {
        declarations.push_back({kind, name.toStdString(), group, 0, 0, 0, {}});
    }
};

class LuaAPITest : public ::testing::Test
{
protected:
    // error is cleared first, so that each load reports only its own main-chunk failure.
    std::unique_ptr<LuaAPI> load(const juce::String& source)
    {
        error = {};
        return std::make_unique<LuaAPI>(folder.write("script.lua", source), folder.get(), error);
    }

    ScriptFolder folder;
    juce::String error;
};

TEST_F(LuaAPITest, ScriptWithoutCallbacksAnswersFalseEverywhereButStillEmitsDelayedMessages)
{
    // Note's fourth argument is a delay. It queues the message even from the main chunk, where a
    // message without a delay would be dropped.
    auto api = load("Note(1, 60, 100, 0)\nx = 1");
    EXPECT_TRUE(error.isEmpty());

    juce::String description = "kept", link = "kept";
    juce::MidiBuffer out;
    NoteState notes;
    float spectrum[4] = {};
    // Absent callbacks return false and leave the caller's strings and buffer untouched.
    EXPECT_FALSE(api->start(0.0, description, link));
    EXPECT_EQ(description, "kept");
    EXPECT_FALSE(api->note(0.0, 1, 60, 100, out));
    EXPECT_FALSE(api->bend(0.0, 1, 1.0, out));
    EXPECT_FALSE(api->control(0.0, 1, 7, 1, out));
    EXPECT_FALSE(api->generateSound(440.0, spectrum));
    EXPECT_FALSE(api->generateSound(440.0, 2, spectrum));
    EXPECT_FALSE(api->fileLoaded("f", {}));
    EXPECT_TRUE(out.isEmpty());

    // frame returns false because OnFrame is missing, yet it still emits the delayed note from the
    // main chunk: queued messages come out on a frame whether or not the callback exists.
    EXPECT_FALSE(api->frame(0.0, notes, 5.8f, false, out));
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3c 64"));
    EXPECT_FALSE(api->end(0.0));
}

TEST_F(LuaAPITest, MissingScriptFileRunsAsAnEmptyScript)
{
    // A file that does not exist is run as empty source: no error, and the global accessors still
    // work.
    LuaAPI api(folder.get().getChildFile("absent.lua"), folder.get(), error);
    EXPECT_TRUE(error.isEmpty());
    api.setGlobalNumber("Depth", 0.5);
    EXPECT_EQ(api.getGlobalNumber("Depth"), 0.5);
}

TEST_F(LuaAPITest, MidiFunctionsBuildMessagesAndIgnoreBadArguments)
{
    // Channels 1 to 16 become the low nibble of the status byte. Numbers given as text are
    // converted and fractions cut off, so '2', 60.9 and 100.7 send channel 2, note 60, velocity
    // 100. A velocity of zero, below zero or an explicit nil becomes a note-off with velocity 0,
    // and one above 127 is clamped. An out-of-range channel or note, a missing argument or a table
    // sends nothing.
    const struct
    {
        const char* call;
        std::vector<std::string> bytes;
    } cases[] = {
        {"Note(1, 60, 100)", {"90 3c 64"}},
        {"Note(1, 60, 0)", {"80 3c 00"}},
        {"Note(1, 60, -3)", {"80 3c 00"}},
        {"Note(1, 60, 200)", {"90 3c 7f"}},
        {"Note(16, 127, 1)", {"9f 7f 01"}},
        {"Note('2', 60.9, 100.7)", {"91 3c 64"}},
        {"Note(1, 60, nil)", {"80 3c 00"}},
        {"Note(1, 60, '0x10')", {"90 3c 10"}},
        {"Note(0, 60, 100)", {}},
        {"Note(17, 60, 100)", {}},
        {"Note(1, 128, 100)", {}},
        {"Note(1, -1, 100)", {}},
        {"Note(1, 60)", {}},
        {"Note({}, 60, 100)", {}},
        {"Note(1, 1e300, 100)", {}},
        {"Bend(1, 12)", {"e0 7f 7f"}},
        {"Bend(1, -12)", {"e0 01 00"}},
        {"Bend(1, 0)", {"e0 00 40"}},
        {"Bend(3, 100)", {"e2 7f 7f"}},
        {"Bend(1, 0/0)", {"e0 7f 7f"}},
        {"Bend(1)", {}},
        {"Bend(0, 1)", {}},
        {"Control(1, 7, '64')", {"b0 07 40"}},
        {"Control(1, 7, true)", {"b0 07 00"}},
        {"Control(1, 7, 'loud')", {"b0 07 00"}},
        {"Control(16, 1, -5)", {"bf 01 00"}},
        {"Control(1, 1, 300)", {"b0 01 7f"}},
        {"Control(1, 128, 1)", {}},
        {"Control(1, -1, 1)", {}},
        {"Control(1, 7)", {}},
    };

    // Bend maps -12 to 12 onto the 14-bit range, sent low byte first: 0 gives 8192 (00 40), -12
    // gives 1, and 12, anything above it or NaN gives 16383. Control clamps its value to 0 to 127
    // and turns non-numeric text and booleans into 0. A controller number outside 0 to 127 sends
    // nothing.
    for (const auto& c : cases)
    {
        auto api = load(juce::String("function OnNote(c, n, v) ") + c.call + " end");
        juce::MidiBuffer out;
        EXPECT_TRUE(api->note(0.0, 1, 60, 100, out)) << c.call;
        EXPECT_EQ(midiBytes(out), c.bytes) << c.call;
        // Messages from OnNote go straight into the buffer at sample position 0, and bad calls
        // leave no console line.
        EXPECT_THAT(samplePositions(out), ::testing::Each(0)) << c.call;
        EXPECT_THAT(drain(*api), IsEmpty()) << c.call;
    }
}

TEST_F(LuaAPITest, ImmediateMessagesOutsideTheMidiCallbacksAreDropped)
{
    // Sends without a delay only count inside the MIDI callbacks. From the main chunk, OnStart and
    // OnFileLoaded they vanish instead of waiting for a later frame.
    auto api = load("Note(1, 60, 100)\nfunction OnStart() Note(1, 61, 100) end\n"
                    "function OnFileLoaded() Control(1, 1, 1) end");
    juce::String description, link;
    api->start(0.0, description, link);
    api->fileLoaded("x", {});
    juce::MidiBuffer out;
    NoteState notes;
    api->frame(1000.0, notes, 5.0f, false, out);
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(LuaAPITest, DelayedMessagesComeOutOnceDueInSendingOrder)
{
    auto api = load("function OnNote(c, n, v) Note(c, n, v, 5) Control(c, 7, 1, 5) Note(c, n, 0, 1) end\n"
                    "function OnStart() Note(1, 40, 90, 250) end");
    juce::String description, link;
    // A delayed message is due at the call's time rounded to whole milliseconds plus the delay, so
    // OnStart at 1000 with a delay of 250 is due at 1250.
    api->start(1000.0, description, link);

    juce::MidiBuffer none;
    NoteState notes;
    // A delayed message never lands in the buffer of the call that sends it.
    api->note(10.4, 1, 60, 100, none);
    EXPECT_TRUE(none.isEmpty());

    juce::MidiBuffer out;
    api->frame(10.9, notes, 5.0f, false, out);
    EXPECT_TRUE(out.isEmpty());
    // A message comes out on the first frame whose time reaches its due time, here the note-off
    // due at 10 + 1 = 11.
    api->frame(11.0, notes, 5.0f, false, out);
    EXPECT_THAT(midiBytes(out), ElementsAre("80 3c 00")); // 1 ms after floor(10.4 + 0.5)

    out.clear();
    api->frame(14.99, notes, 5.0f, false, out);
    EXPECT_TRUE(out.isEmpty());

    api->frame(15.0, notes, 5.0f, false, out);
    // The note-on and the controller, both due at 15, keep the order in which they were sent, and
    // the note-off already emitted does not come out again.
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3c 64", "b0 07 01"));

    out.clear();
    api->frame(1249.9, notes, 5.0f, false, out);
    EXPECT_TRUE(out.isEmpty());
    api->frame(1250.0, notes, 5.0f, false, out);
    EXPECT_THAT(midiBytes(out), ElementsAre("90 28 5a"));
}

TEST_F(LuaAPITest, OwnerWhoseTimeStandsStillDiscardsDelayedMessages)
{
    auto api = load("function OnFrame(notes) Note(1, 60, 100, 5) Note(1, 61, 100) end");
    // With discarding on, delayed sends are thrown away while immediate ones still go out.
    api->setDelayedMessagesDiscarded(true);
    NoteState notes;
    for (int i = 0; i < 10000; ++i) // would pile up for good: frame time 0 never reaches a due time
    {
        juce::MidiBuffer out;
        api->frame(0.0, notes, 6.0f, false, out);
        ASSERT_THAT(midiBytes(out), ElementsAre("90 3d 64"));
    }
    juce::MidiBuffer later;
    // A frame far past every due time shows that nothing was kept from the ten thousand frames
    // before it.
    api->frame(1.0e9, notes, 6.0f, false, later);
    EXPECT_THAT(midiBytes(later), ElementsAre("90 3d 64"));
}

TEST_F(LuaAPITest, ZeroAndNegativeDelaysComeOutWithTheNextFrame)
{
    // Bend's third argument is a delay too, here 0, while -100 makes the note due at 400. Both are
    // already due at the next frame.
    auto api = load("function OnNote(c, n, v) Note(c, n, v, -100) Bend(c, 0, 0) end");
    juce::MidiBuffer out;
    NoteState notes;
    api->note(500.0, 1, 60, 100, out);
    EXPECT_TRUE(out.isEmpty());
    api->frame(500.0, notes, 5.0f, false, out);
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3c 64", "e0 00 40")); // due at 400 and 500
}

TEST_F(LuaAPITest, PrintJoinsTextsWithBlanksAndTheQueueKeepsTheNewestFive)
{
    // Print joins its arguments with single blanks using the current global tostring, so both a
    // __tostring metamethod and a replaced tostring apply. Six lines are printed, but the queue
    // keeps only the newest five, so the first is lost and the empty line from Print() comes
    // first.
    auto api = load("function OnStart()\n"
                    "  Print('a', 1, nil)\n"
                    "  Print()\n"
                    "  Print(true, 2.5)\n"
                    "  Print(setmetatable({}, {__tostring = function() return 'meta' end}))\n"
                    "  local old = tostring\n"
                    "  tostring = function(v) return 'x' .. old(v) end\n"
                    "  Print(1)\n"
                    "  Print('last')\n"
                    "end");
    juce::String description, link;
    api->start(0.0, description, link);
    EXPECT_THAT(drain(*api), ElementsAre("", "true 2.5", "meta", "x1", "xlast"));
}

// The console shows every byte a script prints: a NUL and each byte of no well-formed UTF-8 sequence as a
// mark of its own, which takes nothing after it with it.
TEST_F(LuaAPITest, TheConsoleShowsEveryPrintedByteAndMarksWhatIsNoText)
{
    // nul and bad are the marks for a NUL byte and for a byte outside any well-formed sequence; e
    // is a valid two-byte character that must pass through unchanged.
    const std::string nul = "\xe2\x90\x80", bad = "\xef\xbf\xbd", e = "\xc3\xa9";
    const struct
    {
        const char* onNote;
        std::string shown; // the console's lines joined
    } cases[] = {
        {"print('a\\0b')", "a" + nul + "b"},
        {"print('a\\255b')", "a" + bad + "b"},
        {"print('\\226\\130A')", bad + bad + "A"},            // a sequence cut short
        {"print('\\192\\128z')", bad + bad + "z"},            // an overlong form
        {"print('\\237\\160\\128!')", bad + bad + bad + "!"}, // a surrogate
        {"print('\\195\\169\\226\\130\\172\\240\\159\\152\\128')", e + "\xe2\x82\xac\xf0\x9f\x98\x80"},
        {"io.write('x\\0y\\255', '\\n')", "x" + nul + "y" + bad},
        {"io.stderr:write('\\0\\n')", nul},
        {"Print('a\\0b', '\\255')", "a" + nul + "b " + bad},
        {"error('a\\0b', 0)", "a" + nul + "b"},
        // Longer than a piece, with a character across the end of the stream's buffer.
        {"io.write('x', string.rep('\\195\\169', 600), '\\n')", "x" +
                                                                    [&]
                                                                    {
                                                                        std::string all;
                                                                        for (int i = 0; i < 600; ++i)
                                                                            all += e;
                                                                        return all;
                                                                    }()},
    };
    juce::MidiBuffer out;
    for (const auto& c : cases)
    {
        // The cases reach the console through print, io.write, io.stderr, Print and an error
        // message, and every path applies the same marking. Malformed input is marked byte by
        // byte: a three-byte start cut short after two bytes gives two marks before the A.
        auto api = load(juce::String("function OnNote() ") + c.onNote + " end");
        ASSERT_TRUE(error.isEmpty()) << error;
        api->note(0.0, 1, 60, 100, out);
        std::string shown;
        for (const auto& line : drain(*api))
            shown += line;
        EXPECT_EQ(shown, c.shown) << c.onNote;
    }
}

TEST_F(LuaAPITest, PrintWithATostringThatReturnsNoTextRaisesLuasError)
{
    auto api = load("function OnStart() tostring = function() return {} end Print('a') end");
    juce::String description, link;
    // start still returns true because OnStart exists; Lua's complaint about the non-text tostring
    // result becomes the single console line.
    EXPECT_TRUE(api->start(0.0, description, link));
    const auto lines = drain(*api);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(juce::String(lines[0]).endsWith("]:1: 'tostring' must return a string to 'print'"))
        << lines[0];
}

TEST_F(LuaAPITest, CallbackErrorsQueueLuasMessageAndStillCountAsPresent)
{
    auto api = load("function OnNote() error'boom' end");
    juce::MidiBuffer out;
    EXPECT_TRUE(api->note(0.0, 1, 60, 100, out));
    // The line is Lua's own message, with the chunk named after its source text and followed by
    // the line number.
    EXPECT_THAT(drain(*api), ElementsAre("[string \"function OnNote() error'boom' end\"]:1: boom"));
    EXPECT_TRUE(out.isEmpty());

    // What a callback sent before its error stays sent.
    auto partial = load("function OnNote() Note(1, 60, 9) error('late') end");
    // out is reused here; it is still empty because the first failing OnNote sent nothing.
    EXPECT_TRUE(partial->note(0.0, 1, 60, 100, out));
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3c 09"));
}

TEST_F(LuaAPITest, EveryCallbackReportsItsErrorAndTheObjectGoesOn)
{
    auto api = load("function OnStart() error('start') end\n"
                    "function OnEnd() error('end') end\n"
                    "function OnFrame() error('frame') end\n"
                    "function OnNote() error('note') end\n"
                    "function OnBend() error('bend') end\n"
                    "function OnControl() error('control') end\n"
                    "function OnFileLoaded() error('file') end\n"
                    "function OnGenerateSound() error('sound') end");
    juce::String description = "d", link = "l";
    juce::MidiBuffer out;
    NoteState notes;
    float spectrum[8] = {};
    // Every callback returns true despite its error and produces exactly one line ending in its
    // own word; the object keeps answering the calls that follow.
    const std::vector<std::pair<std::function<bool()>, std::string>> calls = {
        {[&] { return api->start(0.0, description, link); }, "start"},
        {[&] { return api->end(0.0); }, "end"},
        {[&] { return api->frame(0.0, notes, 5.0f, false, out); }, "frame"},
        {[&] { return api->note(0.0, 1, 60, 1, out); }, "note"},
        {[&] { return api->bend(0.0, 1, 1.0, out); }, "bend"},
        {[&] { return api->control(0.0, 1, 1, 1, out); }, "control"},
        {[&] { return api->fileLoaded("f", {"a"}); }, "file"},
        {[&] { return api->generateSound(100.0, spectrum); }, "sound"},
        {[&] { return api->generateSound(100.0, 1, spectrum); }, "sound"},
    };
    for (const auto& [call, word] : calls)
    {
        EXPECT_TRUE(call()) << word;
        const auto lines = drain(*api);
        ASSERT_EQ(lines.size(), 1u) << word;
        EXPECT_TRUE(juce::String(lines[0]).endsWith(": " + word)) << lines[0];
    }
    // A failing OnStart writes neither the description nor the link.
    EXPECT_EQ(description, "d");
    EXPECT_EQ(link, "l");
    EXPECT_TRUE(out.isEmpty());
}

TEST_F(LuaAPITest, CallbacksGetTheirArgumentsInOrderAndNoMore)
{
    // select('#', ...) counts the arguments each callback receives. OnEnd gets none, OnNote gets
    // channel, pitch and velocity, and OnBend gets channel and value. OnControl gets channel,
    // controller and value, and OnGenerateSound gets the frequency plus the index only when one is
    // passed. The time argument of each C++ call never reaches the script.
    auto api = load("local function show(name, ...) Print(name, select('#', ...), ...) end\n"
                    "function OnEnd(...) show('end', ...) end\n"
                    "function OnNote(...) show('note', ...) end\n"
                    "function OnBend(...) show('bend', ...) end\n"
                    "function OnControl(...) show('control', ...) end\n"
                    "function OnGenerateSound(...) show('sound', ...) end");
    juce::MidiBuffer out;
    float spectrum[8] = {};
    const std::vector<std::pair<std::function<bool()>, std::string>> calls = {
        {[&] { return api->end(0.0); }, "end 0"},
        {[&] { return api->note(0.0, 2, 61, 99, out); }, "note 3 2 61 99"},
        {[&] { return api->bend(0.0, 3, -1.5, out); }, "bend 2 3 -1.5"},
        {[&] { return api->control(0.0, 4, 7, 64, out); }, "control 3 4 7 64"},
        {[&] { return api->generateSound(440.5, spectrum); }, "sound 1 440.5"},
        {[&] { return api->generateSound(440.5, 6, spectrum); }, "sound 2 440.5 6"},
    };
    for (const auto& [call, line] : calls)
    {
        EXPECT_TRUE(call()) << line;
        EXPECT_THAT(drain(*api), ElementsAre(line));
    }
}

TEST_F(LuaAPITest, HostileScriptsBecomeMessagesNotCrashes)
{
    const struct
    {
        const char* name;
        const char* body;
        const char* expectedEnd;
    } cases[] = {
        {"infinite recursion", "local function f(x) return 1 + f(x) end f(1)", "stack overflow"},
        {"runaway allocation", "local s = 'x' while true do s = s .. s end", "not enough memory"},
        {"runaway table", "local t = {} for i = 1, 1e9 do t[i] = {} end", "not enough memory"},
        {"error inside an error handler",
         "local ok, e = xpcall(function() error('a') end, function(m) error('b') end) error(e, 0)",
         "error in error handling"},
        {"error value that is a table", "error(setmetatable({}, {__tostring = function() error('x') end}))",
         ""},
        {"error value that is a number", "error(42)", "42"},
        {"C stack overflow through metamethods",
         "local t = setmetatable({}, {}) getmetatable(t).__index = function(s, k) return s[k] end return t.x",
         "C stack overflow"},
        {"yield outside a coroutine", "coroutine.yield(1)", "attempt to yield from outside a coroutine"},
        {"failing finalizer",
         "setmetatable({}, {__gc = function() error('gc') end}) collectgarbage() collectgarbage()", ": gc)"},
    };

    for (const auto& c : cases)
    {
        // On the message thread's generous budget, so the limits of memory and stack end these.
        auto api = load(juce::String("function OnFileLoaded() ") + c.body + " end\n" +
                        "function OnControl(c, n, v) Control(c, n, v) end");
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;
        juce::MidiBuffer out;
        // Each failure becomes exactly one console line, and fileLoaded still returns true.
        EXPECT_TRUE(api->fileLoaded("f", {})) << c.name;
        const auto lines = drain(*api);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        // On a machine slow enough, the time budget may end the two long runs before their limit does.
        const bool stopped =
            juce::String(lines[0]).endsWith("and was stopped") &&
            (juce::String(c.name) == "infinite recursion" || juce::String(c.name) == "runaway table");
        EXPECT_TRUE(juce::String(lines[0]).endsWith(c.expectedEnd) || stopped) << c.name << ": " << lines[0];

        // The state is still usable afterwards.
        EXPECT_TRUE(api->control(0.0, 1, 7, 99, out)) << c.name;
        // OnControl still runs and sends, so the state has recovered from the overflow, the memory
        // error or the failed finalizer.
        EXPECT_THAT(midiBytes(out), ElementsAre("b0 07 63")) << c.name;
    }
}

// An endless loop in any callback, on either thread, ends that call after the thread's time budget with
// an error in the console; the object answers the next call as before.
TEST_F(LuaAPITest, EndlessLoopsEndAtTheTimeBudgetOfTheirThread)
{
    const char* const loop = "while true do end";
    juce::MessageManager::getInstance(); // this thread is the message thread
    const auto onOtherThread = [](std::function<bool()> work)
    {
        bool result = false;
        // Runs the call on a new thread and waits for it, so the API sees a thread other than the
        // message thread.
        std::thread thread([&] { result = work(); });
        thread.join();
        return result;
    };
    juce::String description, link;
    juce::MidiBuffer out;
    NoteState notes;
    notes.addNote(1, 60, 100);
    std::vector<float> spectrum(16, 0.0f);
    // The frame and MIDI callbacks take the audio budget even though they are called here on the
    // message thread. The other callbacks take the message-thread budget, but OnEnd called from
    // another thread takes the audio one.
    const struct
    {
        const char* callback;
        std::function<bool(LuaAPI&)> call;
        double budgetMs;
    } cases[] = {
        {"OnFrame", [&](LuaAPI& a) { return a.frame(5.0, notes, 5.0f, false, out); },
         LuaState::audioThreadBudgetMs},
        {"OnNote", [&](LuaAPI& a) { return a.note(0.0, 1, 60, 100, out); }, LuaState::audioThreadBudgetMs},
        {"OnBend", [&](LuaAPI& a) { return a.bend(0.0, 1, 0.5, out); }, LuaState::audioThreadBudgetMs},
        {"OnControl", [&](LuaAPI& a) { return a.control(0.0, 1, 7, 1, out); }, LuaState::audioThreadBudgetMs},
        {"OnStart", [&](LuaAPI& a) { return a.start(0.0, description, link); },
         LuaState::messageThreadBudgetMs},
        {"OnEnd", [&](LuaAPI& a) { return a.end(0.0); }, LuaState::messageThreadBudgetMs},
        // The last reference to a script's owner may go at the end of an audio block.
        {"OnEnd", [&](LuaAPI& a) { return onOtherThread([&] { return a.end(0.0); }); },
         LuaState::audioThreadBudgetMs},
        {"OnFileLoaded", [&](LuaAPI& a) { return a.fileLoaded("f", {"a"}); },
         LuaState::messageThreadBudgetMs},
        {"OnGenerateSound", [&](LuaAPI& a) { return a.generateSound(440.0, spectrum.data()); },
         LuaState::messageThreadBudgetMs},
    };
    for (const auto& c : cases)
    {
        // The loop runs only after the script has called the callback once, so each case also shows
        // that the next call runs normally again.
        auto api = load(juce::String("Calls = 0\nfunction ") + c.callback +
                        "() Calls = Calls + 1 if Calls == 2 then " + loop + " end end");
        ASSERT_TRUE(error.isEmpty()) << error;
        EXPECT_TRUE(c.call(*api)) << c.callback;

        const auto started = juce::Time::getMillisecondCounterHiRes();
        EXPECT_TRUE(c.call(*api)) << c.callback;
        const double took = juce::Time::getMillisecondCounterHiRes() - started;
        // The call must last at least 90 percent of the budget and end well before ten times the
        // budget plus a second, so the stop comes from the budget and not from some later limit.
        EXPECT_GE(took, c.budgetMs * 0.9) << c.callback;
        EXPECT_LT(took, c.budgetMs * 10.0 + 1000.0) << c.callback;
        const auto lines = drain(*api);
        ASSERT_EQ(lines.size(), 1u) << c.callback;
        // The message gives the budget in whole milliseconds.
        EXPECT_THAT(lines[0], ::testing::HasSubstr("ran longer than " + std::to_string((int)c.budgetMs) +
                                                   " ms and was stopped"));

        EXPECT_TRUE(c.call(*api)) << c.callback;
        // Calls reaches 3: the increment made before the stopped loop stands, and the third call
        // runs to its end.
        EXPECT_EQ(api->getGlobalNumber("Calls"), 3.0) << c.callback;
        EXPECT_THAT(drain(*api), IsEmpty()) << c.callback;
    }
}

// Ways around the budget: catching its error, looping in a coroutine or in an included file, removing
// the hook, and a loop in the main chunk or behind a global the interface reads.
TEST_F(LuaAPITest, EndlessLoopsCannotEscapeTheBudget)
{
    folder.write("Loop.lua", "while true do end");
    const struct
    {
        const char* name;
        const char* onNote;
    } cases[] = {
        {"caught with pcall", "while true do pcall(function() while true do end end) end"},
        {"caught with xpcall",
         "while true do xpcall(function() while true do end end, function(m) return m end) end"},
        {"in a coroutine", "coroutine.wrap(function() while true do end end)()"},
        {"in a coroutine that catches",
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
        {"in an included file", "while true do Include('Loop.lua') end"},
        {"after removing the hook", "pcall(debug.sethook) while true do end"},
    };
    for (const auto& c : cases)
    {
        // Whichever route the case takes, the last console line reports the stop. Catching with
        // pcall or xpcall, running in a coroutine, looping through an include, or calling the
        // blocked debug.sethook does not avoid the budget.
        auto api = load(juce::String("function OnNote() ") + c.onNote + " end");
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;
        juce::MidiBuffer out;
        EXPECT_TRUE(api->note(0.0, 1, 60, 100, out)) << c.name;
        const auto lines = drain(*api);
        ASSERT_FALSE(lines.empty()) << c.name;
        EXPECT_THAT(lines.back(), ::testing::HasSubstr("and was stopped")) << c.name;
    }

    auto chunk = load("while true do end");
    // The main chunk runs under a 5000 ms budget, and its stop is reported through the load error.
    EXPECT_THAT(error.toStdString(), ::testing::HasSubstr("ran longer than 5000 ms and was stopped"));
    juce::MidiBuffer out;
    // A stopped main chunk leaves no callbacks, so note returns false.
    EXPECT_FALSE(chunk->note(0.0, 1, 60, 100, out));

    auto reader = load(
        "setmetatable(_G, {__index = function(t) if rawget(t, 'Armed') then while true do end end end})");
    ASSERT_TRUE(error.isEmpty()) << error;
    // Empties whatever loading left in the console, so the count below sees only the lookup's
    // line.
    drain(*reader);
    reader->setGlobalNumber("Armed", 1.0);
    // Once Armed is set, looking up a missing global enters the looping __index, which is stopped;
    // the accessor then gives 0.
    EXPECT_EQ(reader->getGlobalNumber("Missing"), 0.0);
    const auto lines = drain(*reader);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("and was stopped"));
}

// Scripts cannot end the program, run commands or load native code; the rest of the libraries stays.
TEST_F(LuaAPITest, ScriptsCannotLeaveTheProcessesSandbox)
{
    // The file that os.execute or io.popen would create; as long as it is absent, neither command
    // ran.
    const auto marker = folder.get().getChildFile("ran");
    const juce::String markerPath = marker.getFullPathName();
    const struct
    {
        const char* name;
        juce::String onNote;
    } cases[] = {
        {"os.exit", "os.exit(3)"},
        {"os.execute", "os.execute('touch " + markerPath + "')"},
        {"io.popen", "io.popen('touch " + markerPath + "'):close()"},
        {"package.loadlib", "Found = package.loadlib('libm.so.6', 'cos') and 1 or 0"},
        {"debug.sethook", "debug.sethook()"},
    };
    for (const auto& c : cases)
    {
        // Each blocked function raises an error naming itself, which becomes the only console
        // line; Found stays unset because the assignment never completes.
        auto api = load("function OnNote() " + c.onNote + " end");
        ASSERT_TRUE(error.isEmpty()) << c.name << ": " << error;
        juce::MidiBuffer out;
        EXPECT_TRUE(api->note(0.0, 1, 60, 100, out)) << c.name;
        EXPECT_THAT(drain(*api),
                    ElementsAre(::testing::HasSubstr(std::string(c.name) + " is not available to scripts")))
            << c.name;
        EXPECT_FALSE(marker.exists()) << c.name;
        EXPECT_EQ(api->getGlobalNumber("Found"), 0.0) << c.name;
    }

    // require finds Lua files but no native modules, wherever the script points it.
    folder.write("helper.lua", "return {value = 7}");
    // Lua files still load through require from a path the script sets. With only two searchers
    // left, require('m') reports not found even with cpath pointed at system libraries, and its
    // message never mentions the native file. The other os, io, string and debug functions checked
    // here remain.
    auto api = load("package.path = '" + folder.get().getFullPathName() +
                    "/?.lua'\n"
                    "Value = require('helper').value\n"
                    "package.cpath = '/usr/lib/x86_64-linux-gnu/lib?.so.6;/lib/x86_64-linux-gnu/lib?.so.6'\n"
                    "local ok, e = pcall(require, 'm')\n"
                    "Message = e\n"
                    "Searchers = #package.searchers\n"
                    "Rest = type(os.time) .. type(io.open) .. type(string.format) .. type(debug.traceback)");
    ASSERT_TRUE(error.isEmpty()) << error;
    EXPECT_EQ(api->getGlobalNumber("Value"), 7.0);
    EXPECT_EQ(api->getGlobalNumber("Searchers"), 2.0);
    EXPECT_THAT(api->getGlobalString("Message").toStdString(), ::testing::HasSubstr("module 'm' not found"));
    EXPECT_THAT(api->getGlobalString("Message").toStdString(), ::testing::Not(::testing::HasSubstr("libm")));
    EXPECT_EQ(api->getGlobalString("Rest"), "functionfunctionfunctionfunction");
}

TEST_F(LuaAPITest, PrecompiledChunksAreRefusedEverywhere)
{
    // string.dump still works, but nothing loads what it makes: doctored bytecode could crash us.
    folder.write("dumped.lua", "");
    const juce::String dumped = folder.get().getChildFile("dumped.lua").getFullPathName();
    const juce::String modules = folder.get().getFullPathName() + "/?.lua";
    // A dumped function, both in memory and written to disk, is refused by load with or without
    // mode b, by loadfile, dofile and require, each time with a binary-chunk error. Text chunks
    // still load, and loadfile of the dump in text mode gives nil, which adds 0 to the 5.
    auto api =
        load("local f = io.open('" + dumped +
             "', 'wb')\n"
             "f:write(string.dump(function() return 1 end)); f:close()\n"
             "package.path = '" +
             modules +
             "'\n"
             "local function try(g) local ok, e = pcall(g); return ok and 'ran' or tostring(e) end\n"
             "Load = try(function() return assert(load(string.dump(function() end))) end)\n"
             "LoadMode = try(function() return assert(load(string.dump(function() end), 'x', 'b')) end)\n"
             "LoadFile = try(function() return assert(loadfile('" +
             dumped +
             "', 'b')) end)\n"
             "DoFile = try(function() return dofile('" +
             dumped +
             "') end)\n"
             "Require = try(function() return require('dumped') end)\n"
             "Text = load('return 2 + 3')() + (loadfile('" +
             dumped + "', 't', {}) == nil and 0 or -1)");
    ASSERT_TRUE(error.isEmpty()) << error;
    for (const char* name : {"Load", "LoadMode", "LoadFile", "DoFile", "Require"})
        EXPECT_THAT(api->getGlobalString(name).toStdString(), ::testing::HasSubstr("binary chunk")) << name;
    EXPECT_EQ(api->getGlobalNumber("Text"), 5.0);

    // A script file that is itself a precompiled chunk is refused when it loads.
    load(folder.get().getChildFile("dumped.lua").loadFileAsString());
    // Loading the dump as the script itself fails with the same binary-chunk message in error.
    EXPECT_THAT(error.toStdString(), ::testing::HasSubstr("binary chunk"));
}

TEST_F(LuaAPITest, HostileGlobalsMetatableCostsOnlyWhatItBlocks)
{
    auto api = load("function OnNote(c, n, v) Note(c, n + 1, v) end\n"
                    "setmetatable(_G, {__index = function(t, k) error('no global ' .. k, 0) end,\n"
                    "                  __newindex = function(t, k, v) error('read-only ' .. k, 0) end})");
    ASSERT_TRUE(error.isEmpty()) << error;
    const auto lines = drain(*api);
    // While loading, the API fetches each callback as a global, and each absent one triggers the
    // __index error as a console line; OnGenerateSound is the last fetched.
    EXPECT_FALSE(lines.empty()); // the absent callbacks could not be fetched
    EXPECT_EQ(lines.back(), "no global OnGenerateSound");

    juce::MidiBuffer out;
    // OnNote was defined before the metatable was set, so it was found and still works.
    EXPECT_TRUE(api->note(0.0, 1, 60, 100, out));
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3d 64"));

    // The accessors report the metamethod errors in the console and fall back to 0 or an empty
    // string.
    EXPECT_EQ(api->getGlobalNumber("Depth"), 0.0);
    EXPECT_THAT(drain(*api), ElementsAre("no global Depth"));
    api->setGlobalNumber("Depth", 1.0);
    EXPECT_THAT(drain(*api), ElementsAre("read-only Depth"));
    EXPECT_EQ(api->getGlobalString("Name"), "");
}

TEST_F(LuaAPITest, MainChunkFailuresLeaveAnObjectWithoutCallbacks)
{
    // A syntax error, a runtime error, a table error value (giving an empty message) and running
    // out of memory all abort the main chunk. Callbacks it defined before failing are not used,
    // yet globals can still be set and read.
    const struct
    {
        const char* source;
        const char* expectedError;
    } cases[] = {
        {"function OnNote(c, n, v) Note(c, n, v) end\nfunction (",
         "[string \"function OnNote(c, n, v) Note(c, n, v) end...\"]:2: <name> expected near '('"},
        {"function OnNote() end\nerror('stop')", "[string \"function OnNote() end...\"]:2: stop"},
        {"function OnNote() end\nerror({})", ""},
        {"function OnNote() end\nlocal s = 'x' while true do s = s .. s end", "not enough memory"},
    };
    for (const auto& c : cases)
    {
        auto api = load(c.source);
        EXPECT_EQ(error.toStdString(), c.expectedError) << c.source;
        juce::MidiBuffer out;
        EXPECT_FALSE(api->note(0.0, 1, 60, 100, out)) << c.source;
        EXPECT_TRUE(out.isEmpty());
        api->setGlobalNumber("Depth", 0.25);
        EXPECT_EQ(api->getGlobalNumber("Depth"), 0.25) << c.source;
    }
}

TEST_F(LuaAPITest, CallbacksArePresentOnlyAsFunctionsAndAreTakenOnce)
{
    // OnBend and OnControl are not functions and count as absent. OnNote is taken once at load, so
    // replacing it inside OnFrame does not change what note calls, and the velocity stays 1.
    auto api = load("OnBend = 5\nOnControl = {}\nOnNote = function(c, n, v) Note(c, n, 1) end\n"
                    "function OnFrame() OnNote = function(c, n, v) Note(c, n, 2) end end");
    juce::MidiBuffer out;
    NoteState notes;
    EXPECT_FALSE(api->bend(0.0, 1, 0.0, out));
    EXPECT_FALSE(api->control(0.0, 1, 1, 1, out));
    EXPECT_TRUE(api->frame(0.0, notes, 5.0f, false, out));
    EXPECT_TRUE(api->note(0.0, 1, 60, 100, out));
    EXPECT_THAT(midiBytes(out), ElementsAre("90 3c 01"));
}

TEST_F(LuaAPITest, StartCopiesOnlyTextsOfTheInfoTable)
{
    // Only text fields are copied back: numbers and booleans leave the old value, a field left
    // unset keeps it too, and values supplied by an __index metamethod count as set.
    const struct
    {
        const char* body;
        const char* description;
        const char* link;
    } cases[] = {
        {"info.description = 'Echo' info.link = 'http://x.example'", "Echo", "http://x.example"},
        {"info.description = 12 info.link = true", "old", "old"},
        {"info.description = 'Only'", "Only", "old"},
        {"setmetatable(info, {__index = function() return 'meta' end})", "meta", "meta"},
    };
    for (const auto& c : cases)
    {
        auto api = load(juce::String("function OnStart(info) ") + c.body + " end");
        juce::String description = "old", link = "old";
        EXPECT_TRUE(api->start(0.0, description, link));
        EXPECT_EQ(description, c.description) << c.body;
        EXPECT_EQ(link, c.link) << c.body;
    }
}

TEST_F(LuaAPITest, FrameHandsAtMostSevenActiveNotesAsPooledTables)
{
    auto api =
        load("function OnFrame(list)\n"
             "  count = #list\n"
             "  first = list[1]\n"
             "  Print(first.channel, first.pitch, first.velocity, first.frames, first.duration,\n"
             "        first.loudness, first.brightness, first.bend, first.harmonics, first.frequencies)\n"
             "  Print(list[7].pitch, list[8])\n"
             "end");
    NoteState notes;
    // Nine notes, the first on channel 3. With record 1 inactive, the seven notes handed over are
    // records 0 and 2 to 7, so list[7] has pitch 47.
    for (int i = 0; i < 9; ++i)
        notes.addNote(i == 0 ? 3 : 1, 40 + i, 90 + i);
    notes.notes[1].active = false; // an inactive record is skipped
    notes.notes[0].frames = 3;
    notes.notes[0].loudness = 0.5f;
    notes.notes[0].brightness = 0.25f;
    // After this pitch of 40.5 on note 40, the bend printed for the note is 0.5.
    notes.notes[0].pushPitch(40.5f);

    juce::MidiBuffer out;
    EXPECT_TRUE(api->frame(20.0, notes, 5.8f, false, out));
    EXPECT_EQ(api->getGlobalNumber("count"), 7.0);
    const auto lines = drain(*api);
    ASSERT_EQ(lines.size(), 2u);
    // duration is 3 x 5.8 formed in single precision
    EXPECT_TRUE(juce::String(lines[0]).startsWith("3 40 90 3 17.400001525879 ")) << lines[0];
    // harmonics and frequencies are nil because frame was called with its harmonics flag false.
    EXPECT_TRUE(juce::String(lines[0]).endsWith(" 0.5 0.25 0.5 nil nil")) << lines[0];
    EXPECT_EQ(lines[1], "47 nil"); // records 0 and 2..7: the eighth active note is left out
}

TEST_F(LuaAPITest, PooledTablesAreReusedAcrossBlocks)
{
    // The first frame stores list[1] and marks it; the second checks that the same table comes
    // back still marked, so pooled tables are neither replaced nor cleared between frames.
    auto api = load("function OnFrame(list)\n"
                    "  if first == nil then first = list[1] list[1].mark = 'kept' return end\n"
                    "  same = rawequal(first, list[1]) and 1 or 0\n"
                    "  mark = list[1].mark\n"
                    "end");
    NoteState notes;
    notes.addNote(1, 60, 100);
    juce::MidiBuffer out;
    api->frame(0.0, notes, 5.0f, false, out);
    api->frame(5.0, notes, 5.0f, false, out);
    EXPECT_EQ(api->getGlobalNumber("same"), 1.0);
    EXPECT_EQ(api->getGlobalString("mark"), "kept");
}

TEST_F(LuaAPITest, FrameWithHarmonicsPassesThemAndAppliesTheReturnedTable)
{
    auto api = load("function OnFrame(list)\n"
                    "  local n = list[1]\n"
                    "  Print(#n.harmonics, n.harmonics[1], n.frequencies[2])\n"
                    "  return {\n"
                    "    {pitch = 61.7, harmonics = {0.5, 0.25, 9}, frequencies = {111, 222}},\n"
                    "    {pitch = 99, harmonics = {1}, frequencies = {1}},\n"
                    "    {pitch = 62, harmonics = {'7', 3}, frequencies = {7, 333}},\n"
                    "    {pitch = '62', harmonics = {1}, frequencies = {1}},\n"
                    "    'not a table',\n"
                    "  }\n"
                    "end");
    NoteState notes;
    notes.addNote(1, 61, 100);
    notes.addNote(1, 62, 100);
    notes.notes[0].harmonics = {{1, 277.0, 2.0f}, {2, 554.0, 1.0f}};
    notes.notes[1].harmonics = {{1, 293.0, 2.0f}, {2, 587.0, 1.0f}, {3, 880.0, 0.5f}};

    juce::MidiBuffer out;
    // With the flag true, each note carries harmonics (amplitudes) and frequencies arrays, and the
    // returned table is applied. Entries are matched to notes by pitch cut to an integer and to
    // harmonics by index.
    EXPECT_TRUE(api->frame(0.0, notes, 5.0f, true, out));
    // #n.harmonics is 2, harmonics[1] is the first amplitude, 2, and frequencies[2] is the second
    // frequency, 554.
    EXPECT_THAT(drain(*api), ElementsAre("2 2 554"));

    // pitch 61.7 truncates to 61: both of its harmonics change, the third entry is beyond them
    EXPECT_EQ(notes.notes[0].harmonics[0].frequency, 111.0);
    EXPECT_EQ(notes.notes[0].harmonics[0].amplitude, 0.5f);
    EXPECT_EQ(notes.notes[0].harmonics[1].frequency, 222.0);
    EXPECT_EQ(notes.notes[0].harmonics[1].amplitude, 0.25f);
    // pitch 62: entry 1 has a string amplitude and is skipped, entry 2 applies
    EXPECT_EQ(notes.notes[1].harmonics[0].frequency, 293.0);
    EXPECT_EQ(notes.notes[1].harmonics[1].frequency, 333.0);
    EXPECT_EQ(notes.notes[1].harmonics[1].amplitude, 3.0f);
    // The third harmonic had no usable entry and keeps its values. The entry with the text pitch
    // '62' did not apply either, since the first harmonic stays at 293.
    EXPECT_EQ(notes.notes[1].harmonics[2].frequency, 880.0);
}

TEST_F(LuaAPITest, MidiSentFromOnFrameEntersTheNotesAndTheOutput)
{
    auto api = load("function OnFrame(list) if #list == 1 then Note(1, 64, 80) Note(1, 60, 0) end end");
    NoteState notes;
    notes.addNote(1, 60, 100);
    juce::MidiBuffer out;
    out.addEvent(juce::MidiMessage::controllerEvent(1, 1, 1), 0);
    // The note-on and note-off from OnFrame are appended after what the buffer already held, and
    // they also update notes: 64 is added and 60 removed.
    EXPECT_TRUE(api->frame(0.0, notes, 5.0f, false, out));
    EXPECT_THAT(midiBytes(out), ElementsAre("b0 01 01", "90 40 50", "80 3c 00"));
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_EQ(notes.notes[0].note, 64);
}

TEST_F(LuaAPITest, GlobalAccessorsKeepLuaTypesApart)
{
    auto api = load("Text = 'hello'\nNumberText = '12'\nNumber = 3.5\nFlag = true");
    EXPECT_EQ(api->getGlobalString("Text"), "hello");
    // Types are never converted: a number read as a string gives an empty string, and a numeric
    // string, a boolean or an absent global read as a number gives 0.
    EXPECT_EQ(api->getGlobalString("Number"), "");
    EXPECT_EQ(api->getGlobalNumber("Number"), 3.5);
    EXPECT_EQ(api->getGlobalNumber("NumberText"), 0.0);
    EXPECT_EQ(api->getGlobalNumber("Flag"), 0.0);
    EXPECT_EQ(api->getGlobalNumber("Absent"), 0.0);

    // Text is passed in and out as UTF-8, so non-ASCII characters survive the round trip.
    api->setGlobalString("Path", juce::CharPointer_UTF8("/tmp/caf\xc3\xa9.txt"));
    EXPECT_EQ(api->getGlobalString("Path"), juce::String(juce::CharPointer_UTF8("/tmp/caf\xc3\xa9.txt")));
    api->setGlobalNumber("Depth", 0.25);
    EXPECT_EQ(api->getGlobalNumber("Depth"), 0.25);
}

TEST_F(LuaAPITest, FileLoadedGetsItsFirstLineAtIndexZero)
{
    auto api =
        load("function OnFileLoaded(name, lines) Print(name, lines[0], lines[1], lines[2], #lines) end");
    // The lines reach the script zero-based, so # counts only from index 1 and gives 1 for two
    // lines.
    EXPECT_TRUE(api->fileLoaded("Source", {"first", "second"}));
    EXPECT_THAT(drain(*api), ElementsAre("Source first second nil 1"));
}

TEST_F(LuaAPITest, WidgetsAreDeclaredFromOnStartButNotFromTheMainChunkOrMidiCallbacks)
{
    // Widgets count only from OnStart; Early in the main chunk and the calls from OnNote and
    // OnFrame produce nothing. Knob defaults to group 0, a range of 0 to 1 and a step of 0.01,
    // also for nil arguments. Text and List take the group right after the name, and Text without
    // a label gives an empty name. Knob({}), Text(5, {}) and File() are ignored, while numbers
    // become text, so List(7) is named 7. A table item shows as ?.
    auto api = load("Knob('Early')\n"
                    "function OnStart()\n"
                    "  Knob('Depth')\n"
                    "  Knob('Rate', 2, -1, 5, 0.5)\n"
                    "  Knob('Nil', nil, nil)\n"
                    "  Knob({})\n"
                    "  Text(3, 'Heading')\n"
                    "  Text(4)\n"
                    "  Text(5, {})\n"
                    "  List('Mode', 2, 'up', 3, {})\n"
                    "  List(7)\n"
                    "  File('Source', 1)\n"
                    "  File()\n"
                    "end\n"
                    "function OnNote() Knob('Late') end\n"
                    "function OnFrame() File('Late') end");
    RecordingListener listener;
    api->addListener(&listener);
    juce::String description, link;
    api->start(0.0, description, link);
    juce::MidiBuffer out;
    NoteState notes;
    api->note(0.0, 1, 60, 1, out);
    api->frame(0.0, notes, 5.0f, false, out);

    const auto& d = listener.declarations;
    // Eight declarations remain: Depth, Rate, Nil, Heading, the nameless text, Mode, 7 and Source.
    ASSERT_EQ(d.size(), 8u);
    EXPECT_EQ(d[0].kind + d[0].name, "knobDepth");
    EXPECT_EQ(std::make_tuple(d[0].group, d[0].minimum, d[0].maximum, d[0].step),
              std::make_tuple(0, 0.0, 1.0, 0.01));
    EXPECT_EQ(std::make_tuple(d[1].group, d[1].minimum, d[1].maximum, d[1].step),
              std::make_tuple(2, -1.0, 5.0, 0.5));
    EXPECT_EQ(std::make_tuple(d[2].name, d[2].group, d[2].minimum, d[2].maximum, d[2].step),
              std::make_tuple(std::string("Nil"), 0, 0.0, 1.0, 0.01));
    EXPECT_EQ(d[3].kind + d[3].name, "textHeading");
    EXPECT_EQ(d[3].group, 3);
    EXPECT_EQ(d[4].kind + d[4].name, "text");
    EXPECT_EQ(d[4].group, 4);
    EXPECT_EQ(d[5].kind + d[5].name, "listMode");
    EXPECT_EQ(d[5].group, 2);
    EXPECT_THAT(d[5].items, ElementsAre("up", "3", "?"));
    EXPECT_EQ(d[6].kind + d[6].name, "list7");
    EXPECT_THAT(d[6].items, IsEmpty());
    EXPECT_EQ(d[7].kind + d[7].name, "fileSource");
    EXPECT_EQ(d[7].group, 1);
}

TEST_F(LuaAPITest, HarmonicAddsAGaussianPartialOnlyWhileASoundIsGenerated)
{
    auto api =
        load("Harmonic(440, 1, 10)\n"
             "function OnGenerateSound(f, index) Harmonic(f, 1, 10) Harmonic(f, 1, 0) Harmonic(f, 1, -5)\n"
             "  Harmonic(0, 1, 0) Harmonic(1e30, 1, 10) Harmonic(f) end");
    // Harmonic writes into the spectrum only during generateSound. A third argument of 0 or -5, a
    // frequency of 0 or 1e30 and missing arguments add nothing, so the nonzero bins come from the
    // single call with f, 1 and 10.
    std::vector<float> spectrum(LuaAPI::spectrumSize, 0.0f);
    EXPECT_TRUE(api->generateSound(440.0, 3, spectrum.data()));
    EXPECT_THAT(drain(*api), IsEmpty());

    int touched = 0, first = -1, last = -1, peak = 0;
    for (int i = 0; i < LuaAPI::spectrumSize; ++i)
    {
        ASSERT_FALSE(std::isnan(spectrum[(size_t)i])) << i;
        if (spectrum[(size_t)i] != 0.0f)
        {
            ++touched;
            first = first < 0 ? i : first;
            last = i;
            if (spectrum[(size_t)i] > spectrum[(size_t)peak])
                peak = i;
        }
    }
    EXPECT_EQ(touched, 58);
    EXPECT_GE(first, 2585);
    EXPECT_LE(last, 2645);
    EXPECT_EQ(peak, 2615);
    EXPECT_NEAR(spectrum[2615], 34455.0f, 5.0f);

    // Outside generateSound nothing is written.
    juce::MidiBuffer out;
    auto outside = load("function OnNote() Harmonic(440, 1, 10) end");
    outside->note(0.0, 1, 60, 1, out);
    EXPECT_THAT(drain(*outside), IsEmpty());
}

TEST_F(LuaAPITest, FinalizersRunningWhenTheStateClosesFindTheObjectIntact)
{
    auto api = load("Keep = setmetatable({}, {__gc = function()\n"
                    "  Print('bye') Note(1, 60, 1, 5) Knob('Late') File('Late')\n"
                    "end})");
    RecordingListener listener;
    api->addListener(&listener);
    // Destroying the API closes the Lua state and runs the finalizer; its Knob and File calls
    // reach no listener, and its Print and Note calls complete without a crash.
    api.reset();
    EXPECT_THAT(listener.declarations, IsEmpty());
}

TEST_F(LuaAPITest, IncludeRunsAHelperFromTheScriptsFolderAndSwallowsItsErrors)
{
    folder.write("Helpers/Chords.lua", "function Major(n) return n + 4 end");
    folder.write("Helpers/Broken.lua", "Before = 1\nerror('broken')\nAfter = 1");
    folder.write("Helpers/Syntax.lua", "function (");
    // Include runs files relative to the script's folder. A runtime error stops the helper after
    // its earlier lines. Syntax errors, a missing file and non-text arguments pass silently, with
    // no load error and no console line.
    auto api =
        load("Include('Helpers/Chords.lua')\nInclude('Helpers/Broken.lua')\nInclude('Helpers/Syntax.lua')\n"
             "Include('Helpers/Missing.lua')\nInclude({})\nInclude()\n"
             "function OnNote(c, n, v) Note(c, Major(n), v) end");
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_THAT(drain(*api), IsEmpty());
    EXPECT_EQ(api->getGlobalNumber("Before"), 1.0);
    EXPECT_EQ(api->getGlobalNumber("After"), 0.0);

    juce::MidiBuffer out;
    EXPECT_TRUE(api->note(0.0, 1, 60, 100, out));
    // OnNote uses Major from the included helper, so 60 + 4 sends note 64.
    EXPECT_THAT(midiBytes(out), ElementsAre("90 40 64"));
}

TEST_F(LuaAPITest, IncludingItselfEndsAtLuasNestingLimit)
{
    folder.write("Self.lua", "Depth = (Depth or 0) + 1\nInclude('Self.lua')");
    // Each nested Include raises Depth until Lua's nesting limit ends the chain, which passes
    // silently like any other Include error.
    auto api = load("Include('Self.lua')");
    EXPECT_TRUE(error.isEmpty()) << error;
    EXPECT_GT(api->getGlobalNumber("Depth"), 10.0);
}
} // namespace
