/*
 * Tests the controller's lifecycle in both shells (standalone and plug-in) through one
 * parameterised suite, plus one heartbeat test. Each test builds a ControllerFixture over a
 * temporary home, sometimes seeds files or project values first, then starts the controller. It
 * then reads back the controller's managers, project values and the log lines the fixture
 * collects. The tests cover the order of the start-up steps, the licence gate in front of the
 * services, and defaults applied through the setters. They also cover Notewright slots, repeated
 * service starts, and shutdown both explicit and by destruction.
 */
#include "ControllerTestSupport.h"

#include "app/SettingsFile.h"
#include "app/midiout/OutputRouteManager.h"
#include "app/midiout/PluginMidiMode.h"
#include "core/ProductInfo.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginManager.h"
#include "recognition/RecognitionPresetManager.h"
#include "scripting/LuaMidiProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using Shell = TonverraInterface::Shell;

// Builds the exact sequence of lines a first start writes, for expectLinesInOrder. The shell word,
// preset name and sensitivity are read from the running controller so the same list fits either
// shell. Sensitivity is cut to an integer percentage, so a preset sensitivity of 0.5 gives
// "Sensitivity: 50".
juce::StringArray initialiseLines(const ControllerFixture& f)
{
    auto& c = *f.controller;
    const auto preset = c.getRecognitionPresetManager()->getCurrentPreset();
    const auto name = c.isPlugin() ? juce::String("VST (1)") : juce::String("Standalone");
    return {"Tonverra 1.0.0 - " + name + " " + getWordSizeText(),
            "Settings file: " + f.home.settingsFile().getFullPathName(),
            "User Directory: " + f.home.quorvane().getFullPathName(),
            "Log file: " + c.getLogFile().getFullPathName(),
            "Init Begin",
            "Create Tactus Engine",
            "Create Audio System",
            "Start Tactus Engine",
            "Setup Tactus Engine",
            "Load Settings",
            "Recognition Enabled",
            c.isPlugin() ? "Starting Plugin MIDI Output Manager" : "Starting MIDI Output Manager",
            "Starting Instrument Manager",
            "Loaded instrument: Test Piano (Built-in)",
            "Starting Effect Manager",
            "Recognition Setup: " + preset.name,
            "Sensitivity: " + juce::String((int)(preset.sensitivity * 100.0f)),
            "Pitch Prediction: " + juce::String(preset.pitchPrediction),
            "Recognition: Polyphonic",
            "Sustain: 0",
            "Velocity: 0.5",
            "Velocity Curve: 0",
            "Pitch Bend Type: 0",
            "Pitch Bend Range: 2",
            "Pitch Shift: 0",
            "Instrument Gain: 50",
            "Effect Gain: 50",
            "Init End"};
}

// Empty on purpose: it only lets TEST_P tests receive the Shell parameter through GetParam().
class BothShells : public ::testing::TestWithParam<Shell>
{
};

// Runs every BothShells test twice, once per shell; the lambda gives the instances the readable
// names "Standalone" and "Plugin" in test output.
INSTANTIATE_TEST_SUITE_P(Controller, BothShells, ::testing::Values(Shell::standalone, Shell::plugin),
                         [](const auto& info)
                         { return info.param == Shell::plugin ? "Plugin" : "Standalone"; });

TEST_P(BothShells, InitialiseRunsItsStepsInOrderAndStartsTheShellsServices)
{
    ControllerFixture f(GetParam());
    f.start();
    auto& c = *f.controller;
    // The log file's name depends on the shell word, "VST" for the plug-in and "Standalone"
    // otherwise.
    EXPECT_EQ(c.getLogFile(), f.home.logFile(c.isPlugin() ? "VST" : "Standalone"));
    expectLinesInOrder(f.logLines(), initialiseLines(f));

    EXPECT_TRUE(c.isInitialised());
    EXPECT_EQ(c.getEngine()->getAudioSystem(), f.audio);
    EXPECT_EQ(c.getPlayer()->getTrackingKind(), 10);
    ASSERT_NE(c.getInstrumentManager(), nullptr);
    ASSERT_NE(c.getEffectManager(), nullptr);
    EXPECT_TRUE(c.getInstrumentManager()->isInstrumentManager());
    EXPECT_FALSE(c.getEffectManager()->isInstrumentManager());
    // Exactly one MIDI output service exists: an output route manager in the standalone shell, a
    // plug-in MIDI mode in the plug-in shell.
    EXPECT_EQ(c.getOutputRouteManager() != nullptr, !c.isPlugin());
    EXPECT_EQ(c.getPluginMidiMode() != nullptr, c.isPlugin());
    EXPECT_TRUE(c.getPlayer()->isMidiOutputEnabled());
    EXPECT_FALSE(c.getPlayer()->isRecognitionSuspended());
    // With default settings the instrument slot (true) holds the built-in piano, while the other
    // slot stays empty because no effect key is set.
    ASSERT_NE(c.getHostedProcessor(true), nullptr);
    EXPECT_EQ(c.getHostedProcessor(false), nullptr);
}

// One start says each thing once and spells it right: the tracked instrument (set, then prepared at the
// device's rate), a plug-in that is left out (however often the pages reload the slot) and a damaged
// set-up file (however often the set-ups are read again, as at each project switch).
TEST_P(BothShells, TheLogOfAStartSaysEachThingOnce)
{
    // Runs on the temporary home before the controller reads it. It writes settings that mark a
    // plug-in as left out, and a set-up file whose only unreadable token is "nan".
    const auto seed = [](const TemporaryHome& home)
    {
        juce::PropertySet settings;
        settings.setValue("leftoutplugins64", "TN Gone (VST)");
        SettingsFile(home.settingsFile()).write(settings);
        // A hand-edited set-up whose pitch prediction is no number.
        juce::StringArray tokens{"6", "3", "nan", "0.7"};
        for (int n = 0; n < 128; ++n)
            tokens.add("0.5");
        for (int n = 0; n < 128; ++n)
            tokens.add("0");
        tokens.addArray({"10", "40"});
        const auto folder = home.quorvane().getChildFile("TNRecognitionPresets");
        folder.createDirectory();
        folder.getChildFile("Mine.tnsetup").replaceWithText(tokens.joinIntoString(";"));
    };
    ControllerFixture f(GetParam(), 10, seed);
    auto& c = *f.controller;
    // Set before start so the instrument slot asks for the left-out plug-in and the start must
    // report it.
    c.setProjectValue("instrumentplugin64", "TN Gone (VST)");
    f.start();
    // Each pass repeats both situations that could say a thing again; the counts below must still
    // be one.
    for (int reload = 0; reload < 2; ++reload)
    {
        c.getInstrumentManager()->reloadPlugins(); // as each page that shows the slot does
        c.startServices();                         // as a project switch does
    }

    const auto lines = f.logLines();
    // Counts the lines that begin with the given text, so lines with trailing details still match.
    const auto count = [&](const juce::String& start)
    {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const auto& line) { return line.startsWith(start); });
    };
    EXPECT_EQ(count("Info: Tracking guitar instrument"), 1) << lines.joinIntoString("\n");
    EXPECT_EQ(count("Left out instrument: TN Gone (VST)"), 1) << lines.joinIntoString("\n");
    EXPECT_EQ(count("Recognition setup file " +
                    f.home.quorvane().getChildFile("TNRecognitionPresets/Mine.tnsetup").getFullPathName() +
                    " is damaged: 1 of its 261 values could not be read"),
              1)
        << lines.joinIntoString("\n");
    EXPECT_EQ(count("Recognition Enabled"), 1) << "enabled once, told once";
    // Three, from the first start plus the two startServices calls in the loop.
    EXPECT_EQ(count("Recognition Setup: "), 3) << "each start of the services";
    // Catches a misspelt word in any line of the log, whatever its case.
    EXPECT_EQ(lines.joinIntoString("\n").indexOfIgnoreCase("recogition"), -1);

    // Up to its end, the start says each line once.
    const auto end = lines.indexOf("Init End");
    // indexOf gives -1 when "Init End" is missing, so this also proves the start finished and
    // wrote something before it.
    ASSERT_GT(end, 0);
    std::set<juce::String> said;
    // std::set::insert reports false for a line already seen, which names the repeated line.
    for (int i = 0; i <= end; ++i)
        EXPECT_TRUE(said.insert(lines[i]).second) << "said twice: " << lines[i];
}

TEST_P(BothShells, ASecondInitialiseOnlyLogsAndLeavesTheOfferedAudioSystemWithTheCaller)
{
    ControllerFixture f(GetParam());
    f.start();
    auto* engine = f.controller->getEngine();
    bool deleted = false;
    // The unique_ptr keeps ownership with the test; deleted must stay false, showing the
    // controller neither took nor freed the offered audio system.
    auto other = std::make_unique<FakeAudioSystem>(48000, &deleted);
    f.controller->initialise("again", other.get());
    EXPECT_EQ(f.controller->getEngine(), engine);
    EXPECT_EQ(engine->getAudioSystem(), f.audio);
    // No clients means the engine never attached itself to the second audio system.
    EXPECT_TRUE(other->clients.empty());
    EXPECT_FALSE(deleted);
    EXPECT_EQ(f.logLines()[f.logLines().size() - 1], "Already Initialized");
}

TEST_P(BothShells, OnlyTheRunningVersionsAgreementUnderTheShellsKeyStartsTheServices)
{
    const auto own = GetParam() == Shell::plugin ? "eula-plugin" : "eula-standalone";
    const auto other = GetParam() == Shell::plugin ? "eula-standalone" : "eula-plugin";
    struct Case
    {
        const char* key;
        const char* value;
    };
    // Only the exact text "1.0.0" under the running shell's own key counts. Padding, a shorter or
    // newer version, an empty value, a missing key and the other shell's key are all refused.
    const Case refused[] = {{nullptr, ""},  {own, "1.0.0 "}, {own, " 1.0.0"}, {own, "1.0"},
                            {own, "1.0.1"}, {own, ""},       {other, "1.0.0"}};
    for (const auto& c : refused)
    {
        SCOPED_TRACE(juce::String(c.key != nullptr ? c.key : "(none)") + " = '" + c.value + "'");
        ControllerFixture f(GetParam());
        if (c.key != nullptr)
            f.controller->getGlobalSettings().setValue(c.key, c.value);
        // Polyphony 1 makes the services log "Recognition: Monophonic". This shows the project
        // value is applied only when the services actually start, not at the refused start.
        f.controller->setProjectValue("polyphony", 1);
        f.start(false);

        auto& controller = *f.controller;
        EXPECT_NE(controller.getRecognitionPresetManager(), nullptr); // presets load before the gate
        EXPECT_EQ(controller.getOutputRouteManager(), nullptr);
        EXPECT_EQ(controller.getPluginMidiMode(), nullptr);
        EXPECT_EQ(controller.getInstrumentManager(), nullptr);
        EXPECT_EQ(controller.getEffectManager(), nullptr);
        EXPECT_EQ(controller.getHostedProcessor(true), nullptr);
        EXPECT_FALSE(controller.getPlayer()->isMidiOutputEnabled());
        const auto lines = f.logLines();
        EXPECT_FALSE(lines.contains("Recognition Enabled"));
        EXPECT_FALSE(lines.contains("Recognition: Monophonic"));
        // A refused start writes nothing between loading the settings and the end of the start.
        EXPECT_EQ(lines.indexOf("Load Settings") + 1, lines.indexOf("Init End"));

        // Accepting stores the running version under the shell's own key and starts the services
        // without another initialise.
        controller.acceptLicenceAgreement();
        EXPECT_EQ(controller.getGlobalSettings().getValue(own), "1.0.0");
        EXPECT_NE(controller.getInstrumentManager(), nullptr);
        EXPECT_NE(controller.getEffectManager(), nullptr);
        EXPECT_NE(controller.getHostedProcessor(true), nullptr);
        EXPECT_TRUE(controller.getPlayer()->isMidiOutputEnabled());
        EXPECT_TRUE(f.logLines().contains("Recognition: Monophonic"));
    }
}

TEST_P(BothShells, FirstStartAppliesEveryDefaultThroughTheSetters)
{
    ControllerFixture f(GetParam());
    // The observer is attached before start so it sees every control announcement made during the
    // first start.
    RecordingControlObserver observer;
    f.controller->addControlObserver(&observer);
    f.start();
    f.controller->removeControlObserver(&observer);

    const std::pair<const char*, const char*> defaults[] = {
        {"polyphony", "5"},     {"sustaintype", "0"},      {"velocitygain", "0.5"},
        {"velocitycurve", "0"}, {"pitchbendtype", "0"},    {"pitchbendrange", "2"},
        {"pitchshift", "0"},    {"instrumentgain", "0.5"}, {"effectgain", "0.5"}};
    for (const auto& [key, value] : defaults)
        EXPECT_EQ(f.controller->getProjectValue(key, "<unset>"), value) << key;

    // The announced codes in setter order (the velocity curve announces nothing), each with its
    // default's normalised value; the preset's codes come before them.
    std::vector<std::pair<int, float>> announced;
    for (const auto& call : observer.calls)
        if (call.code >= 2)
            announced.emplace_back(call.code, call.value);
    const std::vector<std::pair<int, float>> expected = {{2, 1.0f},         {6, 0.0f}, {7, 0.5f}, {3, 0.0f},
                                                         {4, 1.0f / 11.0f}, {5, 0.5f}, {8, 0.5f}, {9, 0.5f}};
    ASSERT_GE(announced.size(), expected.size());
    // Compares only the last eight announcements, since the preset may announce any number before
    // them.
    const std::vector<std::pair<int, float>> last(announced.end() - (long)expected.size(), announced.end());
    EXPECT_EQ(last, expected);

    EXPECT_EQ(f.controller->getPlayer()->getPitchBendRange(), 0); // bends off by default
    EXPECT_EQ(f.controller->getProjectValue("instrumentplugin64", {}), "Test Piano (Built-in)");
    EXPECT_EQ(f.controller->getProjectValue("effectplugin64", "<unset>"), "<unset>");
}

// A Notewright script in the user's folder and a saved state of it.
juce::String savedStateOf(TonverraInterface& controller, const juce::String& scriptName, const char* source)
{
    const auto folder = controller.getUserFolder("Notewright");
    const auto script = folder.getChildFile(scriptName + ".lua");
    script.replaceWithText(source);
    juce::String error;
    auto processor = LuaMidiProcessor::create(script, folder, error);
    EXPECT_NE(processor, nullptr) << error;
    juce::MemoryBlock state;
    if (processor != nullptr)
        processor->getState(state);
    return state.toBase64Encoding();
}

TEST_P(BothShells, NotewrightSlotsComeBackFromTheirKeysAndBrokenOnesStayEmpty)
{
    ControllerFixture f(GetParam());
    auto& c = *f.controller;
    const char* passThrough =
        "function OnStart(info) info.description = 'pass' end\n"
        "function OnNote(channel, pitch, velocity) Note(channel, pitch, velocity) end\n";
    // Slot 1 gets a valid state of a script that keeps loading.
    c.setProjectValue("midiprocessor1", savedStateOf(c, "Echo", passThrough));
    // A script that no longer loads, and a block that is no saved state at all.
    c.setProjectValue("midiprocessor2", savedStateOf(c, "Broken", passThrough));
    // The state was taken while Broken.lua still loaded; overwriting it with unfinished Lua leaves
    // slot 2 a state whose script no longer compiles.
    c.getUserFolder("Notewright").getChildFile("Broken.lua").replaceWithText("function OnStart(info");
    c.setProjectValue("midiprocessor3", juce::MemoryBlock("not a state", 11).toBase64Encoding());
    // The broken slots must not stop the start; they just stay empty.
    f.start();

    ASSERT_NE(c.getMidiProcessor(1), nullptr);
    EXPECT_EQ(c.getMidiProcessor(1)->getName(), "Echo");
    EXPECT_EQ(c.getMidiProcessor(2), nullptr);
    EXPECT_EQ(c.getMidiProcessor(3), nullptr);

    // A later service start empties a slot whose key was emptied and fills one whose key was set.
    c.setProjectValue("midiprocessor3", c.getProjectValue("midiprocessor1", {}));
    c.setProjectValue("midiprocessor1", "");
    c.startServices();
    EXPECT_EQ(c.getMidiProcessor(1), nullptr);
    ASSERT_NE(c.getMidiProcessor(3), nullptr);
    EXPECT_EQ(c.getMidiProcessor(3)->getName(), "Echo");
}

TEST_P(BothShells, ASecondServiceStartReloadsTheManagersItMadeOnce)
{
    ControllerFixture f(GetParam());
    f.start();
    auto& c = *f.controller;
    auto* instruments = c.getInstrumentManager();
    auto* effects = c.getEffectManager();
    auto* presets = c.getRecognitionPresetManager();
    // Kept to show that the later service start builds a new instrument processor rather than
    // keeping this one.
    const auto piano = c.getHostedProcessor(true);

    // Other settings come in the way a project load or a host's state brings them.
    c.closeHostedPlugins();
    EXPECT_EQ(c.getHostedProcessor(true), nullptr);
    c.setProjectValue("instrumentplugin64", "vxm EPiano (Built-in)");
    c.setProjectValue("pitchshift", 3);
    c.startServices();
    EXPECT_EQ(c.getInstrumentManager(), instruments);
    EXPECT_EQ(c.getEffectManager(), effects);
    EXPECT_EQ(c.getRecognitionPresetManager(), presets);
    EXPECT_NE(c.getHostedProcessor(true), piano);
    EXPECT_EQ(c.getInstrumentManager()->getCurrentIdentifier(), "vxm EPiano (Built-in)");

    const auto lines = f.logLines();
    const int initEnd = lines.indexOf("Init End");
    // Searching from "Init End" onward shows the managers are not started a second time.
    EXPECT_EQ(lines.indexOf("Starting Instrument Manager", false, initEnd), -1);
    EXPECT_EQ(lines.indexOf("Starting Effect Manager", false, initEnd), -1);
    // The recognition set-up is logged again after the first start ended, so the preset is applied
    // on each service start.
    EXPECT_GT(lines.indexOf("Recognition Setup: Electric Guitar, Default", false, initEnd), initEnd);
    EXPECT_TRUE(lines.contains("Pitch Shift: 3"));
}

TEST_P(BothShells, ShutdownSavesThenDeletesInItsOrder)
{
    ControllerFixture f(GetParam());
    bool audioDeleted = false;
    auto& c = *f.controller;
    // Without the agreement the services would not start, and shutdown would have fewer managers
    // to destroy.
    c.getGlobalSettings().setValue(c.isPlugin() ? "eula-plugin" : "eula-standalone", "1.0.0");
    // The audio system is passed by raw new; audioDeleted later shows the controller owned and
    // freed it.
    c.initialise(c.isPlugin() ? "VST (1)" : "Standalone", new FakeAudioSystem(44100, &audioDeleted));
    // Everything before this length belongs to the start, so only the shutdown's lines are
    // compared.
    const int endOfStart = f.logLines().size();

    c.shutdown();
    auto lines = f.logLines();
    lines.removeRange(0, endOfStart);
    expectLinesInOrder(
        lines, {"Exit Begin", "Save Settings",
                c.isPlugin() ? "Destroying Plugin MIDI Output Manager" : "Destroying Output Route Manager",
                "Destroying Instrument Manager", "Destroying Effect Manager", "Destroying Tactus Engine",
                "Exit End"});
    EXPECT_EQ(lines[lines.size() - 1], "Exit End");

    EXPECT_FALSE(c.isInitialised());
    EXPECT_EQ(c.getEngine(), nullptr);
    EXPECT_TRUE(audioDeleted);
    EXPECT_EQ(c.getRecognitionPresetManager(), nullptr);
    EXPECT_EQ(c.getInstrumentManager(), nullptr);
    EXPECT_EQ(c.getEffectManager(), nullptr);
    EXPECT_EQ(c.getOutputRouteManager(), nullptr);
    EXPECT_EQ(c.getPluginMidiMode(), nullptr);

    const auto settings = juce::parseXML(f.home.settingsFile());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->toString().contains(c.isPlugin() ? "eula-plugin" : "eula-standalone"));
    // Only the standalone keeps projects; neither stores a device state without a device manager.
    EXPECT_EQ(f.home.quorvane().getChildFile("TNProjects/Default.tnproject").existsAsFile(), !c.isPlugin());
    EXPECT_FALSE(c.getGlobalSettings().containsKey("audiosystem"));

    const int linesAfter = f.logLines().size();
    // The second call must add no line, so shutdown runs only once per initialise.
    c.shutdown(); // a second shutdown does nothing
    EXPECT_EQ(f.logLines().size(), linesAfter);
}

TEST_P(BothShells, ControllerDeletedWithoutShutdownStopsTheEngineAndKeepsTheSettings)
{
    TemporaryHome home;
    // Makes sure the framework's message manager exists before the controller is built, since no
    // fixture does it here.
    juce::MessageManager::getInstance();
    bool audioDeleted = false;
    FakeAudioSystem* audio = nullptr;
    {
        TonverraInterface c(10, "1.0.0", ControllerFixture::buildWordOf(GetParam()), GetParam());
        c.getGlobalSettings().setValue(c.isPlugin() ? "eula-plugin" : "eula-standalone", "1.0.0");
        audio = new FakeAudioSystem(44100, &audioDeleted);
        c.initialise("Gone", audio);
        c.setProjectValue("pitchshift", 5);
        // One client means the engine attached itself to the audio system passed in.
        ASSERT_EQ(audio->clients.size(), 1u);
    }
    EXPECT_TRUE(audioDeleted);
    const auto settings = juce::parseXML(home.settingsFile());
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->toString().contains("1.0.0"));
    juce::StringArray log;
    // Read straight from the file, as there is no fixture to collect the lines.
    log.addLines(home.logFile(ControllerFixture::buildWordOf(GetParam())).loadFileAsString());
    log.removeEmptyStrings();
    EXPECT_EQ(log[log.size() - 1], "Exit End");
    if (GetParam() == Shell::standalone) // the project of the run is kept too
    {
        EXPECT_TRUE(home.quorvane()
                        .getChildFile("TNProjects/Default.tnproject")
                        .loadFileAsString()
                        .contains("pitchshift"));
    }
}

// The heartbeat pumps the engine before it counts down a pending project load: a program change that
// arrives with a frame in the same heartbeat is loaded on the tenth heartbeat, counting that one.
TEST(ControllerHeartbeat, PumpsTheEngineThenCountsDownTheDeferredProjectLoad)
{
    ControllerFixture f;
    f.start();
    auto& c = *f.controller;
    // The project list becomes Default and Stage, so program change 1 selects Stage.
    c.createProject("Stage", false);
    c.setProgramChangeEnabled(true);

    NoteState frame;
    frame.source = c.getPlayer();
    frame.level = 0.75f;
    frame.midiIn.addEvent(juce::MidiMessage::programChange(1, 1), 0); // Default, Stage: 1 is Stage
    c.getEngine()->postFrame(frame);
    float level = 0.0f;
    // Nothing has reached the level ring yet: a posted frame is delivered only when update pumps
    // the engine.
    EXPECT_FALSE(c.getLevelRing()->pop(level));

    // This first heartbeat delivers the frame and also counts as the first of the ten.
    c.update();
    ASSERT_TRUE(c.getLevelRing()->pop(level)); // the frame reached the controller
    EXPECT_EQ(level, 0.75f);
    // Eight more make nine heartbeats, one short, so the project must still be Default.
    for (int i = 0; i < 8; ++i)
        c.update();
    EXPECT_EQ(c.getCurrentProjectName(), "Default");
    // The tenth heartbeat, counting the first, performs the deferred load.
    c.update();
    EXPECT_EQ(c.getCurrentProjectName(), "Stage");
}
} // namespace
