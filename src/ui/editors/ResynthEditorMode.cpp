/*
 * Edits resynthesiser scripts and turns each applied one into the player's instrument. applyScript
 * starts a ScriptBuildJob that constructs a Resynth from the file on a worker, or parks the file
 * in waitingScript while a build runs. The timer polls the job, and finishBuild either starts the
 * parked script or wraps the result in a hosted processor, prepares it and installs it in slot 0
 * of the instrument host. The same timer drains the controller's frame ring into the harmonic
 * grid, one column per frame.
 */
#include "ui/editors/ResynthEditorMode.h"

#include "app/TonverraInterface.h"
#include "engine/TactusEngine.h"
#include "hosting/VSTHost.h"
#include "instruments/Resynth.h"
#include "scripting/LuaAPI.h"
#include "ui/editors/NotewrightMode.h"

ResynthEditorMode::ResynthEditorMode(MainComponent* main, TonverraInterface& controllerToUse,
                                     VSTHostProcessor::Ptr)
    : LuaEditorAbstractMode(main, controllerToUse, "Resynth", false)
{
    setName("Resynth");
    footerHeight = 104;
    addAndMakeVisible(grid);
    // Opens with the first listed script selected; an empty folder leaves the editor with none.
    if (!files.isEmpty())
        scriptSelectionChanged(files.getFirst(), {});
}

ResynthEditorMode::~ResynthEditorMode()
{
    build.reset();
}

void ResynthEditorMode::resized()
{
    LuaEditorAbstractMode::resized();
    // Below the editor, the list and the console keep their places above it.
    grid.setBounds(10, getHeight() - footerHeight, juce::jmin(600, getWidth() - 20), 100);
}

void ResynthEditorMode::timerCallback()
{
    LuaEditorAbstractMode::timerCallback();
    if (build != nullptr && build->isFinished())
        finishBuild();
    bool drawn = false;
    // Every frame queued since the last tick is drawn, each in the next column, before a single
    // repaint.
    while (controller->getFrameRing().pop(lastFrame))
    {
        grid.clearColumn(frameCounter);
        grid.drawFrame(frameCounter, lastFrame);
        ++frameCounter;
        drawn = true;
    }
    if (drawn)
        grid.repaint();
}

Resynth* ResynthEditorMode::getInstalledResynth() const
{
    if (controller->getPlayer() == nullptr)
        return nullptr;
    // The player's instrument host holds the installed instrument; only a Resynth counts, any
    // other plugin gives null.
    auto hosted = controller->getPluginHost(true).getProcessor();
    return hosted != nullptr ? dynamic_cast<Resynth*>(hosted->getPluginInstance()) : nullptr;
}

bool ResynthEditorMode::popConsoleLine(juce::String& line)
{
    auto* resynth = getInstalledResynth();
    return resynth != nullptr && resynth->getScript().popMessage(line);
}

void ResynthEditorMode::applyScript(const juce::File& file, const juce::String& name,
                                    const juce::String& description, const juce::String& link)
{
    // Without a script there is nothing to build: the instrument playing stays.
    if (file != juce::File() && controller->getPlayer() != nullptr)
    {
        // A later apply during the same build overwrites waitingScript, so of several applies only
        // the newest is built next.
        if (build != nullptr)
            waitingScript = file;
        else
            startBuild(file);
    }
    LuaEditorAbstractMode::applyScript(file, name, description, link);
}

void ResynthEditorMode::startBuild(const juce::File& file)
{
    build = std::make_unique<ScriptBuildJob>(this,
                                             "Building the resynthesiser from " + displayName(file) + " ...",
                                             [this, file] { built = std::make_unique<Resynth>(file); });
    build->start();
}

void ResynthEditorMode::finishBuild()
{
    build.reset();
    // A script applied during the build makes this result stale: it is dropped and the newer
    // script built instead.
    if (waitingScript != juce::File())
    {
        built.reset();
        const auto next = waitingScript;
        waitingScript = juce::File();
        startBuild(next);
        return;
    }
    // A build that produced nothing, or a player gone meanwhile, installs nothing.
    if (built == nullptr || controller->getPlayer() == nullptr)
        return;
    auto processor = VSTHostProcessor::create(built.release(), true, true);
    // Prepared before the player plays it, as every hosted instrument: a block never prepares one.
    if (auto* engine = controller->getEngine())
        processor->prepareAhead(engine->getSampleRate(), engine->getBlockSize());
    controller->getPluginHost(true).setProcessor(processor, 0);
}

juce::File ResynthEditorMode::createNewScript()
{
    return NotewrightMode::createStarterScript(*this);
}
