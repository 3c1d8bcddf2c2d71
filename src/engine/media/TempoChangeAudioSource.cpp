/*
 * Wraps an owned source and stretches its left and right channels separately to the requested
 * tempo. setTempo only stores an atomic, and getNextAudioBlock takes it up at the start of a
 * block. The block then either passes the source through, or reads pieces into readScratch,
 * stretches each channel into its own ring and pops one block's worth out. prepareToPlay must run
 * first: it creates the stretchers and sizes readScratch, and until then stretched blocks are
 * silent.
 */
#include "engine/media/TempoChangeAudioSource.h"

#include <algorithm>

TempoChangeAudioSource::TempoChangeAudioSource(juce::AudioSource* sourceToOwn)
    : source(sourceToOwn), outputScratch(outputScratchSamples)
{
}

TempoChangeAudioSource::~TempoChangeAudioSource() = default;

void TempoChangeAudioSource::prepareToPlay(int samplesPerBlockExpected, double rate)
{
    if (source != nullptr)
        source->prepareToPlay(samplesPerBlockExpected, rate);

    // The stretchers are created only once, so later prepares reuse them and change only their
    // rate and tempo.
    if (left == nullptr)
        left = std::make_unique<TimeStretcher>(1);
    if (right == nullptr)
        right = std::make_unique<TimeStretcher>(1);

    sampleRate = rate;
    for (TimeStretcher* s : {left.get(), right.get()})
    {
        s->setTempo(appliedTempo);
        s->setSampleRate(juce::roundToInt(rate));
        s->recompute();
    }

    // Each piece read from the source is capped at this size, so a block larger than the prepared
    // one is gathered over several reads.
    readScratch.setSize(2, std::max(1, samplesPerBlockExpected));
}

void TempoChangeAudioSource::releaseResources()
{
    if (source != nullptr)
        source->releaseResources();
}

void TempoChangeAudioSource::setTempo(double newTempo)
{
    requestedTempo.store(newTempo);
}

void TempoChangeAudioSource::applyTempo(double newTempo)
{
    appliedTempo = newTempo;
    for (TimeStretcher* s : {left.get(), right.get()})
        if (s != nullptr)
        {
            s->setTempo(newTempo);
            s->recompute();
        }
}

void TempoChangeAudioSource::stretchInto(TimeStretcher& stretcher, const float* input, int numSamples,
                                         SampleRing<float>& ring)
{
    const int produced = stretcher.process(input, numSamples, outputScratch.data(), outputScratchSamples);
    for (int i = 0; i < produced; ++i)
        ring.push(outputScratch[(size_t)i]);
}

void TempoChangeAudioSource::getNextAudioBlock(const juce::AudioSourceChannelInfo& info)
{
    const double tempo = requestedTempo.load();
    // The comparison is exact, so any change in the stored value, however small, recomputes both
    // stretchers on the audio thread.
    if (tempo != appliedTempo)
        applyTempo(tempo);

    if (source == nullptr || info.buffer == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }

    if (tempo > 0.99 && tempo < 1.01)
    {
        source->getNextAudioBlock(info);
        return;
    }

    if (left == nullptr || right == nullptr || readScratch.getNumSamples() == 0)
    {
        info.clearActiveBufferRegion(); // not prepared
        return;
    }

    const int n = info.numSamples;
    const bool stereo = info.buffer->getNumChannels() > 1;
    const int piece = std::min(n, readScratch.getNumSamples());

    // Reads stop once the left ring holds a whole block. At tempo 2 a piece yields on average half
    // its length, so a block needs about two reads once output is flowing.
    for (int reads = 0; leftRing.size() < (size_t)n && reads < maxReadsPerBlock; ++reads)
    {
        // Cleared so that samples the source leaves unwritten are silence rather than leftovers
        // from the previous piece.
        readScratch.clear();
        juce::AudioSourceChannelInfo scratchInfo(&readScratch, 0, piece);
        source->getNextAudioBlock(scratchInfo);

        stretchInto(*left, readScratch.getReadPointer(0), piece, leftRing);
        if (stereo)
            stretchInto(*right, readScratch.getReadPointer(1), piece, rightRing);
    }

    float* out0 = info.buffer->getWritePointer(0, info.startSample);
    // A ring holding fewer than n samples pops zeros, so an underrun ends the block in silence.
    for (int i = 0; i < n; ++i)
        out0[i] = leftRing.pop();

    if (stereo)
    {
        float* out1 = info.buffer->getWritePointer(1, info.startSample);
        for (int i = 0; i < n; ++i)
            out1[i] = rightRing.pop();
    }
}
