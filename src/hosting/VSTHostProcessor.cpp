/*
 * Wraps one framework processor (a hosted plug-in, a built-in Synth or an empty graph) behind the
 * player's Processor2 and Parameterized interfaces, sending each parameter and program call
 * straight to the owned instance. Preparation is tracked by the prepared flag and preparedRate,
 * which prepare sets, releaseResources clears and processBuffer checks before anything plays. The
 * pitch-bend range passes between threads through atomics: setBendRange clears bendRangeSent, and
 * the next block sends it as MIDI. Each block is fitted to the instance's channel counts, directly
 * or through the scratch buffer, and ends by storing the RMS level of the last output channel.
 */
#include "hosting/VSTHostProcessor.h"

#include "hosting/vst2/VSTParameter.h"
#include "instruments/SamplerSynth.h"
#include "instruments/Synth.h"

namespace
{
// A plain decimal number loses the zeros that only pad it: many plug-ins print "%f" ("75.000000").
juce::String withoutPaddingZeros(const juce::String& text)
{
    // Only one point, not at the start, in text of digits, minus signs and that point, with a
    // digit before it, is trimmed: "0.500" becomes "0.5", while ".5", "1.2.3" and "1e5" come back
    // unchanged.
    const int point = text.indexOfChar('.');
    if (point <= 0 || point != text.lastIndexOfChar('.') || !text.containsOnly("-0123456789.") ||
        !juce::CharacterFunctions::isDigit(text[point - 1]))
        return text;
    // Trimming stops at the point, so zeros of the whole part stay: "100.0" becomes "100." and
    // then "100".
    const auto trimmed = text.trimCharactersAtEnd("0");
    return trimmed.endsWithChar('.') ? trimmed.dropLastCharacters(1) : trimmed;
}
} // namespace

// The new processor owns the instance through its unique_ptr, so the caller must not delete it.
VSTHostProcessor::Ptr VSTHostProcessor::create(juce::AudioPluginInstance* instance, bool builtIn,
                                               bool showable)
{
    if (instance == nullptr)
        return nullptr;
    return new VSTHostProcessor(instance, builtIn, showable);
}

// The graph's only owner is the instance pointer; graph is a second, non-owning handle to it.
// pluginInstance stays null because a graph is no AudioPluginInstance.
VSTHostProcessor::Ptr VSTHostProcessor::createGraph()
{
    auto* graph = new juce::AudioProcessorGraph();
    Ptr processor = new VSTHostProcessor(graph, false, false);
    processor->graph = graph;
    return processor;
}

VSTHostProcessor::Ptr VSTHostProcessor::createFromFile(juce::AudioPluginFormatManager& formats,
                                                       const juce::String& file, double sampleRate,
                                                       int blockSize, juce::String& error)
{
    // Relative paths are refused even when the file exists.
    if (!juce::File::isAbsolutePath(file) || !juce::File(file).existsAsFile())
    {
        error = "File does not exist";
        return nullptr;
    }
    if (formats.getNumFormats() == 0)
    {
        error = "Plugin built without hosting support";
        return nullptr;
    }

    juce::StringArray names;
    // Formats are tried in the manager's order, each with a fresh list. The first one whose scan
    // finds a description and creates an instance wins, and a format whose creation fails falls
    // through to the next.
    for (auto* format : formats.getFormats())
    {
        names.add(format->getName());

        juce::KnownPluginList list;
        juce::OwnedArray<juce::PluginDescription> found;
        list.scanAndAddFile(file, false, found, *format);
        if (found.isEmpty())
            continue;

        juce::String creationError;
        if (auto instance =
                formats.createPluginInstance(*found.getFirst(), sampleRate, blockSize, creationError))
            return create(instance.release(), false, true);
    }

    // Every format's name is listed, including those that found the file but could not create it.
    error = "File is not one of the following types: " + names.joinIntoString(", ");
    return nullptr;
}

// synth is non-null only for built-in Synths, which then render through renderBlock and answer
// groups, description and canSound themselves.
VSTHostProcessor::VSTHostProcessor(juce::AudioProcessor* p, bool isBuiltIn, bool isShowable)
    : synth(dynamic_cast<Synth*>(p)), instance(p),
      pluginInstance(dynamic_cast<juce::AudioPluginInstance*>(p)), builtIn(isBuiltIn), showable(isShowable)
{
}

VSTHostProcessor::~VSTHostProcessor()
{
    // Called whatever the prepared state is, before the unique_ptr deletes the instance.
    instance->releaseResources();
}

void VSTHostProcessor::setBendRange(int semitones)
{
    // The same range again (a block set it, then the message thread) is announced once.
    if (bendRange.exchange(semitones) != semitones)
        bendRangeSent = false;
}

void VSTHostProcessor::sendBendRange(juce::MidiBuffer& midi, bool force)
{
    const int range = bendRange.load();
    // A range outside 0 to 12 is never sent, and a range already sent goes out again only when
    // forced.
    if (range < 0 || range > 12 || (bendRangeSent.load() && !force))
        return;

    // Registered parameter 0 (pitch-bend sensitivity) in semitones, on channel 1.
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 100, 0), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 101, 0), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 6, range), 0);
    // All three controllers sit at sample 0, the start of the block.
    bendRangeSent = true;
}

juce::String VSTHostProcessor::getPluginProgramName(int index)
{
    // An out-of-range index gives an empty name, not the placeholder.
    if (index < 0 || index >= instance->getNumPrograms())
        return {};
    const auto name = instance->getProgramName(index);
    return name.isNotEmpty() ? name : juce::String("Unnamed program");
}

juce::String VSTHostProcessor::getName()
{
    return instance->getName();
}

juce::String VSTHostProcessor::getDescription()
{
    return synth != nullptr ? synth->getDescription() : juce::String();
}

int VSTHostProcessor::getNumPrograms()
{
    return instance->getNumPrograms();
}

void VSTHostProcessor::getProgramNames(juce::StringArray& names)
{
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add(getPluginProgramName(i));
}

int VSTHostProcessor::getCurrentProgram()
{
    return instance->getCurrentProgram();
}

void VSTHostProcessor::setCurrentProgram(int index)
{
    instance->setCurrentProgram(index);
}

juce::AudioProcessorParameter* VSTHostProcessor::getParameter(int index) const
{
    // juce::Array's operator[] returns nullptr for an index out of range, which every caller's
    // null check relies on.
    return instance->getParameters()[index];
}

bool VSTHostProcessor::getParameterIndicesInGroup(int group, std::vector<int>& indices)
{
    if (synth != nullptr)
        return synth->getParameterGroup(group, indices);
    // Without a Synth, each parameter is its own group: group 3 holds only index 3.
    if (group < 0 || group >= instance->getParameters().size())
        return false;
    indices.push_back(group);
    return true;
}

void VSTHostProcessor::getParameterNames(juce::StringArray& names)
{
    for (auto* parameter : instance->getParameters())
    {
        const auto name = parameter->getName(1024);
        names.add(name.isNotEmpty() ? name : juce::String("Unnamed parameter"));
    }
}

juce::String VSTHostProcessor::getParameterName(int index)
{
    auto* parameter = getParameter(index);
    return parameter != nullptr ? parameter->getName(1024) : juce::String();
}

double VSTHostProcessor::getParameterValue(int index)
{
    auto* parameter = getParameter(index);
    return parameter != nullptr ? parameter->getValue() : 0.0;
}

// Every parameter is shown as a normalized 0 to 1 value in twentieths, whatever its index.
void VSTHostProcessor::getParameterRange(int, double& min, double& max, double& step)
{
    min = 0.0;
    max = 1.0;
    step = 0.05;
}

juce::String VSTHostProcessor::getParameterText(int index)
{
    auto* parameter = getParameter(index);
    if (parameter == nullptr)
        return {};
    // A hosted plug-in gives its unit apart from its text; the built-ins' texts carry theirs.
    if (dynamic_cast<VSTParameter*>(parameter) == nullptr)
        return parameter->getCurrentValueAsText();
    // A hosted plug-in's "75.000000" with label "%" is shown as "75 %".
    const auto text = withoutPaddingZeros(parameter->getCurrentValueAsText());
    const auto label = parameter->getLabel().trim();
    return label.isEmpty() ? text : text + " " + label;
}

juce::String VSTHostProcessor::getParameterLabel(int index)
{
    auto* parameter = getParameter(index);
    return parameter != nullptr ? parameter->getLabel() : juce::String();
}

void VSTHostProcessor::setParameterValue(int index, double value)
{
    // The value is narrowed to float and passed on unclamped.
    if (auto* parameter = getParameter(index))
        parameter->setValue((float)value);
}

bool VSTHostProcessor::canSound() const
{
    return synth == nullptr || synth->canSound();
}

void VSTHostProcessor::prepare(int sampleRate)
{
    // The largest block is never below 512: a buffer of 128 prepares for 512, one of 1024 for
    // 1024.
    const int largestBlock = largestBlockFor(bufferSize.load());
    instance->setPlayConfigDetails(instance->getTotalNumInputChannels(),
                                   instance->getTotalNumOutputChannels(), (double)sampleRate, largestBlock);
    instance->prepareToPlay((double)sampleRate, largestBlock);
    prepared = true;
    preparedRate = sampleRate;
    announceAgain = true; // a prepared instance may have forgotten the range: the next block tells it again
}

// Without a rate only the size is stored. processBuffer then stays silent until a later call
// brings a rate equal to the block's.
void VSTHostProcessor::prepareToPlay(int sampleRate, int blockSize)
{
    if (sampleRate > 0)
        prepareAhead(sampleRate, blockSize);
    else
        bufferSize = blockSize;
}

void VSTHostProcessor::prepareAhead(int sampleRate, int newBufferSize)
{
    if (sampleRate <= 0)
        return;
    // Sizes are compared after largestBlockFor, so going from 128 to 256 keeps the preparation
    // (both give 512). The comparison must come before bufferSize is overwritten.
    const bool sameBlock = largestBlockFor(newBufferSize) == largestBlockFor(bufferSize.load());
    bufferSize = newBufferSize;
    if (!prepared || sampleRate != preparedRate || !sameBlock)
        prepare(sampleRate);
}

void VSTHostProcessor::releaseResources()
{
    // A second release, or a release without a prepare, reaches the instance only once or not at
    // all.
    if (prepared)
        instance->releaseResources();
    prepared = false;
}

void VSTHostProcessor::getState(juce::MemoryBlock& destination)
{
    instance->getStateInformation(destination);
}

void VSTHostProcessor::setState(const void* data, int sizeInBytes)
{
    instance->setStateInformation(data, sizeInBytes);
}

void VSTHostProcessor::render(juce::AudioBuffer<float>& target, juce::MidiBuffer& midi, NoteState* notes)
{
    if (synth != nullptr)
        synth->renderBlock(target, midi, notes);
    else
        instance->processBlock(target, midi);
}

bool VSTHostProcessor::processBuffer(juce::AudioBuffer<float>& buffer, int numInputChannels,
                                     int numOutputChannels, int sampleRate, juce::MidiBuffer& midi,
                                     NoteState* notes)
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();

    // Preparing is the player's work, off the audio thread: a plug-in allocates, locks and may load
    // libraries as it resumes. Until then the instance is silent, as an unprepared plug-in is.
    if (!prepared || sampleRate != preparedRate)
    {
        for (int i = 0; i < juce::jmin(numOutputChannels, channels); ++i)
            buffer.clear(i, 0, n);
        measureLevel(buffer, numOutputChannels);
        // Always true, in both the silent and the playing paths.
        return true;
    }

    // An unsent range goes out first; after a preparation the forced call sends it even if that
    // one was just sent.
    sendBendRange(midi, false);
    if (announceAgain)
    {
        sendBendRange(midi, true);
        announceAgain = false;
    }

    const int ins = instance->getTotalNumInputChannels();
    const int outs = instance->getTotalNumOutputChannels();
    const int needed = juce::jmax(ins, outs);

    // The block has fewer channels than the instance reads or writes, so it plays in scratch,
    // which is reallocated only when its shape changes.
    if (channels < needed)
    {
        if (scratch.getNumChannels() != needed || scratch.getNumSamples() != n)
            scratch.setSize(needed, n);
        scratch.clear();
        if (ins > 0)
            for (int i = 0; i < juce::jmin(needed, numInputChannels); ++i)
                scratch.copyFrom(i, 0, buffer, i, 0, n);

        render(scratch, midi, notes);

        // Output channels the instance does not produce, or the block does not hold, are cleared
        // rather than left with the input.
        for (int i = 0; i < numOutputChannels; ++i)
        {
            if (i < outs && i < channels)
                buffer.copyFrom(i, 0, scratch, i, 0, n);
            else
                buffer.clear(i, 0, n);
        }
    }
    else
    {
        // A mono input feeds every channel of a wider plug-in ...
        for (int i = juce::jmax(1, numInputChannels); i < channels; ++i)
            buffer.copyFrom(i, 0, buffer, 0, 0, n);

        // The copy above leaves channel 0 in every channel from numInputChannels up (from 1 when
        // there is no input), so a stereo plug-in given one input hears it on both sides.
        render(buffer, midi, notes);

        // ... and a mono plug-in fills every channel.
        for (int i = juce::jmax(1, outs); i < channels; ++i)
            buffer.copyFrom(i, 0, buffer, 0, 0, n);
    }

    measureLevel(buffer, numOutputChannels);
    return true;
}

void VSTHostProcessor::measureLevel(const juce::AudioBuffer<float>& buffer, int numOutputChannels)
{
    // The meters show the last output channel; with no output channel the level is kept.
    if (numOutputChannels <= 0)
        return;
    // For stereo output channel 1 is measured. The samples 0.5 and -0.5 have a mean square of
    // 0.25, which stores 0.5.
    const int last = numOutputChannels - 1;
    const int n = buffer.getNumSamples();
    double sum = 0.0;
    // A last channel the buffer lacks, or an empty block, stores a level of 0.
    if (last < buffer.getNumChannels() && n >= 1)
    {
        const float* samples = buffer.getReadPointer(last);
        for (int s = 0; s < n; ++s)
            sum += (double)samples[s] * (double)samples[s];
        sum /= n;
    }
    // Relaxed order is enough because the meters only read this one value.
    outputLevel.store((float)std::sqrt(sum), std::memory_order_relaxed);
}

VSTHostProcessor::Ptr VSTHostProcessor::createSampler(Archive& archive, const juce::String& programName,
                                                      int transpose)
{
    // The sampler is built in and has no editor to show: builtIn true, showable false.
    return create(new SamplerSynth(&archive, programName, transpose), true, false);
}
