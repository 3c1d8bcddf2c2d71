// A hosted plug-in's saved state comes back at every start and project load, with the audio thread
// running as a sound card runs it.
#include "PluginManagerTestSupport.h"
#include "RunningAudioSystem.h"
#include "app/ProjectFile.h"
#include "hosting/PluginChoiceModel.h"
#include "hosting/vst2/PluginLibraryCode.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "instruments/SamplerFixtures.h"

namespace
{
const char* const zynAddSubFX = "/usr/lib/vst/ZynAddSubFX.so";

// A user's home in which the program starts, ends and starts again: each start is a new controller on an
// audio system whose thread plays from the moment the player joins it.
struct RestartingProgram
{
    RestartingProgram() { juce::MessageManager::getInstance(); }
    ~RestartingProgram() { stop(); }

    void start()
    {
        controller = std::make_unique<TonverraInterface>(10, "1.0.0", "Standalone");
        controller->getGlobalSettings().setValue("eula-standalone", "1.0.0");
        auto owned = std::make_unique<RunningAudioSystem>();
        audio = owned.get();
        controller->initialise("Standalone", owned.release());
    }

    /** Ends the run as the close button does: the settings and the project are saved. */
    void stop()
    {
        controller.reset();
        audio = nullptr;
    }

    /** Lets the audio thread play on while the message thread runs; false when it stopped playing. */
    bool playFor(int blocks)
    {
        const int target = audio->getBlocksRun() + blocks;
        for (int i = 0; i < 2000 && audio->getBlocksRun() < target; ++i)
            pumpMessages(10);
        return audio->getBlocksRun() >= target;
    }

    juce::String installedName() const
    {
        auto processor = controller->getHostedProcessor(true);
        return processor != nullptr ? processor->getName() : juce::String("<none>");
    }

    juce::String project(const juce::String& key) const { return controller->getProjectValue(key, {}); }

    /** What the instrument plays for a held A4 (440 Hz). */
    std::vector<float> recordA4()
    {
        audio->startRecording();
        controller->playNote(69, 100);
        playFor(100);
        controller->playNote(69, 0);
        return audio->takeRecording();
    }

    TemporaryHome home;
    std::unique_ptr<TonverraInterface> controller;
    RunningAudioSystem* audio = nullptr;
};
} // namespace

// ZynAddSubFX rebuilt itself on the audio thread's first block while its state was handed over on the
// message thread, and every later start ended in a crash.
TEST(PluginManagerRestore, ZynAddSubFXComesBackAtEveryStartAndInANewProject)
{
    if (!juce::File(zynAddSubFX).existsAsFile())
        GTEST_SKIP() << "zynaddsubfx-vst is not installed";

    RestartingProgram program;
    program.start();
    showPluginFilesIn(*program.controller, {zynAddSubFX});
    auto* instruments = program.controller->getInstrumentManager();
    instruments->reloadPlugins();
    ASSERT_EQ(instruments->getPluginList().getNumTypes(), 1);
    ASSERT_EQ(instruments->loadPlugin(instruments->getPluginList().getTypes()[0]), "");
    ASSERT_TRUE(program.playFor(20));
    program.stop();

    for (int run = 0; run < 2; ++run)
    {
        program.start();
        ASSERT_TRUE(program.playFor(40)) << "run " << run;
        EXPECT_EQ(program.installedName(), "ZynAddSubFX") << "run " << run;
        EXPECT_EQ(program.project("instrumentstatename64"), "ZynAddSubFX");
        EXPECT_NE(program.project("instrumentstate64"), "");
        const auto played = program.recordA4();
        ASSERT_GT(played.size(), 4096u);
        const auto loudest = juce::FloatVectorOperations::findMinAndMax(played.data(), (int)played.size());
        EXPECT_GT(loudest.getEnd(), 0.01f) << "run " << run;
        EXPECT_NEAR(sampler_fixtures::peakFrequency(played.data(), (int)played.size(),
                                                    RunningAudioSystem::rate, 100.0, 2000.0),
                    440.0, 5.0)
            << "run " << run;
        program.stop();
    }

    // "New" with ZynAddSubFX loaded: the new project takes the current settings and is loaded at once.
    program.start();
    ASSERT_TRUE(program.controller->createProject("With Zyn", true));
    ASSERT_TRUE(program.controller->loadProject("With Zyn", true));
    ASSERT_TRUE(program.playFor(40));
    EXPECT_EQ(program.installedName(), "ZynAddSubFX");
    EXPECT_EQ(program.project("instrumentplugin64"), "ZynAddSubFX (VST)");
    keepLoadedLibrariesUntilExit();
}

// Debian's LSP set has four variants of its sidechain multiband compressor whose VST 2 names (31
// characters at most) are the same. The variant chosen comes back at every start with its own state, and
// the effect list reads each variant apart.
TEST(PluginManagerRestore, TheLspVariantChosenComesBackAtEveryStart)
{
    juce::StringArray files;
    for (const char* variant : {"lr", "mono", "ms", "stereo"})
        files.add("/usr/lib/vst/lsp-plugins/sc-mb-compressor-" + juce::String(variant) + ".so");
    for (const auto& file : files)
        if (!juce::File(file).existsAsFile())
            GTEST_SKIP() << "lsp-plugins-vst is not installed";

    RestartingProgram program;
    program.start();
    showPluginFilesIn(*program.controller, files);
    auto* effects = program.controller->getEffectManager();
    effects->reloadPlugins();
    ASSERT_EQ(effects->getPluginList().getNumTypes(), 4);
    PluginChoiceModel model(*effects);
    const auto items = model.getPluginItems();
    juce::StringArray texts;
    for (size_t i = (size_t)items.separatorAfter; i < items.items.size(); ++i)
        texts.add(items.items[i].text);
    texts.sort(false);
    EXPECT_EQ(texts, juce::StringArray({"Sidechain Multiband Compressor, LeftRight (VST)",
                                        "Sidechain Multiband Compressor, MidSide (VST)",
                                        "Sidechain Multiband Compressor, Mono (VST)",
                                        "Sidechain Multiband Compressor, Stereo (VST)"}));

    const auto stereo =
        PluginChoiceModel::findItemId(items.items, "Sidechain Multiband Compressor, Stereo (VST)");
    ASSERT_NE(stereo, 0);
    ASSERT_EQ(model.choosePlugin(stereo).error, "");
    auto processor = program.controller->getHostedProcessor(false);
    ASSERT_NE(processor, nullptr);
    auto* chosen = processor->getPluginInstance();
    EXPECT_EQ(chosen->getPluginDescription().fileOrIdentifier, files[3]);
    // A value of its own, which its state keeps: its input gain.
    int index = -1;
    for (int p = 0; p < chosen->getParameters().size(); ++p)
        if (chosen->getParameters()[p]->getName(64) == "g_in")
            index = p;
    ASSERT_GE(index, 0);
    const float set = 0.5f;
    chosen->getParameters()[index]->setValue(set);
    ASSERT_TRUE(program.playFor(20));
    program.stop();

    for (int run = 0; run < 2; ++run)
    {
        program.start();
        ASSERT_TRUE(program.playFor(20)) << "run " << run;
        auto processor = program.controller->getHostedProcessor(false);
        ASSERT_NE(processor, nullptr) << "run " << run;
        auto* hosted = processor->getPluginInstance();
        EXPECT_EQ(hosted->getPluginDescription().fileOrIdentifier, files[3]) << "run " << run;
        EXPECT_EQ(hosted->getPluginDescription().descriptiveName,
                  "LSP Sidechain Multiband Compressor Stereo x8 [VST]");
        EXPECT_NEAR(hosted->getParameters()[index]->getValue(), set, 0.01f) << "run " << run;
        PluginChoiceModel shown(*program.controller->getEffectManager());
        const auto now = shown.getPluginItems();
        EXPECT_EQ(now.selectedId,
                  PluginChoiceModel::findItemId(now.items, "Sidechain Multiband Compressor, Stereo (VST)"));
        program.stop();
    }
    keepLoadedLibrariesUntilExit();
}

// What the last run left about a hand-over decides: a crash record or a cut quit leaves the plug-in out
// with a notice saying which, until the user chooses it again; the bare note of an older version blames
// nobody. Left out, the project keeps its choice and state and the slot says so; chosen, it comes back.
TEST(PluginManagerRestore, OnlyACrashOrACutQuitDuringAHandOverLeavesThePluginOut)
{
    juce::MemoryBlock chunk;
    {
        auto instance = createVstInstance(fixturePlugin("fx_effect"));
        instance->setCurrentProgram(2);
        instance->getStateInformation(chunk);
    }
    const struct
    {
        const char* name;
        const char* settingsKey; // a key the last run left in the settings, or none
        bool crashRecord;
        const char* notice; // empty: loaded as usual
    } cases[] = {
        {"crash record", nullptr, true, "crashed Tonverra while its saved state was being restored"},
        {"cut quit", "restorecutplugin64", false,
         "had not finished taking back its saved state when Tonverra had to be ended at its quit"},
        {"older note only", "restoringplugin64", false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ControllerFixture f(
            TonverraInterface::Shell::standalone, 10,
            [&](const TemporaryHome& home)
            {
                juce::PropertySet settings;
                if (c.settingsKey != nullptr)
                    settings.setValue(c.settingsKey, "TN Test Effect (VST)");
                ASSERT_TRUE(SettingsFile(home.settingsFile()).write(settings));
                if (c.crashRecord)
                    home.quorvane().getChildFile("restorecrash64").replaceWithText("TN Test Effect (VST)");
                juce::PropertySet project;
                project.setValue("effectplugin64", "TN Test Effect (VST)");
                project.setValue("effectstatename64", "TN Test Effect");
                project.setValue("effectstate64", chunk.toBase64Encoding());
                project.setValue("effectprogramname64", "Loud");
                ASSERT_TRUE(ProjectFile::write(home.quorvane().getChildFile("TNProjects/Default.tnproject"),
                                               project));
            });
        const bool blamed = juce::String(c.notice).isNotEmpty();
        auto notices = f.controller->takeUserNotices();
        ASSERT_EQ(notices.size(), blamed ? 1u : 0u);
        if (blamed)
        {
            EXPECT_EQ(notices[0].text,
                      "The plug-in TN Test Effect (VST) " + juce::String(c.notice) +
                          ", so it is left out until you choose it again. Its state is kept in the "
                          "project: choose the plug-in again to try it once more.");
        }
        EXPECT_FALSE(f.home.quorvane().getChildFile("restorecrash64").exists());

        f.controller->getGlobalSettings().setValue("eula-standalone", "1.0.0");
        showPluginFilesIn(*f.controller, {fixturePlugin("fx_effect")});
        f.start(false);
        auto* effects = f.controller->getEffectManager();
        ASSERT_NE(effects, nullptr);
        EXPECT_EQ(f.controller->getProjectValue("effectplugin64", "<absent>"), "TN Test Effect (VST)");
        if (!blamed)
        {
            EXPECT_EQ(effects->getCurrentProgramName(), "Loud");
            continue;
        }
        EXPECT_EQ(f.controller->getHostedProcessor(false), nullptr);
        EXPECT_EQ(f.controller->getProjectValue("effectstate64", {}), chunk.toBase64Encoding());
        EXPECT_TRUE(f.logLines().contains("Left out effect: TN Test Effect (VST)"));
        PluginChoiceModel model(*effects);
        const auto items = model.getPluginItems();
        EXPECT_EQ(items.selectedId, PluginChoiceModel::leftOutId);
        EXPECT_EQ(items.items.front().text, "Left out: TN Test Effect");
        EXPECT_EQ(items.items.back().text, "TN Test Effect (VST)");
        EXPECT_EQ(model.choosePlugin(PluginChoiceModel::leftOutId).error, "");
        EXPECT_EQ(f.controller->getHostedProcessor(false), nullptr);

        // A save and a project load keep it out, and so does the next start (the settings list it) ...
        f.controller->saveProject();
        effects->reloadPlugins();
        EXPECT_EQ(f.controller->getHostedProcessor(false), nullptr);
        EXPECT_EQ(f.controller->getGlobalSettings().getValue("leftoutplugins64"), "TN Test Effect (VST)");

        // ... until the user chooses it: then it loads with its state and is left out no more.
        const auto outcome = model.choosePlugin(items.items.back().id);
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(effects->getCurrentProgramName(), "Loud");
        EXPECT_EQ(model.getPluginItems().selectedId, items.items.back().id);
        f.controller->shutdown();
        EXPECT_FALSE(f.home.settingsFile().loadFileAsString().contains("leftoutplugins64"));
        EXPECT_FALSE(f.home.settingsFile().loadFileAsString().contains("restoringplugin64"));
    }
}

// A plug-in that crashed the program among namesakes (the same name; one of them the same file copied under
// another name, with the same unique id): the crash record names it as the list does, so the notice and the
// slot tell it from its namesakes, and only choosing the very plug-in again brings its state back; a
// namesake chosen instead starts from its own state, and the plug-in stays left out. A record of an earlier
// version, which names the identifier alone, still leaves the project's choice out.
TEST(PluginManagerRestore, ALeftOutPluginIsNamedApartFromItsNamesakesAndOnlyItTakesItsStateBack)
{
    const juce::String veryName = "TN Twin, My-Twin.so (VST)";
    const struct
    {
        const char* chosen;
        bool earlierRecord;  // the crash record of an earlier version: the identifier alone
        const char* program; // after the choice: "Third" is the left-out plug-in's state
        bool staysLeftOut;
    } cases[] = {
        {"TN Twin, My-Twin.so (VST)", false, "Third", false},
        {"TN Twin, fx_twin_right.so (VST)", false, "First", true},
        {"TN Twin, fx_twin_left.so (VST)", false, "First", true},
        {"TN Twin, My-Twin.so (VST)", true, "Third", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.chosen) + (c.earlierRecord ? ", an earlier record" : ""));
        RestartingProgram program;
        const auto copy = program.home.folder.getChildFile("plugins/My-Twin.so");
        ASSERT_TRUE(copy.getParentDirectory().createDirectory());
        ASSERT_TRUE(juce::File(fixturePlugin("fx_twin_right")).copyFileTo(copy));
        program.start();
        showPluginFilesIn(*program.controller, {fixturePlugin("fx_twin_left"), fixturePlugin("fx_twin_right"),
                                                copy.getFullPathName()});
        auto* effects = program.controller->getEffectManager();
        effects->reloadPlugins();
        PluginChoiceModel model(*effects);
        ASSERT_EQ(
            model.choosePlugin(PluginChoiceModel::findItemId(model.getPluginItems().items, veryName)).error,
            "");
        effects->selectProgramByName("Third");
        // What a crash in its code writes: the name it is hosted under, and what it was doing.
        auto* hosted = dynamic_cast<VSTPluginInstance*>(
            program.controller->getHostedProcessor(false)->getPluginInstance());
        ASSERT_NE(hosted, nullptr);
        ASSERT_EQ(hosted->getPluginDescription().fileOrIdentifier, copy.getFullPathName());
        void* code = reinterpret_cast<void*>(hosted->getEffect().get()->dispatcher);
        const juce::String record = PluginLibraryCode::hostedName(PluginLibraryCode::find(&code, 1, true));
        program.stop();
        ASSERT_TRUE(
            program.home.quorvane()
                .getChildFile("restorecrash64")
                .replaceWithText((c.earlierRecord ? juce::String("TN Twin (VST)") : record) + "\nplaying\n"));

        program.start();
        const auto notices = program.controller->takeUserNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].text.startsWith("The plug-in " +
                                               (c.earlierRecord ? juce::String("TN Twin (VST)") : veryName) +
                                               " crashed Tonverra while it played"))
            << notices[0].text;
        effects = program.controller->getEffectManager();
        ASSERT_EQ(program.controller->getHostedProcessor(false), nullptr);
        PluginChoiceModel shown(*effects);
        const auto items = shown.getPluginItems();
        EXPECT_EQ(items.items.front().text, "Left out: TN Twin, My-Twin.so");
        EXPECT_EQ(items.selectedId, PluginChoiceModel::leftOutId);

        ASSERT_EQ(shown.choosePlugin(PluginChoiceModel::findItemId(items.items, c.chosen)).error, "");
        ASSERT_NE(program.controller->getHostedProcessor(false), nullptr);
        EXPECT_EQ(effects->getCurrentProgramName(), c.program);
        const auto leftOut = program.controller->getGlobalSettings().getValue("leftoutplugins64");
        EXPECT_EQ(leftOut.isNotEmpty(), c.staysLeftOut) << leftOut;
        program.stop();
    }
    keepLoadedLibrariesUntilExit();
}
