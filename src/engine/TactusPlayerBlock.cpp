/*
 * Runs one audio block of the player under its lock. Queued messages and block settings are taken
 * first. The block then takes either the bypassed path or recognition, which turns the guitar's
 * mono mix into MIDI and passes it through the handler, the chain and the output filter. After
 * that the instrument and effect hosts render into the output. The block's MIDI leaves only while
 * output is enabled and the engine allows it, and outputKeys tracks what left so those notes can
 * be ended. Settings arrive as atomics, each exchanged for a sentinel so it is applied once.
 */
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "recognition/PlayerOutputFilter.h"

#include "audio/BlockCutter.h"

#include <algorithm>
#include <cmath>

// Both audio systems cut longer blocks into pieces of this size, so every piece is analysed and heard.
static_assert(BlockCutter::maxPieceSamples < TactusPlayer::maxBlockSize);

namespace
{
std::atomic<bool> accessPageOpened{false}; // the access page opens once per process

// Scales every channel in place; unity gain returns at once, and zero clears rather than
// multiplies.
void applyGain(float* const* channels, int numChannels, int numSamples, float gain)
{
    if (gain == 1.0f)
        return;
    for (int c = 0; c < numChannels; ++c)
    {
        if (gain == 0.0f)
            juce::FloatVectorOperations::clear(channels[c], numSamples);
        else
            juce::FloatVectorOperations::multiply(channels[c], gain, numSamples);
    }
}

// Silences the output, skipping a null channel array or null channel pointers.
void clearChannels(float* const* channels, int numChannels, int numSamples)
{
    if (channels == nullptr)
        return;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] != nullptr)
            juce::FloatVectorOperations::clear(channels[c], numSamples);
}
} // namespace

bool TactusPlayer::processFloat(const float* const* in, int numInputChannels, float* const* out,
                                int numOutputChannels, int numSamples, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl(lock);

    // Block length for the MIDI handlers, e.g. 480 samples at 48000 Hz gives 10 ms; an unset rate
    // gives 0.
    const float blockMs = sampleRate > 0 ? (float)((double)numSamples / sampleRate * 1000.0) : 0.0f;
    // MIDI leaves only when output is switched on and the engine lets it; decided once so every
    // stage below agrees.
    const bool keep = midiOutputEnabled.load() && engine->canMidiLeave();

    // Raw pointers: replaced objects are released only after this block has left the lock.
    RecognitionProcessor* currentRecogniser = recogniser.get();
    const auto instrument = instrumentHost.getProcessor();
    const auto effect = effectHost.getProcessor();

    takeQueuedMessages(midi);
    // A pending song start is a sample position, -1 meaning none; exchanging it back to -1 aligns
    // the recogniser's frames once per request.
    if (const auto songSample = songStart.exchange(-1); songSample >= 0 && currentRecogniser != nullptr)
        currentRecogniser->alignFrames(songSample);
    takeBlockSettings(currentRecogniser, instrument.get());

    // Bypassed blocks return early, but midiLeftLastBlock still records this block's choice so
    // later blocks know whether notes reached the output.
    if (bypassed)
    {
        runBypassed(in, numInputChannels, out, numOutputChannels, numSamples, midi, instrument.get(), keep);
        midiLeftLastBlock = keep;
        return true;
    }
    // Rearms the bypass so the next bypassed block ends sounding notes again.
    endedForBypass = false;

    // Recognition needs a recogniser, input and a block shorter than maxBlockSize; the
    // static_assert above keeps cut pieces within that.
    if (currentRecogniser != nullptr && !recognitionSuspended.load() && in != nullptr &&
        numInputChannels > 0 && numSamples < maxBlockSize)
        runRecognition(*currentRecogniser, in, numInputChannels, numSamples, midi, blockMs);

    if (out != nullptr && numOutputChannels > 0)
    {
        if (numSamples < maxBlockSize)
        {
            runHosts(in, numInputChannels, out, numOutputChannels, numSamples, midi, instrument.get(),
                     effect.get());
            mixMetronome(out, numOutputChannels, numSamples);
        }
        else
        {
            // A block too long to render gets silence instead of whatever the output held.
            clearChannels(out, numOutputChannels, numSamples);
        }
    }

    if (!keep)
    {
        // Generated MIDI is dropped; note-offs are added only on the first block after output
        // stops, since midiLeftLastBlock is false afterwards.
        midi.clear();
        // The stream stops leaving here: end what it left sounding on the output it stops reaching.
        if (midiLeftLastBlock)
            addOutputNoteOffs(midi);
    }
    midiLeftLastBlock = keep;
    return true;
}

// Each pending setting is exchanged for its sentinel (NaN or -1) before the null check, so a value
// set while no recogniser exists is consumed and not applied later.
void TactusPlayer::takeBlockSettings(RecognitionProcessor* r, VSTHostProcessor* instrument)
{
    // As the message thread's setters do, which reach only a recogniser that is there.
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    const float sensitivity = blockSensitivity.exchange(none),
                velocityGain = blockVelocityGain.exchange(none);
    const int polyphony = blockPolyphony.exchange(-1), mode = blockSpectrumMode.exchange(-1),
              range = blockBendRange.exchange(-1);
    if (r == nullptr)
        return;
    if (!std::isnan(sensitivity))
        r->setSensitivity(sensitivity);
    if (!std::isnan(velocityGain))
        r->setVelocityGain(velocityGain);
    if (polyphony >= 0)
        r->setPolyphony(polyphony);
    if (mode >= 0)
        r->setSpectrumMode(mode);
    if (range >= 0)
    {
        // The bend range is kept in the player for rescaleAndFilter, and goes to the instrument
        // when one is loaded.
        bendRange = range;
        if (instrument != nullptr)
            instrument->setBendRange(range);
    }
}

void TactusPlayer::runRecognition(RecognitionProcessor& r, const float* const* in, int numInputChannels,
                                  int numSamples, juce::MidiBuffer& midi, float blockMs)
{
    // Wider input is averaged from its first two channels only, others ignored; mono is copied as
    // is.
    if (numInputChannels >= 2)
    {
        for (int i = 0; i < numSamples; ++i)
            monoBuffer[i] = (in[0][i] + in[1][i]) / 2.0f;
    }
    else
    {
        std::copy(in[0], in[0] + numSamples, monoBuffer);
    }

    snapshot.source = this;
    r.processBlock(monoBuffer, numSamples, midi, snapshot);

    // The access sequence is checked on the recogniser's own note-ons, before any handler shifts
    // or filters them.
    trackAccessSequence(midi);

    // The snapshot keeps the recognised MIDI as it came; recognisedKeys tracks it apart from
    // outputKeys, which tracks what is sent.
    MidiAppender::copy(midi, snapshot.midiIn);
    recognisedKeys.processNextMidiBuffer(midi, 0, numSamples, false);

    // Through the handler and the chain in the player's two buffers; what leaves comes back into the
    // block's own.
    auto* current = &scratchMidi;
    // The two buffers alternate: each processor reads current, writes next, then they swap, so
    // current always holds the latest output. E.g. with two chain slots: handler to scratch, first
    // to chain, second to scratch. Empty slots are skipped without a swap.
    auto* next = &chainMidi;
    current->clear();
    processMidi(midi, *current, blockMs);
    for (auto& slot : chain)
        if (auto* processor = slot.get())
        {
            next->clear();
            processor->processMidi(*current, *next, blockMs);
            std::swap(current, next);
        }

    // The filtered result replaces the block's MIDI; ends of notes the bypass already ended are
    // dropped, then outputKeys records what will leave.
    rescaleAndFilter(*current, midi);
    if (anyEndedByBypass)
        dropNotesEndedByBypass(midi);
    outputKeys.processNextMidiBuffer(midi, 0, numSamples, false);

    // Events go to the engine only when the recogniser has something; changesEvent's notes are
    // emptied first so popNoteEvents fills a fresh list.
    if (r.popLatestChord(stateEvent.chord))
        postHeldToRoom(stateEvent);

    changesEvent.chord.notes.clear();
    if (r.popNoteEvents(changesEvent.chord))
        postHeldToRoom(changesEvent);

    MidiAppender::copy(midi, snapshot.midiOut);
    engine->postFrame(snapshot);
}

void TactusPlayer::postHeldToRoom(EngineEvent& event)
{
    // The engine's slots have room for this many notes, made before the first block: a chord with more
    // (far beyond what a guitar plays) goes without its last ones rather than grow a slot here.
    while (event.chord.notes.size() > EngineEvent::maxNotes)
        event.chord.notes.removeLast();
    engine->postEvent(event);
}

void TactusPlayer::trackAccessSequence(const juce::MidiBuffer& midi)
{
    // sequencePosition counts consecutive matching note-ons across blocks; any other note-on, or
    // any note-on once the page has opened, restarts it at 0. Non-note messages neither advance
    // nor reset it.
    for (const auto metadata : midi)
    {
        const auto message = metadata.getMessage();
        if (!message.isNoteOn())
            continue;
        if (accessPageOpened.load() || message.getNoteNumber() != accessSequence[sequencePosition])
        {
            sequencePosition = 0;
            continue;
        }
        if (++sequencePosition == (int)std::size(accessSequence))
        {
            sequencePosition = 0;
            // Opened by the message thread: the audio thread only leaves the request.
            if (!accessPageOpened.exchange(true))
                accessPagePending = true;
        }
    }
}

void TactusPlayer::rescaleAndFilter(const juce::MidiBuffer& in, juce::MidiBuffer& out)
{
    const int range = bendRange.load();
    out.clear();
    for (const auto metadata : in)
    {
        // Messages over three bytes, such as SysEx, pass unchanged; shorter ones are copied into a
        // zeroed three-byte array the filter rewrites in place, and are dropped when rewrite
        // returns false.
        if (metadata.numBytes > 3)
        {
            scratchAppender.add(out, metadata.data, metadata.numBytes, metadata.samplePosition);
            continue;
        }
        juce::uint8 bytes[3] = {};
        std::copy(metadata.data, metadata.data + metadata.numBytes, bytes);
        if (PlayerOutputFilter::rewrite(bytes, metadata.numBytes, range))
            scratchAppender.add(out, bytes, metadata.numBytes, metadata.samplePosition);
    }
}

void TactusPlayer::copyInput(const float* const* in, int numInputChannels, float* const* out,
                             int numOutputChannels, int numSamples)
{
    // Channels up to the smaller count take the input, the rest are cleared, and all are cleared
    // without input; a channel already sharing its input's memory is left as is.
    const int copied = in != nullptr ? juce::jmin(numInputChannels, numOutputChannels) : 0;
    for (int c = 0; c < numOutputChannels; ++c)
    {
        if (c < copied && in[c] != nullptr)
        {
            if (in[c] != out[c])
                juce::FloatVectorOperations::copy(out[c], in[c], numSamples);
        }
        else
        {
            juce::FloatVectorOperations::clear(out[c], numSamples);
        }
    }
}

void TactusPlayer::runHosts(const float* const* in, int numInputChannels, float* const* out,
                            int numOutputChannels, int numSamples, const juce::MidiBuffer& midi,
                            Processor2* instrument, Processor2* effect)
{
    // Silenced hosts or no host loaded give silence, not the dry guitar.
    if (hostsSilenced.load() || (instrument == nullptr && effect == nullptr))
    {
        clearChannels(out, numOutputChannels, numSamples);
        return;
    }

    // A copy: a host may add to or replace the MIDI it is given, and the block's own MIDI leaves as it is.
    MidiAppender::copy(midi, hostMidi);

    // Hosts are told how many channels hold input, matching what copyInput copies.
    const int inputChannels = in != nullptr ? juce::jmin(numOutputChannels, numInputChannels) : 0;
    copyInput(in, numInputChannels, out, numOutputChannels, numSamples);
    juce::AudioBuffer<float> outputs(out, numOutputChannels, numSamples);

    // A single host processes the input in place and takes its own gain.
    if (instrument == nullptr || effect == nullptr)
    {
        auto* processor = instrument != nullptr ? instrument : effect;
        processor->processBuffer(outputs, inputChannels, numOutputChannels, sampleRate, hostMidi, &snapshot);
        applyGain(out, numOutputChannels, numSamples,
                  instrument != nullptr ? instrumentGain.load() : effectGain.load());
        return;
    }

    // With both hosts, the effect processes the input with empty MIDI into out, while the
    // instrument gets its own copy of the input in instrumentScratch with the MIDI; each takes its
    // gain and the instrument is summed onto out.
    emptyMidi.clear();
    effect->processBuffer(outputs, inputChannels, numOutputChannels, sampleRate, emptyMidi, &snapshot);
    applyGain(out, numOutputChannels, numSamples, effectGain.load());

    // Resizing keeps the existing allocation when it is large enough.
    instrumentScratch.setSize(numOutputChannels, numSamples, false, false, true);
    copyInput(in, numInputChannels, instrumentScratch.getArrayOfWritePointers(), numOutputChannels,
              numSamples);
    instrument->processBuffer(instrumentScratch, inputChannels, numOutputChannels, sampleRate, hostMidi,
                              &snapshot);
    applyGain(instrumentScratch.getArrayOfWritePointers(), numOutputChannels, numSamples,
              instrumentGain.load());
    for (int c = 0; c < numOutputChannels; ++c)
        juce::FloatVectorOperations::add(out[c], instrumentScratch.getReadPointer(c), numSamples);
}
