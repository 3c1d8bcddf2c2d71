/*
 * Turns the applied Lucoder script into a bank of pad sounds, installs the bank in the hosted
 * sampler and shows its spectrum under the editor. applyScript starts a ScriptBuildJob, or only
 * records the file as waiting while one runs. The timer polls the job, and finishBuild then either
 * starts the waiting script, dropping the bank just made, or installs that bank and rebuilds the
 * spectrum view. The job fills `built` on its worker, and only finishBuild reads it, after the job
 * has finished.
 */
#include "ui/editors/LucoderEditorMode.h"

#include "app/TonverraInterface.h"
#include "instruments/PadSampleBank.h"
#include "instruments/SamplerSynth.h"
#include "scripting/LuaAPI.h"
#include "ui/editors/SpectrumComponent.h"
#include "ui/vis/KeyboardVisualization.h"

LucoderEditorMode::LucoderEditorMode(MainComponent* main, TonverraInterface& controllerToUse,
                                     VSTHostProcessor::Ptr hosted)
    : LuaEditorAbstractMode(main, controllerToUse, "Lucoder", true), hostedProcessor(std::move(hosted))
{
    setName("Lucoder");
    // 84 leaves room for the 80-pixel spectrum view: resized places it at height − keyboard − 84 +
    // 2, so it ends 2 pixels above the keyboard panel.
    footerHeight = 84;
    // The editor opens on the first listed script, as if the user had picked it.
    if (!files.isEmpty())
        scriptSelectionChanged(files.getFirst(), {});
}

LucoderEditorMode::~LucoderEditorMode()
{
    // The job goes first because its function reads script and writes built.
    build.reset();
    script.reset();
    spectrumView.reset();
}

SpectrumComponent* LucoderEditorMode::getSpectrum() const
{
    // The viewport owns the spectrum component, so it is reached through it; it is null before any
    // bank is installed.
    return spectrumView != nullptr ? dynamic_cast<SpectrumComponent*>(spectrumView->getViewedComponent())
                                   : nullptr;
}

SamplerSynth* LucoderEditorMode::findSampler() const
{
    if (controller->getPlayer() == nullptr)
        return nullptr;
    auto hosted = controller->getHostedProcessor(true);
    // Null when the hosted plugin is not a SamplerSynth.
    return hosted != nullptr ? dynamic_cast<SamplerSynth*>(hosted->getPluginInstance()) : nullptr;
}

void LucoderEditorMode::applyScript(const juce::File& file, const juce::String& name,
                                    const juce::String& description, const juce::String& link)
{
    LuaEditorAbstractMode::applyScript(file, name, description, link);
    // Without a script there is nothing to make: the pad sounds playing stay.
    if (file == juce::File())
        return;
    // One job at a time, and each apply overwrites waitingScript: of A, B and C applied during one
    // build, only C is built next.
    if (build != nullptr)
        waitingScript = file;
    else
        startBuild(file);
}

void LucoderEditorMode::timerCallback()
{
    LuaEditorAbstractMode::timerCallback();
    if (build != nullptr && build->isFinished())
        finishBuild();
}

void LucoderEditorMode::startBuild(const juce::File& file)
{
    juce::String error;
    // startBuild is only reached with no job running, so replacing script cannot take it from
    // under a worker; the load error is not used here.
    script = std::make_unique<LuaAPI>(file, juce::File(), error);
    // Without a sampler the script is loaded but no bank is made.
    if (findSampler() == nullptr)
        return;
    build = std::make_unique<ScriptBuildJob>(this, "Making the pad sounds of " + displayName(file) + " ...",
                                             [this] { built = PadSampleBank::createFromScript(*script); });
    build->start();
}

void LucoderEditorMode::finishBuild()
{
    build.reset();
    auto bank = std::move(built);
    // A waiting script supersedes the bank just made: that bank is dropped unused, and the next
    // build starts.
    if (waitingScript != juce::File())
    {
        const auto next = waitingScript;
        waitingScript = juce::File();
        startBuild(next);
        return;
    }
    auto* sampler = findSampler();
    // When no bank came out, or the sampler is gone, nothing changes: the pad sounds and the
    // spectrum stay.
    if (bank == nullptr || sampler == nullptr)
        return;
    sampler->setSampleBank(bank.get());

    // The old viewport is removed as a child before it is replaced and destroyed.
    if (spectrumView != nullptr)
        removeChildComponent(spectrumView.get());
    spectrumView = std::make_unique<juce::Viewport>();
    spectrumView->setScrollBarsShown(false, false);
    spectrumView->setViewedComponent(new SpectrumComponent(bank->getMagnitudes(), PadSampleBank::tableSize),
                                     true);
    addAndMakeVisible(*spectrumView);
    // Calling resized here gives the new view its bounds at once.
    resized();
}

void LucoderEditorMode::resized()
{
    LuaEditorAbstractMode::resized();
    if (spectrumView == nullptr)
        return;
    const int k = getKeyboardPanel() != nullptr ? getKeyboardPanel()->getHeight() : 0;
    spectrumView->setBounds(1, getHeight() - k - footerHeight + 2, getWidth() - 2, 80);
    // With scroll bars off, the spectrum fills the viewport exactly.
    if (auto* viewed = spectrumView->getViewedComponent())
        viewed->setSize(spectrumView->getWidth(), spectrumView->getHeight());
}
