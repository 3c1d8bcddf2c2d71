#include "plugin/SKPlugin.h"

#include "app/SettingInfo.h"
#include "core/OutsideXml.h"
#include "core/ProductInfo.h"
#include "plugin/ExternalAudioSystem.h"
#include "plugin/PluginMessageLoop.h"
#include "plugin/TonverraPluginAudioProcessorEditor.h"
#include "plugin/VSTWrapper.h"
#include "plugin/vst2/VSTPluginMain.h"
#include "ui/help/HelpPageTable.h"

#include <cmath>
#include <limits>

namespace
{
// Instances are numbered in the order the host process makes them; numbers are never reused.
std::atomic<int> instanceCounter{0};

float withinUnitRange(float value, float whenNotANumber)
{
    return std::isnan(value) ? whenNotANumber : juce::jlimit(0.0f, 1.0f, value);
}

bool onMessageThread()
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager != nullptr && manager->isThisTheMessageThread();
}

// The chunk as the framework's copyXmlToBinary writes it (a magic number, the text's length, the text),
// read through the outside-XML guard: it comes back from a host's saved project, and the framework's own
// reader takes its text for UTF-8 unchecked, on which its parser reads past the end. Whatever size the
// plug-in's own save gave it is read back: it holds the states of the hosted instrument and effect, which
// a sampler's or a convolution's samples make as large as they are, and only memory bounds it, as it
// bounds the standalone's project file. Throws std::bad_alloc where memory runs out.
std::unique_ptr<juce::XmlElement> xmlOfChunk(const void* data, int size)
{
    constexpr juce::uint32 magicXmlNumber = 0x21324356;
    if (size <= 8 || juce::ByteOrder::littleEndianInt(data) != magicXmlNumber)
        return nullptr;
    const auto length = (int)juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4));
    if (length <= 0)
        return nullptr;
    return parseOutsideXml(
        juce::String::fromUTF8(static_cast<const char*>(data) + 8, juce::jmin(size - 8, length)));
}
} // namespace

// One setting code as a host parameter; everything goes through the controller.
class SKPlugin::Parameter : public juce::AudioProcessorParameter
{
public:
    Parameter(SKPlugin& owner, int settingCode) : plugin(owner), code(settingCode) {}

    // Whatever a state or a file held, the host hears a value within 0..1: the one last applied, which
    // a restore holding the settings does not keep it waiting for.
    float getValue() const override
    {
        return withinUnitRange(plugin.controller->getPublishedValue(code), getDefaultValue());
    }
    void setValue(float value) override
    {
        // The plug-in's own announcement comes back here first: the host is being told, not asking.
        if (!plugin.notifying.load())
            plugin.controller->applyNormalisedValue(code, value, -1);
    }
    float getDefaultValue() const override
    {
        return withinUnitRange(plugin.controller->getParameterDefaultNormalised(code), 0.0f);
    }
    juce::String getName(int maximumLength) const override
    {
        const auto* entry = SettingInfo::find(code);
        return juce::String(entry != nullptr ? entry->name : "Undefined").substring(0, maximumLength);
    }
    juce::String getLabel() const override { return {}; }
    juce::String getText(float value, int maximumLength) const override
    {
        return plugin.controller->getParameterValueText(code, value).substring(0, maximumLength);
    }
    float getValueForText(const juce::String& text) const override { return text.getFloatValue(); }

private:
    SKPlugin& plugin;
    const int code;
};

juce::String SKPlugin::getWrapperTypeName()
{
    switch (juce::PluginHostType::getPluginLoadedAs())
    {
    case wrapperType_VST:
        return "VST";
    case wrapperType_AudioUnit:
        return "AudioUnit";
    case wrapperType_AAX:
        return "AAX";
    default:
        return "Undefined";
    }
}

juce::String SKPlugin::getHostDisplayName()
{
    const juce::PluginHostType host;
    if (host.isAbletonLive())
        return "Ableton Live";
    if (host.isSonar())
        return "Sonar";
    if (host.isTracktion())
        return "Tracktion";
    if (host.isCubase() || host.isCubaseBridged())
        return "Cubase ";
    if (host.isWavelab())
        return "WaveLabe";
    if (host.isPremiere())
        return "Premiere";
    if (host.isLogic())
        return "Logic";
    if (host.isReaper())
        return "Reaper";
    if (host.isNuendo())
        return "Nuendo";
    if (host.isReceptor())
        return "Receptor";
    if (host.isSamplitude())
        return "Samplitude";
    if (host.isFruityLoops())
        return "FL Studio";
    if (host.isWaveBurner())
        return "WaveBurner";
    if (host.isDigitalPerformer())
        return "Digital Performer";
    if (host.isStudioOne())
        return "Studio One";
    return juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFileNameWithoutExtension();
}

SKPlugin::SKPlugin()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    // The help speaks of the host's MIDI output, not of the standalone's routes.
    buildHelpPageTable(HelpPageFlavour::plugin);
    for (int code = 0; code < numParameters; ++code)
        addParameter(new Parameter(*this, code));

    auto external = std::make_unique<ExternalAudioSystem>();
    audioSystem = external.get();
    const auto wrapperName = getWrapperTypeName();
    controller = std::make_unique<TonverraInterface>(10, "1.0.0", wrapperName,
                                                     TonverraInterface::Shell::plugin, getHostDisplayName());
    const int index = instanceCounter++;
    controller->setInstanceIndex(index);
    controller->setAudioUnit(juce::PluginHostType::getPluginLoadedAs() == wrapperType_AudioUnit);
    controller->initialise(wrapperName + " (" + juce::String(index + 1) + ")", external.release());
    controller->addControlObserver(this);
    // The editor's heartbeat pumps the engine while it is open; with it closed the plug-in's own loop
    // does, so that learned controllers and the engine's events still reach the settings and the host.
    PluginMessageLoop::addTask(this,
                               [this]
                               {
                                   if (getActiveEditor() == nullptr)
                                       controller->update();
                               });
}

SKPlugin::~SKPlugin()
{
    PluginMessageLoop::removeTask(this);
    if (auto* editor = dynamic_cast<TonverraPluginAudioProcessorEditor*>(getActiveEditor()))
        editor->pluginGone();
    controller->removeControlObserver(this);
    controller->shutdown(); // stops the engine, which deletes the audio system
    audioSystem = nullptr;
    controller.reset();
}

const juce::String SKPlugin::getName() const
{
    return getProductName();
}

void SKPlugin::prepareToPlay(double sampleRate, int blockSize)
{
    controller->setHostAudioInfo(std::trunc(sampleRate), controller->getHostInputChannels(), blockSize);
    if (audioSystem != nullptr)
        audioSystem->prepare((int)std::floor(sampleRate + 0.5), blockSize, hostMidiEvents);
}

void SKPlugin::hostMidiDropped(int events, int eventsPerBlock)
{
    controller->log("MIDI to the host: " + juce::String(events) +
                    " events dropped in this run, beyond the room of " + juce::String(eventsPerBlock) +
                    " a block");
}

void SKPlugin::releaseResources()
{
    if (audioSystem != nullptr)
        audioSystem->release();
}

void SKPlugin::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    controller->setHostAudioInfo(controller->getHostSampleRate(), buffer.getNumChannels(),
                                 buffer.getNumSamples());
    if (audioSystem != nullptr)
        audioSystem->processBlock(buffer, midi);
}

void SKPlugin::songStartsAt(juce::int64 songSample)
{
    controller->songStartsAt(songSample);
}

void SKPlugin::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    controller->setHostAudioInfo(controller->getHostSampleRate(), buffer.getNumChannels(),
                                 buffer.getNumSamples());
    if (audioSystem != nullptr)
        audioSystem->processBlock(buffer, midi, true);
}

juce::AudioProcessorEditor* SKPlugin::createEditor()
{
    return new TonverraPluginAudioProcessorEditor(*this);
}

const juce::String SKPlugin::getProgramName(int index)
{
    return index == 0 ? getProductName() : juce::String();
}

void SKPlugin::controlChanged(int code, float normalisedValue)
{
    auto* parameter = juce::isPositiveAndBelow(code, numParameters) ? getParameters()[code] : nullptr;
    if (parameter == nullptr)
        return;
    notifying = true;
    parameter->setValueNotifyingHost(normalisedValue);
    notifying = false;
}

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE("-Wdeprecated-declarations")

juce::String SKPlugin::getParameterName(int index, int maximumLength)
{
    return juce::isPositiveAndBelow(index, numParameters)
               ? juce::AudioProcessor::getParameterName(index, maximumLength)
               : getUndefinedText().substring(0, maximumLength);
}

juce::String SKPlugin::getParameterText(int index, int maximumLength)
{
    return juce::isPositiveAndBelow(index, numParameters)
               ? juce::AudioProcessor::getParameterText(index, maximumLength)
               : getUndefinedText().substring(0, maximumLength);
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE

void SKPlugin::getStateInformation(juce::MemoryBlock& destination)
{
    auto state = controller->createHostState();
    if (state == nullptr)
    {
        controller->log("Error: Could not load user settings");
        return;
    }
    copyXmlToBinary(*state, destination);
    // A host takes a state of at most 2 GiB; one larger (hosted plug-ins' states make it so) would be
    // cut, and the user would find a damaged state at the project's next opening.
    if (destination.getSize() > (size_t)std::numeric_limits<int>::max())
    {
        controller->tellUser(getProductName() + "'s state is " +
                             juce::String((juce::int64)(destination.getSize() >> 20)) +
                             " MiB, more than a host can store (2048 MiB): the host's save stores none of "
                             "it. The states of the hosted plug-ins make it this large.");
        destination.reset();
        return;
    }
    controller->log("Get State: " + juce::String((juce::int64)destination.getSize()) + " bytes");
}

void SKPlugin::setStateInformation(const void* data, int sizeInBytes)
{
    takeHostState(data, sizeInBytes);
}

bool SKPlugin::takeHostState(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return false;
    std::unique_ptr<juce::XmlElement> state;
    bool memoryRanOut = false;
    try
    {
        state = xmlOfChunk(data, sizeInBytes);
    }
    catch (const std::bad_alloc&)
    {
        memoryRanOut = true;
    }
    if (state == nullptr)
    {
        // The host's next save of its project stores what the plug-in has, so the user hears it now.
        controller->tellUser(
            "The host's restore of " + getProductName() + "'s state failed: " +
            (memoryRanOut
                 ? "there was not enough memory to read the state it handed over."
                 : "the state it handed over is not one " + getProductName() + " saved, or it is damaged.") +
            " " + getProductName() +
            " kept the set-up it had, which a save of the host's project now stores in place of that state.");
        return false;
    }
    if (onMessageThread())
    {
        restoreState(std::move(state), sizeInBytes);
        return true;
    }
    // The managers and the services live on the message thread; a host restoring from elsewhere
    // gets the state applied there.
    std::shared_ptr<juce::XmlElement> shared(state.release());
    juce::MessageManager::callAsync(
        [self = juce::WeakReference<SKPlugin>(this), shared, sizeInBytes]
        {
            if (auto* plugin = self.get())
                plugin->restoreState(std::make_unique<juce::XmlElement>(*shared), sizeInBytes);
        });
    return true;
}

void SKPlugin::restoreState(std::unique_ptr<juce::XmlElement> state, int sizeInBytes)
{
    controller->log("Set State: " + juce::String(sizeInBytes) + " bytes");
    controller->restoreHostState(*state);
}

juce::AudioProcessor* createPluginFilter()
{
    return new SKPlugin();
}

AudioEffect* createEffectInstance(audioMasterCallback host)
{
    static const VSTWrapper::Characteristics characteristics{
        "Quorvane", 100, ('Q' << 24) | ('v' << 16) | ('T' << 8) | 'n', false, 2, 2};
    return new VSTWrapper(host, createPluginFilter, characteristics);
}
