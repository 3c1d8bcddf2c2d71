/*
 * These tests drive PluginManager instances that ManagerFixture creates on demand, one for
 * instruments and one for effects, against a started controller. Each test loads, reloads or
 * unloads plug-ins, then checks the processor on the matching plug-in host through installed(),
 * the project values the manager wrote under keys built by makeKey, and the "Loaded" log lines.
 * Hosted fixture plug-ins only appear in a manager's list after showPlugins has written them into
 * the global settings, so showPlugins must come before reloadPlugins. takeEffectStateCalls reads
 * and clears a call record kept inside the test effect's library once the manager has loaded it.
 */
#include "PluginManagerTestSupport.h"
#include "instruments/BuiltinPlugin.h"

#include <dlfcn.h>

namespace
{
// Matches on the plain name, not the identifier with its format suffix. A miss is a non-fatal
// failure that returns an empty description, so the test goes on and the following load receives
// that empty description.
juce::PluginDescription listed(PluginManager& manager, const juce::String& name)
{
    for (const auto& d : manager.getPluginList().getTypes())
        if (d.name == name)
            return d;
    ADD_FAILURE() << "not listed: " << name;
    return {};
}

// A reference has no empty value to return, so a miss throws instead; gtest reports the uncaught
// exception as a failure of the running test.
BuiltinPlugin& builtinNamed(PluginManager& manager, const juce::String& name)
{
    for (auto* b : manager.getBuiltins())
        if (b->name == name)
            return *b;
    throw std::runtime_error("no such built-in");
}

// What the test effect's library saw of its state and its resumption since it was last asked.
juce::String takeEffectStateCalls()
{
    // RTLD_NOLOAD only finds the library if it is already loaded, so the test never opens a fresh
    // copy with an empty record. The dlopen raises the library's reference count, and the dlclose
    // below lowers it again.
    void* library = dlopen(fixturePlugin("fx_effect").toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr)
        return "<not loaded>";
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(library, "fxStateCalls"));
    auto clear = reinterpret_cast<void (*)()>(dlsym(library, "fxClearStateCalls"));
    // Both symbols are optional. The text is copied into result before clear() runs, so the
    // returned value does not depend on the record after it is cleared.
    const juce::String result = calls != nullptr ? calls() : "<no record>";
    if (clear != nullptr)
        clear();
    dlclose(library);
    return result;
}
} // namespace

TEST(PluginManager, BuiltinsInTheirOrder)
{
    ManagerFixture f;
    juce::StringArray instruments, effects;
    for (auto* b : f.manager(true).getBuiltins())
        instruments.add(b->getIdentifier());
    for (auto* b : f.manager(false).getBuiltins())
        effects.add(b->getIdentifier());
    EXPECT_EQ(instruments,
              juce::StringArray({"Test Piano (Built-in)", "vxm EPiano (Built-in)", "vxm Piano (Built-in)",
                                 "vxm JX10 Analog Synth (Built-in)", "vxm DX10 FM Synth (Built-in)"}));
    EXPECT_EQ(effects, juce::StringArray({"Direct (Built-in)"}));
    // A key joins the manager's kind, the given word and "64", so the instrument and effect
    // managers never share a project key.
    EXPECT_EQ(f.manager(true).makeKey("state"), "instrumentstate64");
    EXPECT_EQ(f.manager(false).makeKey("plugin"), "effectplugin64");
}

TEST(PluginManager, FirstStartLoadsTheTestPianoAndNoEffect)
{
    ManagerFixture f;
    // With no stored identifier, the instrument manager falls back to the Test Piano built-in,
    // whose processor names itself "Quorvane Sampler". The effect slot stays empty.
    f.manager(true).reloadPlugins();
    f.manager(false).reloadPlugins();

    ASSERT_NE(f.installed(true), nullptr);
    EXPECT_EQ(f.installed(true)->getName(), "Quorvane Sampler");
    EXPECT_EQ(f.project("instrumentplugin64"), "Test Piano (Built-in)");
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(f.loggedLoads(), juce::StringArray({"Loaded instrument: Test Piano (Built-in)"}));

    // Reloading keeps what is installed: no save, no new load, no log line.
    const auto piano = f.installed(true);
    // A marker in the state-name key reveals any save. A reload that finds a processor already
    // installed must leave the marker, the processor and the log unchanged.
    f.controller().setProjectValue("instrumentstatename64", "untouched");
    f.manager(true).reloadPlugins();
    EXPECT_EQ(f.installed(true), piano);
    EXPECT_EQ(f.project("instrumentstatename64"), "untouched");
    EXPECT_EQ(f.loggedLoads().size(), 1);
}

TEST(PluginManager, ListsOnlyThePluginsOfItsKindAlphabetically)
{
    ManagerFixture f;
    // fx_shell yields three descriptions split by kind: Beta is an instrument, and Alpha and Gamma
    // are effects. The lists below are sorted by identifier.
    f.showPlugins({"fx_synth", "fx_effect", "fx_shell", "fx_printer"});
    f.manager(true).reloadPlugins();
    f.manager(false).reloadPlugins();

    // An identifier is the name followed by the format in brackets, for example "TN Test Effect
    // (VST)".
    const auto names = [](PluginManager& m)
    {
        juce::StringArray result;
        for (const auto& d : m.getPluginList().getTypes())
            result.add(PluginManager::getPluginIdentifier(d));
        return result;
    };
    EXPECT_EQ(names(f.manager(true)), juce::StringArray({"Shell Beta (VST)", "TN Test Synth (VST)"}));
    EXPECT_EQ(names(f.manager(false)), juce::StringArray({"Shell Alpha (VST)", "Shell Gamma (VST)",
                                                          "TN Printer (VST)", "TN Test Effect (VST)"}));
}

TEST(PluginManager, LoadsAHostedPluginAndKeepsItsStateAndProgram)
{
    ManagerFixture f;
    f.showPlugins({"fx_effect"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    const auto description = listed(effects, "TN Test Effect");

    ASSERT_EQ(effects.loadPlugin(description), "");
    auto processor = f.installed(false);
    ASSERT_NE(processor, nullptr);
    EXPECT_FALSE(processor->isBuiltIn());
    EXPECT_TRUE(effects.isShowable());
    EXPECT_TRUE(effects.isCurrentPlugin(description));
    EXPECT_EQ(f.project("effectplugin64"), "TN Test Effect (VST)");
    EXPECT_EQ(f.loggedLoads(), juce::StringArray({"Loaded effect: TN Test Effect (VST)"}));

    effects.selectProgramByName("Loud");
    EXPECT_EQ(effects.getCurrentProgramName(), "Loud");

    // Unloading clears the plug-in identifier but stores the state: the plug-in's plain name, its
    // program name, and JUCE's base64 text of a byte count and a dot followed by the encoded data.
    effects.unload();
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(f.project("effectplugin64"), "");
    EXPECT_EQ(f.project("effectstatename64"), "TN Test Effect");
    EXPECT_EQ(f.project("effectprogramname64"), "Loud");
    EXPECT_TRUE(f.project("effectstate64").matchesWildcard("*.*", false));

    // A new instance comes back with the stored program.
    ASSERT_EQ(effects.loadPlugin(description), "");
    // A fresh processor comes back, and its "Loud" program is restored from the stored project
    // values, not carried over from the old instance.
    EXPECT_NE(f.installed(false), processor);
    EXPECT_EQ(effects.getCurrentProgramName(), "Loud");
}

// As hosts do: the state goes in before the plug-in is resumed, and both before the player can play it.
TEST(PluginManager, AHostedPluginGetsItsStateBeforeItIsResumedAndPlayed)
{
    ManagerFixture f;
    f.showPlugins({"fx_effect"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    const auto description = listed(effects, "TN Test Effect");
    ASSERT_EQ(effects.loadPlugin(description), "");
    effects.selectProgramByName("Loud");
    effects.unload();
    // Drains the calls recorded during the first load and unload, so the next take sees only the
    // reload.
    takeEffectStateCalls();

    ASSERT_EQ(effects.loadPlugin(description), "");
    // The record must start with the state call and then the resume, showing the state is restored
    // before resuming and before any processing.
    EXPECT_TRUE(takeEffectStateCalls().startsWith("CR")); // restored, then resumed, with no block yet
    EXPECT_EQ(effects.getCurrentProgramName(), "Loud");

    // The first block plays what was prepared: the plug-in is not suspended and resumed again.
    juce::AudioBuffer<float> block(2, 256);
    juce::MidiBuffer midi;
    f.installed(false)->processBuffer(block, 2, 2, f.controller().getEngine()->getSampleRate(), midi,
                                      nullptr);
    // An empty record after the first block means processing did not cause another state or resume
    // call.
    EXPECT_EQ(takeEffectStateCalls(), "");
}

TEST(PluginManager, RestoresTheStateThenTheProgramByName)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    // The test keeps the raw pointer so it can read program, value and restored directly.
    auto* synth = new ProgramsSynth({"Pad", "Lead", "Bass"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);

    juce::MemoryBlock state;
    // The two bytes are program 2 and value 42 in ProgramsSynth's state format. After the restore,
    // value is 42 but program is 1, because the stored program name "Lead" is selected after the
    // state is applied.
    state.append(std::vector<char>{2, 42}.data(), 2);
    f.controller().setProjectValue("instrumentstatename64", "Programs");
    f.controller().setProjectValue("instrumentstate64", state.toBase64Encoding());
    f.controller().setProjectValue("instrumentprogramname64", "Lead");
    instruments.restoreState();
    EXPECT_EQ(synth->value, 42);
    EXPECT_EQ(synth->program, 1); // the program named after the state wins

    // A state stored for another plug-in, or none at all, is not applied.
    for (const auto& [name, text] : {std::pair<const char*, juce::String>{"Other", state.toBase64Encoding()},
                                     {"programs", state.toBase64Encoding()},
                                     {"Programs", ""}})
    {
        f.controller().setProjectValue("instrumentstatename64", name);
        f.controller().setProjectValue("instrumentstate64", text);
        synth->restored = 0;
        instruments.restoreState();
        EXPECT_EQ(synth->restored, 0) << name;
    }
}

TEST(PluginManager, TheProjectHoldsOneStatePerKind)
{
    ManagerFixture f;
    f.showPlugins({"fx_effect", "fx_printer"});
    auto& effects = f.manager(false);
    effects.reloadPlugins();
    const auto a = listed(effects, "TN Test Effect"), b = listed(effects, "TN Printer");

    ASSERT_EQ(effects.loadPlugin(a), "");
    effects.selectProgramByName("Loud");
    // Switching from a to b saves a's state. Switching back to a saves b's state over it, so a
    // returns with the Printer's name stored and its own program "Clean" rather than "Loud".
    ASSERT_EQ(effects.loadPlugin(b), "");
    EXPECT_EQ(f.project("effectstatename64"), "TN Test Effect");
    ASSERT_EQ(effects.loadPlugin(a), "");
    EXPECT_EQ(f.project("effectstatename64"), "TN Printer"); // b's state replaced a's
    EXPECT_EQ(effects.getCurrentProgramName(), "Clean");
}

TEST(PluginManager, AnEmptyStateClearsTheKeys)
{
    ManagerFixture f;
    auto& effects = f.manager(false);
    // Each key is pre-filled with "old" so the test can see whether unload overwrote it.
    for (const char* word : {"statename", "state", "programname"})
        f.controller().setProjectValue(effects.makeKey(word), "old");

    // Built-in 0 of the effect manager is Direct, whose state is empty. Unloading it must write
    // empty values rather than leave the earlier ones.
    ASSERT_EQ(effects.loadBuiltin(*effects.getBuiltins()[0]), "");
    effects.unload();
    for (const char* word : {"statename", "state", "programname"})
        EXPECT_EQ(f.project(effects.makeKey(word)), "") << word;
}

TEST(PluginManager, DirectIsNewOnEveryChoiceAndSynthesisersAreKept)
{
    ManagerFixture f;
    auto& effects = f.manager(false);
    auto& direct = *effects.getBuiltins()[0];
    ASSERT_EQ(effects.loadBuiltin(direct), "");
    const auto first = f.installed(false);
    EXPECT_TRUE(first->isBuiltIn());
    EXPECT_FALSE(effects.isShowable());
    ASSERT_EQ(effects.loadBuiltin(direct), "");
    // Direct gets a new processor on every load. The synth built-ins below reuse theirs, so
    // program 3 survives the switch to EPiano and back.
    EXPECT_NE(f.installed(false), first);
    EXPECT_EQ(f.installed(false)->getName(), "Direct");

    auto& instruments = f.manager(true);
    auto& piano = builtinNamed(instruments, "vxm Piano");
    ASSERT_EQ(instruments.loadBuiltin(piano), "");
    const auto pianoProcessor = f.installed(true);
    pianoProcessor->setCurrentProgram(3);
    ASSERT_EQ(instruments.loadBuiltin(builtinNamed(instruments, "vxm EPiano")), "");
    ASSERT_EQ(instruments.loadBuiltin(piano), "");
    EXPECT_EQ(f.installed(true), pianoProcessor);
    EXPECT_EQ(f.installed(true)->getCurrentProgram(), 3);
}

TEST(PluginManager, AStoredStateIsAppliedOnlyToThePluginItWasSavedFor)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    auto& piano = builtinNamed(instruments, "vxm Piano");
    ASSERT_EQ(instruments.loadBuiltin(piano), "");
    const auto pianoProcessor = f.installed(true);
    pianoProcessor->setCurrentProgram(4);
    instruments.unload();
    EXPECT_EQ(f.project("instrumentstatename64"), "vxm Piano");

    // The piano itself gets its state back...
    pianoProcessor->setCurrentProgram(1);
    ASSERT_EQ(instruments.loadBuiltin(piano), "");
    EXPECT_EQ(pianoProcessor->getCurrentProgram(), 4);

    // ...the EPiano ignores it and keeps its own program.
    ASSERT_EQ(instruments.loadBuiltin(builtinNamed(instruments, "vxm EPiano")), "");
    EXPECT_EQ(f.installed(true)->getName(), "vxm EPiano");
    // The stored state names "vxm Piano", so EPiano does not receive it and stays on program 0.
    EXPECT_EQ(f.installed(true)->getCurrentProgram(), 0);
}

TEST(PluginManager, SelectionFollowsTheStoredIdentifier)
{
    ManagerFixture f;
    f.showPlugins({"fx_synth"});
    auto& instruments = f.manager(true);

    f.controller().setProjectValue("instrumentplugin64", "TN Test Synth (VST)");
    instruments.reloadPlugins();
    EXPECT_EQ(f.installed(true)->getName(), "TN Test Synth");
    EXPECT_TRUE(instruments.isCurrentPlugin(instruments.getPluginList().getTypes()[0]));

    // An identifier that names nothing listed changes nothing.
    const auto synth = f.installed(true);
    // The host is closed first, because a reload with a processor installed keeps that processor.
    // An unknown identifier leaves the slot empty and does not rewrite the stored key.
    f.controller().getPluginHost(true).close();
    f.controller().setProjectValue("instrumentplugin64", "Gone Synth (VST)");
    instruments.reloadPlugins();
    EXPECT_EQ(f.installed(true), nullptr);
    EXPECT_EQ(f.project("instrumentplugin64"), "Gone Synth (VST)");
    f.controller().getPluginHost(true).setProcessor(synth, 2);
    instruments.reloadPlugins();
    // Even though the stored identifier names something else, a reload with a processor present
    // keeps it.
    EXPECT_EQ(f.installed(true), synth);

    // As after a project change (the host closed first): the stored built-in is loaded, and an
    // empty identifier unloads.
    f.controller().getPluginHost(true).close();
    f.controller().setProjectValue("instrumentplugin64", "vxm DX10 FM Synth (Built-in)");
    instruments.reloadPlugins();
    EXPECT_EQ(f.installed(true)->getName(), "vxm DX10");
    f.controller().setProjectValue("instrumentplugin64", "");
    instruments.reloadPlugins();
    EXPECT_EQ(f.installed(true), nullptr);
}

TEST(PluginManager, AFailedLoadLeavesTheSlotAndIdentifierEmpty)
{
    ManagerFixture f;
    auto& effects = f.manager(false);
    ASSERT_EQ(effects.loadBuiltin(*effects.getBuiltins()[0]), "");

    juce::PluginDescription missing;
    missing.name = "Missing";
    missing.pluginFormatName = "VST";
    missing.fileOrIdentifier = "/nonexistent/Missing.so";
    // Instance creation fails for a file that does not exist. The Direct loaded before it is gone
    // and the identifier is cleared, so a failed load does not fall back to the previous choice.
    EXPECT_EQ(effects.loadPlugin(missing), "Could not create plugin instance");
    EXPECT_EQ(f.installed(false), nullptr);
    EXPECT_EQ(f.project("effectplugin64"), "");
}

TEST(PluginManager, DamagedStoredStatesAreNotApplied)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    auto* synth = new ProgramsSynth({"Pad"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);
    f.controller().setProjectValue("instrumentstatename64", "Programs");

    // A byte count the data cannot hold (one that would ask for gigabytes among them), no count at all,
    // or an empty block.
    for (const juce::String state : {"4.", "3.AAA", "2000000000.AAAA", "x.AAAA", "-3.AAAA", "no dot", "0."})
    {
        synth->restored = 0;
        f.controller().setProjectValue("instrumentstate64", state);
        instruments.restoreState();
        EXPECT_EQ(synth->restored, 0) << state;
    }
    f.controller().setProjectValue("instrumentstate64", "2.AAA");
    instruments.restoreState();
    EXPECT_EQ(synth->restored, 1);
}

TEST(PluginManager, ProgramsByName)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    // Empty names are reported as "Unnamed program". A selection picks the first exact,
    // case-sensitive match, so "Lead" gives 1 rather than 3. Because each case starts from program
    // 2, the results show that "lead" and "Nothing" leave the synth on program 0.
    auto* synth = new ProgramsSynth({"", "Lead", "", "Lead"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);

    EXPECT_EQ(instruments.getCurrentProgramName(), "Unnamed program");
    const struct
    {
        const char* name;
        int program;
    } cases[] = {{"Lead", 1}, {"Unnamed program", 0}, {"lead", 0}, {"Nothing", 0}};
    for (const auto& c : cases)
    {
        synth->program = 2;
        instruments.selectProgramByName(c.name);
        EXPECT_EQ(synth->program, c.program) << c.name;
    }
}

TEST(PluginManager, ObserversHearOfEachProgramNameChangeOnce)
{
    ManagerFixture f;
    auto& instruments = f.manager(true);
    auto* synth = new ProgramsSynth({"A", "B", "A"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);
    CountingObserver observer, removed;
    instruments.addObserver(&observer);
    instruments.addObserver(&removed);
    instruments.removeObserver(&removed);

    // timerCallback compares the current program's name with the last one announced. Moving to
    // another index with the same name, 0 to 2 here, is not a change. The removed observer never
    // hears anything.
    instruments.timerCallback();
    EXPECT_EQ(observer.changes, 1); // "A" after nothing
    instruments.timerCallback();
    EXPECT_EQ(observer.changes, 1);
    synth->program = 2; // another program of the same name
    instruments.timerCallback();
    EXPECT_EQ(observer.changes, 1);
    synth->program = 1;
    instruments.timerCallback();
    EXPECT_EQ(observer.changes, 2);
    EXPECT_EQ(removed.changes, 0);

    // The timer itself announces a change within half a second.
    synth->program = 0;
    // Running the message loop for 700 ms lets the manager's own timer fire at least once without
    // a direct timerCallback call.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
    EXPECT_EQ(observer.changes, 3);
    instruments.removeObserver(&observer);
}

// The quit saved the state already: a plug-in whose state call is slow is not asked twice.
TEST(PluginManager, DestructionEmptiesTheSlotWithoutAskingForTheStateAgain)
{
    ManagerFixture f;
    f.manager(true);
    auto* synth = new ProgramsSynth({"One", "Two"});
    f.controller().getPluginHost(true).setProcessor(VSTHostProcessor::create(synth, true, true), 2);
    synth->program = 1;
    // Destroying the manager empties the host slot but writes no state keys, so they still read
    // the fixture's "<absent>" default.
    f.instruments.reset();
    EXPECT_EQ(f.installed(true), nullptr);
    EXPECT_EQ(f.project("instrumentstatename64"), "<absent>");
    EXPECT_EQ(f.project("instrumentprogramname64"), "<absent>");
}

// A run that leaves a hosted plug-in out (runs that loaded it ended uncleanly for a cause nothing named): the
// project's hosted choice stays unloaded with its choice and state, our own instruments load as ever, and
// the plug-in loads once the user chooses it again.
TEST(PluginManager, ARunWithoutHostedPluginsStillLoadsTheBuiltinsAndWhatTheUserChooses)
{
    ManagerFixture f;
    f.showPlugins({"fx_synth"});
    // The restore guard marks this identifier as left out, so reloadPlugins keeps the slot empty
    // and leaves the stored choice and state as they are. isLeftOut reports that case.
    f.controller().getRestoreGuard().leaveOut({"TN Test Synth (VST)"});
    auto& instruments = f.manager(true);

    f.controller().setProjectValue("instrumentplugin64", "TN Test Synth (VST)");
    f.controller().setProjectValue("instrumentstatename64", "TN Test Synth");
    const auto state = juce::MemoryBlock("STATE", 5).toBase64Encoding();
    f.controller().setProjectValue("instrumentstate64", state);
    instruments.reloadPlugins();
    EXPECT_EQ(f.installed(true), nullptr);
    EXPECT_TRUE(instruments.isLeftOut());
    EXPECT_EQ(f.project("instrumentplugin64"), "TN Test Synth (VST)");
    EXPECT_EQ(f.project("instrumentstate64"), state);

    f.controller().setProjectValue("instrumentplugin64", "vxm DX10 FM Synth (Built-in)");
    instruments.reloadPlugins();
    ASSERT_NE(f.installed(true), nullptr);
    EXPECT_EQ(f.installed(true)->getName(), "vxm DX10");

    // Loading the plug-in explicitly both installs it and removes it from the guard's left-out
    // list.
    ASSERT_EQ(instruments.loadPlugin(instruments.getPluginList().getTypes()[0]), "");
    ASSERT_NE(f.installed(true), nullptr);
    EXPECT_EQ(f.installed(true)->getName(), "TN Test Synth");
    EXPECT_FALSE(f.controller().getRestoreGuard().isLeftOut("TN Test Synth (VST)"));
}
