// The plug-in library under a host that does what real hosts do: state taken and given from worker
// threads with small stacks, blocks of any size, automation with the editor closed, damaged and
// large states.

#include "PluginHome.h"
#include "support/TestPaths.h"
#include "RawHost.h"
#include "recognition/GuitarAudioFixture.h"
#include "recognition/KnownTake.h"
#include "support/AllocationCounter.h"
#include "support/CraftedXml.h"
#include "support/NotewrightStateText.h"
#include "support/ThreadWithStack.h"

#include "app/SettingsFile.h"
#include "hosting/vst2/VSTPluginFormat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <dlfcn.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#ifdef TN_PLUGIN_LIBRARY

namespace
{
const juce::File pluginFile{TN_PLUGIN_LIBRARY};
// What the user reads, in the editor and the log, of a chunk the plug-in cannot take.
const juce::String stateRefused =
    "The host's restore of Tonverra's state failed: the state it handed over is not one Tonverra saved, or "
    "it is damaged. Tonverra kept the set-up it had, which a save of the host's project now stores in place "
    "of that state.";

// A home whose settings show the hosted plug-in of the fixture file among those the slots list.
void showHostedPlugin(PluginHome& home, const juce::String& fixture)
{
    juce::KnownPluginList shown;
    juce::OwnedArray<juce::PluginDescription> found;
    VSTPluginFormat().findAllTypesForFile(found, juce::String(TN_VST_FIXTURE_DIR) + "/" + fixture);
    ASSERT_EQ(found.size(), 1);
    shown.addType(*found[0]);
    juce::PropertySet settings;
    settings.setValue("eula-plugin", "1.0.0");
    settings.setValue("selectedplugins64", shown.createXml().get());
    ASSERT_TRUE(SettingsFile(home.home.settingsFile()).write(settings));
}

juce::String nestedState(int depth)
{
    return "<Tonverra>" + juce::String::repeatedString("<A>", depth) +
           juce::String::repeatedString("</A>", depth) + "</Tonverra>";
}

TEST(PluginUnderHost, DeeplyNestedStateIsRefusedWithOneErrorLineAndChangesNothing)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.setParameter(4, 1.0f); // bend range 12
    ASSERT_EQ(host.getText(effGetParamDisplay, 4), "12");

    // Plain nesting, and nesting hidden in comments or quotes from any reader but a conformant one.
    int refusals = 0;
    const auto expectRefused = [&](const juce::String& what)
    {
        EXPECT_EQ(host.getText(effGetParamDisplay, 4), "12") << what;
        EXPECT_EQ(home.countLogLines(stateRefused), ++refusals) << what;
    };
    host.setChunk(chunkOf(nestedState(30000)));
    expectRefused("plain");
    ASSERT_TRUE(onThreadWithStack(smallStackBytes, [&] { host.setChunk(chunkOf(nestedState(1000))); }));
    expectRefused("plain on a small stack");
    for (const auto& crafted : craftedNestings)
    {
        const auto state = [&](int depth)
        {
            return "<Tonverra>" + crafted.make(depth) + "</Tonverra>";
        };
        for (const int depth : craftedDepths)
        {
            host.setChunk(chunkOf(state(depth)));
            expectRefused(juce::String(crafted.trick) + " at " + juce::String(depth));
        }
        ASSERT_TRUE(onThreadWithStack(smallStackBytes,
                                      [&] { host.setChunk(chunkOf(state(craftedSmallStackDepth))); }));
        expectRefused(juce::String(crafted.trick) + " on a small stack");
    }

    // A state of an ordinary depth still restores from such a thread.
    ASSERT_TRUE(onThreadWithStack(
        smallStackBytes,
        [&] { host.setChunk(chunkOf("<Tonverra><VALUE name=\"pitchbendrange\" val=\"7\"/></Tonverra>")); }));
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "7");
}

// A host's saved state names its Notewright scripts by full path: one outside the user's Notewright folder
// (here it would write a file) does not run and leaves its slot empty, one inside does.
TEST(PluginUnderHost, AStateRunsOnlyScriptsOfTheNotewrightFolder)
{
    PluginHome home;
    const auto marker = home.home.folder.getChildFile("ran.txt");
    const auto script = [&](const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText(scriptWritingTo(marker));
        return file.getFullPathName();
    };
    const auto outside = script(home.home.folder.getChildFile("shared/Foreign.lua"));
    const auto inside = script(home.home.quorvane().getChildFile("Notewright/Mine.lua"));
    const auto stateNaming = [](const juce::String& path)
    {
        return chunkOf("<Tonverra><VALUE name=\"midiprocessor1\" val=\"" + notewrightStateNaming(path) +
                       "\"/></Tonverra>");
    };
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());

    host.setChunk(stateNaming(outside));
    EXPECT_FALSE(marker.exists());
    int refusals = 0;
    for (const auto& line : home.log())
        refusals += line.startsWith("Error: Notewright script " + outside) ? 1 : 0;
    EXPECT_EQ(refusals, 1);

    host.setChunk(stateNaming(inside));
    EXPECT_EQ(marker.loadFileAsString(), "ran");
}

// The value a chunk the plug-in handed back holds for a key, "" when it holds none.
juce::String chunkValue(const juce::MemoryBlock& chunk, const juce::String& key)
{
    if (chunk.getSize() <= 8)
        return {};
    const auto state = juce::parseXML(
        juce::String::fromUTF8(static_cast<const char*>(chunk.getData()) + 8, (int)chunk.getSize() - 9));
    if (state != nullptr)
        for (auto* value : state->getChildIterator())
            if (value->getStringAttribute("name") == key)
                return value->getStringAttribute("val");
    return {};
}

// A script that fails as the state loads leaves its slot disabled, and the state the plug-in hands back
// still names it with its values: mended, the same state brings it back.
TEST(PluginUnderHost, AFailingNotewrightKeepsItsStateUntilItWorksAgain)
{
    PluginHome home;
    const auto script = home.home.quorvane().getChildFile("Notewright/Transpose.lua");
    script.getParentDirectory().createDirectory();
    script.replaceWithText(rootScript(true));
    const auto saved = notewrightStateNaming(script.getFullPathName(), "root", 4.0);
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());

    host.setChunk(chunkOf("<Tonverra><VALUE name=\"midiprocessor1\" val=\"" + saved + "\"/></Tonverra>"));
    const auto kept = host.getChunk();
    EXPECT_EQ(chunkValue(kept, "midiprocessor1"), saved);

    const auto failures = [&]
    {
        int count = 0;
        for (const auto& line : home.log())
            count += line.contains("Notewright \"Transpose\" failed") ? 1 : 0;
        return count;
    };
    EXPECT_EQ(failures(), 1);

    script.replaceWithText(rootScript(false));
    host.setChunk(kept);
    // Running, the script writes its state itself: the same script and value.
    EXPECT_EQ(failures(), 1);
    EXPECT_EQ(chunkValue(host.getChunk(), "midiprocessor1"), saved);
}

TEST(PluginUnderHost, TwoThreadsSavingAtOnceEachGetAWholeChunk)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());

    // As a host's autosave on a worker thread meets its user-interface thread saving: each reads the
    // memory it was given before it asks again.
    std::atomic<int> damaged{0};
    const auto save = [&]
    {
        for (int i = 0; i < 2000; ++i)
        {
            void* data = nullptr;
            const auto size = host.getEffect().dispatch(effGetChunk, 0, 0, &data);
            const auto* bytes = static_cast<const char*>(data);
            const bool whole = size > 8 && bytes != nullptr &&
                               juce::ByteOrder::littleEndianInt(bytes) == 0x21324356u &&
                               (VstIntPtr)juce::ByteOrder::littleEndianInt(bytes + 4) + 9 == size;
            const auto xml =
                whole ? juce::parseXML(juce::String::fromUTF8(bytes + 8, (int)size - 9)) : nullptr;
            if (xml == nullptr || xml->getTagName() != "Tonverra" || xml->getNumChildElements() < 10)
                ++damaged;
        }
    };
    std::thread worker(save);
    save();
    worker.join();
    EXPECT_EQ(damaged.load(), 0);
}

// Notes, how many came out on and off, whether the instrument was heard, and where the host's own note
// came back, for the guitar take played through the host in blocks of the given sizes in turn.
struct Take
{
    std::vector<int> notesOn, notesOff;
    bool heard = false;
    std::vector<int> hostNotePositions, expectedHostNotePositions;
};

Take playGuitar(RawHost& host, const std::vector<int>& blockSizes)
{
    std::vector<float> guitar((size_t)(44100 * 2.5), 0.0f);
    guitar_audio::addPluck(guitar, 44100.0, 0.2, 52, 0.3, 1.0);
    guitar_audio::addPluck(guitar, 44100.0, 1.3, 57, 0.3, 2.1);

    Take take;
    onOtherThread(
        [&]
        {
            size_t block = 0;
            for (size_t at = 0; at < guitar.size(); ++block)
            {
                const int size =
                    (int)std::min((size_t)blockSizes[block % blockSizes.size()], guitar.size() - at);
                std::vector<std::pair<int, juce::MidiMessage>> hostMidi;
                if (block == 6)
                {
                    // Late in the block, inside a piece: it must come back at the same sample.
                    const int position = size * 3 / 4;
                    hostMidi.emplace_back(position, juce::MidiMessage::noteOn(16, 100, (juce::uint8)90));
                    take.expectedHostNotePositions.push_back(position);
                }
                host.process(guitar.data() + at, size, hostMidi);
                for (int i = 0; i < size; ++i)
                    take.heard = take.heard || std::abs(host.left[(size_t)i]) > 1.0e-4f;
                at += (size_t)size;
            }
        });

    for (const auto& blockEvents : host.takeMidi())
        for (const auto& event : blockEvents)
        {
            if (event.message.getChannel() == 16 && event.message.isNoteOn())
                take.hostNotePositions.push_back(event.position);
            else if (event.message.isNoteOn())
                take.notesOn.push_back(event.message.getNoteNumber());
            else if (event.message.isNoteOff())
                take.notesOff.push_back(event.message.getNoteNumber());
        }
    return take;
}

TEST(PluginUnderHost, BlocksOfAnySizeAreHeardAndTheirNotesComeOutInPlace)
{
    const struct
    {
        const char* name;
        int prepared;
        std::vector<int> sizes;
    } cases[] = {
        {"1", 512, {1}},
        {"2048", 2048, {2048}},
        {"4096", 4096, {4096}},
        {"mixed", 4096, {1, 4096, 300, 2048, 1023, 1025, 3000, 64}},
    };
    PluginHome home;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        // The guitar's own sound through the built-in effect, heard at once.
        host.setChunk(
            chunkOf("<Tonverra><VALUE name=\"effectplugin64\" val=\"Direct (Built-in)\"/></Tonverra>"));
        host.start(44100.0f, c.prepared);
        const auto take = playGuitar(host, c.sizes);
        EXPECT_EQ(take.notesOn, (std::vector<int>{52, 57}));
        EXPECT_EQ(take.notesOff, (std::vector<int>{52, 57}));
        EXPECT_TRUE(take.heard);
        EXPECT_EQ(take.hostNotePositions, take.expectedHostNotePositions);
    }
}

// The known take through the host in blocks of the given sizes in turn; each note at its block's start
// plus its position in the block.
std::vector<known_take::TimedNote> notesThroughHost(const std::vector<int>& sizes)
{
    RawHost host(pluginFile);
    EXPECT_TRUE(host.isOpen());
    host.start(44100.0f, *std::max_element(sizes.begin(), sizes.end()));
    const auto guitar = known_take::render(44100.0);
    std::vector<size_t> starts;
    onOtherThread(
        [&]
        {
            for (size_t at = 0, block = 0; at < guitar.size(); ++block)
            {
                const int size = (int)std::min((size_t)sizes[block % sizes.size()], guitar.size() - at);
                starts.push_back(at);
                host.process(guitar.data() + at, size);
                at += (size_t)size;
            }
        });
    std::vector<known_take::TimedNote> notes;
    const auto sent = host.takeMidi();
    for (size_t block = 0; block < sent.size() && block < starts.size(); ++block)
        for (const auto& event : sent[block])
            if (event.message.isNoteOnOrOff())
                notes.push_back({(double)(starts[block] + (size_t)event.position) / 44100.0,
                                 event.message.getNoteNumber(), event.message.isNoteOn()});
    return notes;
}

// A host's buffer size, fixed or changing from block to block, never changes which notes come out nor
// their order, and moves them by less than a block (of the larger of the two runs).
TEST(PluginUnderHost, SameNotesInTheSameOrderAtEveryBlockSize)
{
    PluginHome home;
    const auto reference = notesThroughHost({256});
    EXPECT_GE(known_take::accuracyOf(reference).recall, 0.7);
    const std::vector<int> cases[] = {
        {64}, {512}, {1024}, {4096}, {1, 4096, 300, 2048, 1023, 1025, 3000, 64}};
    for (const auto& sizes : cases)
    {
        SCOPED_TRACE("blocks of " + std::to_string(sizes.front()) + (sizes.size() > 1 ? " and others" : ""));
        const int largest = std::max(256, *std::max_element(sizes.begin(), sizes.end()));
        EXPECT_EQ(known_take::differenceOf(reference, notesThroughHost(sizes), largest / 44100.0), "");
    }
}

// Waits, without ever sending idle, until the parameter's text reads as expected or 5 s have passed.
bool waitForText(RawHost& host, int index, const juce::String& expected)
{
    for (int waited = 0; waited < 5000 && host.getText(effGetParamDisplay, index) != expected; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return host.getText(effGetParamDisplay, index) == expected;
}

TEST(PluginUnderHost, AutomationWithTheEditorClosedAppliesTheLatestValuesAndIsNotSentBack)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);
    const int echoesBefore = host.getAutomationCount();

    // 40,000 changes on two parameters from the processing thread, a block every ten.
    long allocations = 0;
    onOtherThread(
        [&]
        {
            for (int i = 0; i < 20000; ++i)
            {
                if (i % 10 == 0)
                    host.process(silence.data(), 256);
                std::optional<AllocationCounter> counter;
                if (AllocationCounter::isAvailable())
                    counter.emplace();
                host.setParameter(8, (float)(i % 100) / 100.0f);
                host.setParameter(9, (float)(i % 50) / 100.0f);
                if (counter)
                    allocations += counter->getCount();
            }
            host.setParameter(8, 0.25f);
            host.setParameter(9, 0.75f);
        });
    EXPECT_FLOAT_EQ(host.getParameter(8), 0.25f);
    EXPECT_TRUE(waitForText(host, 8, "25"));
    EXPECT_TRUE(waitForText(host, 9, "75"));
    EXPECT_EQ(allocations, 0); // the changes wait in fixed room, whatever their number
    EXPECT_EQ(host.getAutomationCount(), echoesBefore);

    // From the user-interface thread and from a worker the host's calls apply before they return.
    host.setParameter(4, 1.0f);
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "12");
    EXPECT_EQ(host.getAutomationCount(), echoesBefore);
    onOtherThread(
        [&] { host.setChunk(chunkOf("<Tonverra><VALUE name=\"pitchbendrange\" val=\"7\"/></Tonverra>")); });
    EXPECT_EQ(host.getText(effGetParamDisplay, 4), "7");
    // The host knows what it restored.
    EXPECT_EQ(host.getAutomationCount(), echoesBefore);
}

// A state the host hands over, on its user-interface thread or a worker, comes back as no automation
// (a host writing automation would record it as the user's moves), not even with the blocks after it;
// the values read back as restored. A controller the user moves afterwards still reaches the host.
TEST(PluginUnderHost, AStateTheHostRestoresIsNotToldBackAsAutomation)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);
    const auto stateWith = [](const char* bendRange, const char* gain)
    {
        return chunkOf(juce::String("<Tonverra><VALUE name=\"polyphony\" val=\"1\"/>"
                                    "<VALUE name=\"sustaintype\" val=\"2\"/>"
                                    "<VALUE name=\"velocitygain\" val=\"0.3\"/>"
                                    "<VALUE name=\"pitchbendtype\" val=\"1\"/>"
                                    "<VALUE name=\"pitchshift\" val=\"5\"/>"
                                    "<VALUE name=\"effectgain\" val=\"0.2\"/>"
                                    "<VALUE name=\"instrument-gain-cc\" val=\"20\"/>"
                                    "<VALUE name=\"pitchbendrange\" val=\"") +
                       bendRange + "\"/><VALUE name=\"instrumentgain\" val=\"" + gain + "\"/></Tonverra>");
    };
    const struct
    {
        const char* thread;
        bool onWorker;
        const char* bendRange;
        const char* gain;
        const char* gainText;
    } cases[] = {{"user-interface thread", false, "7", "0.25", "25"},
                 {"worker", true, "3", "0.5", "50"},
                 {"user-interface thread again", false, "11", "0.75", "75"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.thread);
        const int before = host.getAutomationCount();
        const auto state = stateWith(c.bendRange, c.gain);
        if (c.onWorker)
            onOtherThread([&] { host.setChunk(state); });
        else
            host.setChunk(state);
        for (int block = 0; block < 4; ++block)
            host.process(silence.data(), 256);
        EXPECT_EQ(host.getAutomationCount(), before);
        EXPECT_EQ(host.getText(effGetParamDisplay, 4), c.bendRange);
        EXPECT_EQ(host.getText(effGetParamDisplay, 8), c.gainText);
    }

    // The learned instrument-gain controller, moved by the user, is told.
    const int before = host.getAutomationCount();
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         host.getAutomationCount() == before && std::chrono::steady_clock::now() < until;)
    {
        host.process(silence.data(), 256, {{5, juce::MidiMessage::controllerEvent(1, 20, 100)}});
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(host.getAutomationCount(), before);
}

juce::String stateWithValue(const juce::StringArray& keys, const juce::String& value)
{
    juce::String text = "<Tonverra>";
    for (const auto& key : keys)
        text << "<VALUE name=\"" << key << "\" val=\"" << value << "\"/>";
    return text + "</Tonverra>";
}

const juce::StringArray performanceKeys{"velocitygain",   "instrumentgain", "effectgain",  "pitchbendtype",
                                        "pitchbendrange", "pitchshift",     "sustaintype", "polyphony"};
const char* const badValues[] = {"nan", "1e39", "3", "-5", "inf", "-1e30", "gain"};

TEST(PluginUnderHost, ParametersAnswerWithinZeroAndOneWhateverAStateHeld)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    for (const auto* bad : badValues)
    {
        SCOPED_TRACE(bad);
        host.setChunk(chunkOf(stateWithValue(performanceKeys, bad)));
        for (int index = 0; index < 10; ++index)
        {
            const float value = host.getParameter(index);
            EXPECT_TRUE(value >= 0.0f && value <= 1.0f) << "parameter " << index << ": " << value;
        }
    }
}

TEST(PluginUnderHost, BadValuesInAStateNeverReachTheAudio)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.start(44100.0f, 256);
    std::vector<float> guitar((size_t)44100, 0.0f);
    guitar_audio::addPluck(guitar, 44100.0, 0.1, 52, 0.3, 0.8);
    for (const auto* bad : badValues)
    {
        SCOPED_TRACE(bad);
        host.setChunk(chunkOf(stateWithValue(performanceKeys, bad)));
        bool finite = true;
        onOtherThread(
            [&]
            {
                for (size_t at = 0; at + 256 <= guitar.size(); at += 256)
                {
                    host.process(guitar.data() + at, 256);
                    for (size_t i = 0; i < 256; ++i)
                        finite = finite && std::isfinite(host.left[i]) && std::isfinite(host.right[i]);
                }
            });
        EXPECT_TRUE(finite);
    }
}

// Whatever size the plug-in's own save gives its state, the state restores: memory alone bounds it. A chunk
// that is no state of the plug-in's, or a damaged one, is told in true words, and the host hears that its
// restore failed; the plug-in keeps what it had.
TEST(PluginUnderHost, AStateOfAnySizeRestoresAndOneThatCannotBeTakenIsToldAndNotTaken)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());

    // Large states, such as those that keep a hosted instrument's own, restore in time that grows with
    // their size (the benchmark measures it); one past 8 MiB as well.
    for (const int values : {100000, 330000})
    {
        host.setParameter(4, 1.0f); // bend range 12
        const auto large = chunkOf(stateOfManyValues(values));
        EXPECT_EQ(host.setChunk(large), 1) << large.getSize();
        EXPECT_EQ(host.getText(effGetParamDisplay, 4), "9") << large.getSize();
        if (values == 330000)
            EXPECT_GT(large.getSize(), 8u * 1024u * 1024u);
    }

    host.setParameter(4, 1.0f);
    const auto state = chunkOf(stateOfManyValues(10));
    auto wrongMagic = state;
    static_cast<char*>(wrongMagic.getData())[0] ^= 0x5a;
    const struct
    {
        const char* name;
        juce::MemoryBlock chunk;
    } refused[] = {{"another plug-in's", juce::MemoryBlock("FXCH\0\0\0\0\0\0\0\0", 12)},
                   {"with a wrong magic number", wrongMagic},
                   {"cut short", juce::MemoryBlock(state.getData(), state.getSize() / 2)}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host.setChunk(c.chunk), 0);
        EXPECT_EQ(host.getText(effGetParamDisplay, 4), "12");
    }
    EXPECT_EQ(home.countLogLines(stateRefused), 3) << home.log().joinIntoString("\n");
    EXPECT_FALSE(home.log().joinIntoString("\n").contains("Could not save"));
}

// A hosted instrument whose state is 7 MiB, as a sampler keeping its samples there makes it: the host saves
// the plug-in's state, over 9 MiB with it, and at the reload of its project the instrument is given its
// state whole.
TEST(PluginUnderHost, AHostedInstrumentsLargeStateComesBackAtTheHostsReload)
{
    PluginHome home;
    ASSERT_NO_FATAL_FAILURE(showHostedPlugin(home, "fx_bigstate.so"));
    juce::MemoryBlock saved;
    {
        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        ASSERT_EQ(
            host.setChunk(chunkOf(
                "<Tonverra><VALUE name=\"instrumentplugin64\" val=\"TN Big State (VST)\"/></Tonverra>")),
            1);
        saved = host.getChunk();
    }
    ASSERT_GT(saved.getSize(), 9u * 1024u * 1024u);
    const auto instrumentState = chunkValue(saved, "instrumentstate64");
    ASSERT_TRUE(instrumentState.isNotEmpty());

    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    EXPECT_EQ(host.setChunk(saved), 1);
    void* library =
        dlopen((juce::String(TN_VST_FIXTURE_DIR) + "/fx_bigstate.so").toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the reload brought no instrument";
    const auto taken = reinterpret_cast<long (*)()>(dlsym(library, "fxBigStateTaken"));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken(), 7l * 1024 * 1024);
    dlclose(library);
    EXPECT_EQ(chunkValue(host.getChunk(), "instrumentstate64"), instrumentState);
    EXPECT_TRUE(home.log().contains("Set State: " + juce::String((juce::int64)saved.getSize()) + " bytes"));
}

// A hosted effect hands over a state that cannot be read: of a size no memory can hold or a negative one (a
// length it never set), or a size at no address. The host asking for the plug-in's state still gets it whole,
// holding that effect's state as it was handed in last, and the plug-in says why in its log.
TEST(PluginUnderHost, AHostedPluginsUnreadableStateCostsTheHostOnlyThatState)
{
    const struct
    {
        const char* name;
        const char* size; // TN_WILD_CHUNK_SIZE
        const char* at;   // TN_WILD_CHUNK_AT
    } cases[] = {{"2^40 bytes", "1099511627776", nullptr},
                 {"negative size", "-5", nullptr},
                 {"a size at no address", "100", "null"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PluginHome home;
        ASSERT_NO_FATAL_FAILURE(showHostedPlugin(home, "fx_wildchunk.so"));
        ASSERT_EQ(setenv("TN_WILD_CHUNK_SIZE", c.size, 1), 0);
        if (c.at != nullptr)
            ASSERT_EQ(setenv("TN_WILD_CHUNK_AT", c.at, 1), 0);

        RawHost host(pluginFile);
        ASSERT_TRUE(host.isOpen());
        const auto kept = juce::MemoryBlock("MINE", 4).toBase64Encoding();
        host.setChunk(chunkOf("<Tonverra><VALUE name=\"effectplugin64\" val=\"TN Wild Chunk (VST)\"/>"
                              "<VALUE name=\"effectstatename64\" val=\"TN Wild Chunk\"/>"
                              "<VALUE name=\"effectstate64\" val=\"" +
                              kept + "\"/></Tonverra>"));
        const auto chunk = host.getChunk();
        unsetenv("TN_WILD_CHUNK_SIZE");
        unsetenv("TN_WILD_CHUNK_AT");
        EXPECT_EQ(chunkValue(chunk, "effectplugin64"), "TN Wild Chunk (VST)");
        EXPECT_EQ(chunkValue(chunk, "effectstate64"), kept);
        EXPECT_TRUE(home.log().joinIntoString("\n").contains(
            "plug-in TN Wild Chunk (VST) handed over a state that could not be read"))
            << home.log().joinIntoString("\n");
    }
}

TEST(PluginUnderHost, APitchShiftChangeReachesTheHostAsOneAllNotesOffPerChannel)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    host.start(44100.0f, 256);
    const std::vector<float> silence(256, 0.0f);
    std::map<int, int> allNotesOff; // per channel
    const auto countAllNotesOff = [&]
    {
        for (const auto& blockEvents : host.takeMidi())
            for (const auto& event : blockEvents)
                if (event.message.isControllerOfType(123))
                    ++allNotesOff[event.message.getChannel()];
    };
    onOtherThread(
        [&]
        {
            for (int i = 0; i < 4; ++i)
                host.process(silence.data(), 256);
            host.takeMidi();

            // A real-time host's value waits for the plug-in's loop, however long a busy machine keeps
            // it: blocks go on as a host's would until the messages came, and a few more show no second.
            host.setParameter(5, 36.0f / 48.0f); // shift +12
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (allNotesOff.size() < 16 && std::chrono::steady_clock::now() < until)
            {
                host.process(silence.data(), 256);
                countAllNotesOff();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (int i = 0; i < 8; ++i)
                host.process(silence.data(), 256);
            countAllNotesOff();
        });
    ASSERT_EQ(allNotesOff.size(), 16u);
    for (const auto& [channel, count] : allNotesOff)
        EXPECT_EQ(count, 1) << "channel " << channel;
}

TEST(PluginUnderHost, ParametersBeyondTheTenAreNamedUndefined)
{
    PluginHome home;
    RawHost host(pluginFile);
    ASSERT_TRUE(host.isOpen());
    for (const int index : {10, 11, 255})
    {
        EXPECT_EQ(host.getText(effGetParamName, index), "Undefined") << index;
        EXPECT_EQ(host.getText(effGetParamDisplay, index), "Undefined") << index;
    }
    EXPECT_EQ(host.getText(effGetParamName, 9), "Effect Gain");
}
} // namespace

#endif
