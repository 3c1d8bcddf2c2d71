// A hosted plug-in's saved state comes back at every start and project load, with the audio thread
// running as a sound card runs it.
#include "PluginManagerTestSupport.h"
#include "RunningAudioSystem.h"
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
