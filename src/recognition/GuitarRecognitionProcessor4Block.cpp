/*
 * Runs the recogniser's audio-thread work. processBlock cuts a block at hop boundaries and hands
 * each piece to computeSpectra, which feeds every active processor and reports when the main one
 * completes a frame. analyseFrame then derives the working spectra and runs the log-peak, onset
 * and peak passes over the shared analyser. After the passes it updates the onset marks and
 * updates, admits and prunes the note tracks. publishFrame renders the tracks as MIDI and a
 * tablature chord, which join the block's buffer at the sample that completed the frame.
 */
#include "dsp/DspHelpers.h"
#include "recognition/GuitarRecognitionProcessor4.h"
#include "recognition/IntervalAmbiguity.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// Feeds a block in pieces shorter than any window, so that a long block reaches the history instead of
// being dropped whole.
void feed(GuitarSpectrumProcessor& processor, const float* samples, int numSamples, float gain)
{
    // Feeds at most one hop at a time: with a hop of 256, 600 samples go in as 256, 256 and 88.
    const int chunk = processor.getHopSize();
    for (int done = 0; done < numSamples; done += chunk)
        processor.addSamples(samples + done, numSamples - done < chunk ? numSamples - done : chunk, gain);
}

// Returns the largest of the newest count entries, walking back from index with wrap-around: index
// 2 with count 4 reads entries 2, 1, 0 and 99. The count is capped at 100, and a count of zero or
// less gives -FLT_MAX.
float onsetRingMax(const float* ring, int index, int count)
{
    float best = -FLT_MAX;
    if (count > 100)
        count = 100;
    for (int i = 0; i < count; ++i)
    {
        const float v = ring[((index - i) % 100 + 100) % 100];
        if (v > best)
            best = v;
    }
    return best;
}
} // namespace

bool GuitarRecognitionProcessor4::computeSpectra(const float* samples, int numSamples, float* mainOut,
                                                 double& binWidth, float* secondaryOut,
                                                 double& secondaryBinWidth, float* longOut,
                                                 double& longBinWidth)
{
    // Taken at every hop, so a mode change applies from the next hop, even within a block.
    takeSpectrumProcessors();
    GuitarSpectrumProcessor* const mainProcessor = active.main;
    GuitarSpectrumProcessor* const secondaryProcessor = active.secondary;
    GuitarSpectrumProcessor* const longProcessor = active.longWindow;
    if (mainProcessor == nullptr || numSamples <= 0)
        return false;

    const float gain = 2.0f * sensitivity;
    // Each bin width is the sample rate over that processor's transform size, about 5.38 Hz for
    // 44100 and 8192.
    binWidth = (double)sampleRate / mainProcessor->getFftSize();
    if (longProcessor != nullptr)
    {
        longBinWidth = (double)sampleRate / longProcessor->getFftSize();
        feed(*longProcessor, samples, numSamples, gain);
    }
    if (secondaryProcessor != nullptr)
    {
        secondaryBinWidth = (double)sampleRate / secondaryProcessor->getFftSize();
        feed(*secondaryProcessor, samples, numSamples, gain);
    }
    samplesSinceFrame += numSamples;
    feed(*mainProcessor, samples, numSamples, gain);

    // Until the main processor is due, no spectrum is written and processBlock analyses nothing.
    if (!mainProcessor->isFrameDue())
        return false;
    mainProcessor->computeFrame(mainOut);

    // A processor that is not yet due (only after a mode change) leaves its previous spectrum in place.
    if (secondaryProcessor == nullptr)
        std::copy(mainOut, mainOut + bins, secondaryOut);
    else if (secondaryProcessor->isFrameDue())
        secondaryProcessor->computeFrame(secondaryOut);
    if (longProcessor != nullptr && longProcessor->isFrameDue())
        longProcessor->computeFrame(longOut);

    inputLevel = 20.0f * mainProcessor->getSTFT().getLevel();
    maxBrightness = 0.0f;
    // The period covers every sample fed since the previous frame: 256 samples at 44100 give about
    // 5.805 ms.
    framePeriodMs = (float)samplesSinceFrame / ((float)sampleRate / 1000.0f);
    samplesSinceFrame = 0;
    return true;
}

bool GuitarRecognitionProcessor4::processBlock(const float* samples, int numSamples, juce::MidiBuffer& midi,
                                               NoteState& frame)
{
    takeSettings();
    const int lowest = tuning.openNotes[0];

    // Hop by hop: a long block gives every frame its short one would, on the same samples.
    bool analysed = false;
    for (int done = 0; done < numSamples;)
    {
        // A step never passes the end of the main processor's hop, so each computeSpectra call
        // completes at most one frame.
        const int step = samplesToNextFrame(numSamples - done);
        const FrameDurations durations{framesFor(50.0f, framePeriodMs), framesFor(36.0f, framePeriodMs),
                                       framesFor(6.0f, framePeriodMs)};
        double binWidth = 0.0, secondaryBinWidth = 0.0, longBinWidth = 0.0;
        // The long spectrum keeps its magnitudes between frames; the log is taken of a copy.
        if (computeSpectra(samples + done, step, M, binWidth, S, secondaryBinWidth, L, longBinWidth))
        {
            analyseFrame(binWidth, longBinWidth, durations, frame, lowest);
            // The messages the block came with become note events once, with its first frame.
            if (!analysed)
                queueNoteEvents(midi, lowest);
            queueNoteEvents(frameMidi, lowest);
            // At the sample that completed the frame: the same place whatever the block size.
            midi.addEvents(frameMidi, 0, -1, done + step - 1);
            analysed = true;
        }
        done += step;
    }
    return analysed;
}

void GuitarRecognitionProcessor4::alignFrames(juce::int64 songSample)
{
    // A host runs a plug-in for a while before it starts a song, for a time that differs from run to run:
    // counted from the song's start, the frames (and the notes) fall on the same samples of the song.
    takeSpectrumProcessors();
    const GuitarSpectrumProcessor* const main = active.main;
    if (main == nullptr || songSample < 0)
        return;
    // The song sample's offset within a hop: with a hop of 256, sample 1000 gives 232.
    const int into = (int)(songSample % main->getHopSize());
    for (GuitarSpectrumProcessor* processor : {active.main, active.secondary, active.longWindow})
        if (processor != nullptr)
            processor->restartHop(into);
    // As if the last frame had completed on the grid: the next one's period is the same whatever came before.
    samplesSinceFrame = into;
}

int GuitarRecognitionProcessor4::samplesToNextFrame(int available)
{
    takeSpectrumProcessors();
    const GuitarSpectrumProcessor* const main = active.main;
    if (main == nullptr)
        return available;
    // With a hop of 256 and 100 samples held, 156 are missing. The step is the smaller of that and
    // what is available, but at least 1, so processBlock's loop always advances.
    const int missing = main->getHopSize() - main->getSampleCount();
    return missing < 1 ? 1 : (missing < available ? missing : available);
}

void GuitarRecognitionProcessor4::analyseFrame(double binWidth, double longBinWidth,
                                               const FrameDurations& durations, NoteState& frame, int lowest)
{
    ++frameCount;
    decayHitLevels();

    // W is the signed square root of a copy of M, so M keeps the magnitudes that publishFrame
    // reads harmonic amplitudes from.
    std::copy(M, M + bins, W);
    signedSquareRoot(W);

    // The log of the long spectrum is offset by 2; it goes only to tracks older than 50 ms.
    float logLong[bins];
    for (int i = 0; i < bins; ++i)
        logLong[i] = std::log(L[i]) + 2.0f;

    float mean[bins];
    // D is W less its running mean (runningMean with 18), so D holds how far each bin stands above
    // that mean.
    runningMean(W, 18, mean);
    for (int i = 0; i < bins; ++i)
        D[i] = W[i] - mean[i];

    for (int i = 0; i < bins; ++i)
        G[i] = std::log(M[i] + 1.0f);
    G[0] = 0.0f;

    // The sum of G's magnitudes enters a ring of the last 20 frames, which the onset gate below
    // compares against.
    float sum = 0.0f;
    for (int i = 0; i < bins; ++i)
        sum += std::fabs(G[i]);
    spectralSumIndex = (spectralSumIndex + 1) % 20;
    spectralSums[spectralSumIndex] = sum;

    analyser->lowestNote = lowest;
    analyser->binWidth = binWidth;
    const bool mono = polyphony == 1;

    frame.candidatePitches.reserve(24);
    mainResult.clear();
    // W's bin 0 is cleared only after D was derived from it; D's own bin 0 is cleared just before
    // its pass.
    W[0] = 0.0f;
    analyser->segmentPeaks(W, G, mono ? 1 : 5, 0.2f);
    logPeakFilter.process(W, *analyser, mainResult, frame.candidatePitches, noteSalience);
    frame.residual = mainResult.explainedFraction[1];

    // Copies the window of notes that starts at the lowest open note; clampLowestNote keeps lowest
    // + j below 128.
    for (int j = 0; j < windowNotes; ++j)
        frameNoteSalience.row(j)[0] = noteSalience[lowest + j];
    noteSalienceHistory.appendFrom(frameNoteSalience);

    resolveIntervalAmbiguities(*analyser->intervalTable, G, 0.65f, mainResult);

    onsetResult.clear();
    S[0] = 0.0f;
    analyser->segmentPeaks(S, G, mono ? 1 : 3, 0.5f);
    onsetFilter.process(S, framePeriodMs, *analyser, onsetResult);
    // Onsets are dropped unless the spectral sum has grown past 0.95 of the sum gateLag frames
    // back: with 100 then, a sum of 94 now clears them and 96 keeps them.
    if (spectralSums[((spectralSumIndex - durations.gateLag) % 20 + 20) % 20] * 0.95f >=
        spectralSums[spectralSumIndex])
        onsetResult.candidates.clear();

    peakResult.clear();
    D[0] = 0.0f;
    analyser->segmentPeaks(D, G, mono ? 1 : 5, 0.1f);
    peakFilter.process(D, *analyser, peakResult);

    // Marks are updated before the selection and aged after it, so a mark set this frame is seen
    // with msSinceOnset at 0.
    updateOnsetTables(onsetResult, durations.onsetWindow);

    onsetCandidates.clear();
    selectOnsetCandidates(peakResult, mainResult, W, onsetCandidates);

    for (int n = 0; n < noteCount; ++n)
    {
        onsetMarks[n].msSinceOnset += framePeriodMs;
        strongOnsetMarks[n].msSinceOnset += framePeriodMs;
    }

    // The track frame points into this frame's buffers, including the local logLong, which live
    // only until analyseFrame returns.
    TrackFrame trackFrame;
    trackFrame.working = W;
    trackFrame.binWidth = binWidth;
    trackFrame.longBinWidth = longBinWidth;
    trackFrame.peaks = D;
    trackFrame.mainResult = &mainResult;
    trackFrame.peakResult = &peakResult;
    trackFrame.candidatePitches = &frame.candidatePitches;
    trackFrame.framePeriodMs = framePeriodMs;
    trackFrame.liveTracks = &liveTracks;

    for (NoteTrack& track : liveTracks)
    {
        trackFrame.longSpectrum = track.ageMs(framePeriodMs) > 50.0f ? logLong : nullptr;
        track.update(trackFrame);
    }
    trackFrame.longSpectrum = nullptr;

    newTrackCount = 0;
    for (const PitchCandidate& e : onsetCandidates)
    {
        // A candidate within 0.75 semitones of a live track younger than 100 ms starts nothing,
        // and at most maxNotes (five) tracks start per frame.
        bool blocked = false;
        for (const NoteTrack& t : liveTracks)
            if (std::fabs(t.trackingPitch() - e.pitch) < 0.75f && t.ageMs(framePeriodMs) < 100.0f)
                blocked = true;
        if (blocked || newTrackCount == FilterResult::maxNotes)
            continue;
        newTracks[newTrackCount++].start(e.pitch, e.level, e.strongOnset, trackFrame, velocityGain);
    }

    // Admission runs after every start, so the blocking test above never sees tracks begun in this
    // frame.
    for (int i = 0; i < newTrackCount; ++i)
        addNoteTrack(newTracks[i]);

    applyNeighbourRule();
    eraseFinishedTracks();

    publishFrame(frame, durations.bendWindow);
}

void GuitarRecognitionProcessor4::decayHitLevels()
{
    const auto decay = [](std::atomic<float>& level)
    {
        // Each hit level falls by 2% a frame, so 1.0 drops to about 0.49 after 35 frames; a
        // negative value becomes 0.
        const float v = 0.98f * level.load(std::memory_order_relaxed);
        level.store(v > 0.0f ? v : 0.0f, std::memory_order_relaxed);
    };
    decay(hitLevel);
    for (std::atomic<float>& level : noteHitLevels)
        decay(level);
}

void GuitarRecognitionProcessor4::updateOnsetTables(const FilterResult& result, int onsetWindowFrames)
{
    // A frame without candidates stores 0, so quiet frames still push louder onsets out of the
    // window.
    float top = 0.0f;
    for (const PitchCandidate& c : result.candidates)
        if (c.strength > top)
            top = c.strength;
    onsetPeakIndex = (onsetPeakIndex + 1) % 100;
    onsetPeaks[onsetPeakIndex] = top;

    const float r = onsetRingMax(onsetPeaks, onsetPeakIndex, onsetWindowFrames);
    // Both thresholds are 0.33 of the window's peak strength, floored at 5 and 10: a peak of 60
    // gives 19.8 for both, and a peak of 12 gives 5 and 10.
    const float t1 = 0.33f * r > 5.0f ? 0.33f * r : 5.0f;
    const float t2 = 0.33f * r > 10.0f ? 0.33f * r : 10.0f;
    for (const PitchCandidate& c : result.candidates)
    {
        if (c.note < 0 || c.note >= noteCount)
            continue;
        if (c.strength > t1)
            onsetMarks[c.note] = {0.0f, c.strength};
        if (c.strength > t2)
            strongOnsetMarks[c.note] = {0.0f, c.strength};
    }
}

void GuitarRecognitionProcessor4::applyNeighbourRule()
{
    for (size_t a = 0; a < liveTracks.size(); ++a)
    {
        if (liveTracks[a].finished)
            continue;
        for (size_t b = 0; b < liveTracks.size(); ++b)
        {
            if (b == a || liveTracks[b].finished)
                continue;
            if (std::fabs(liveTracks[a].trackingPitch() - liveTracks[b].trackingPitch()) < 1.5f)
            {
                // When frame counts are equal, a (the track of the outer loop) is the one
                // finished.
                if (liveTracks[a].record.frames >= liveTracks[b].record.frames)
                    liveTracks[a].finished = true;
                else
                    liveTracks[b].finished = true;
            }
        }
    }
}

void GuitarRecognitionProcessor4::eraseFinishedTracks()
{
    liveTracks.erase(
        std::remove_if(liveTracks.begin(), liveTracks.end(), [](const NoteTrack& t) { return t.finished; }),
        liveTracks.end());
}

void GuitarRecognitionProcessor4::publishFrame(NoteState& frame, int bendWindowFrames)
{
    frame.framePeriodMs = (double)framePeriodMs;

    maxBrightness = 0.0f;
    for (NoteTrack& t : liveTracks)
    {
        t.record.loudness = t.loudness(W);
        t.record.brightness = t.brightness(W);
        if (t.record.brightness > maxBrightness)
            maxBrightness = t.record.brightness;
    }
    frame.level = inputLevel;
    frame.maxBrightness = maxBrightness;

    const double binWidth = analyser->binWidth;
    // frame.notes is shrunk to the track count, then overwritten or extended, so its storage is
    // reused from frame to frame.
    if (frame.notes.size() > liveTracks.size())
        frame.notes.resize(liveTracks.size());
    for (size_t i = 0; i < liveTracks.size(); ++i)
    {
        NoteRecord& record = liveTracks[i].record;
        for (NoteHarmonic& h : record.harmonics)
        {
            // Each harmonic reads the nearest bin of M, clamped to 0..1023: 440 Hz over 5.38 Hz
            // bins is 81.7, which rounds to bin 82.
            int bin = (int)std::floor(h.frequency / binWidth + 0.5);
            bin = bin < 0 ? 0 : (bin > bins - 1 ? bins - 1 : bin);
            h.amplitude = M[bin] / 1000.0f;
        }
        if (i < frame.notes.size())
            frame.notes[i] = record;
        else
            frame.notes.push_back(record);
    }

    frameMidi.clear();
    if (singleChannel)
        frame.renderMidiSingleChannel(frameMidi, bendWindowFrames);
    else
        frame.renderMidiPerChannel(frameMidi, bendWindowFrames);

    frameChord.notes.clear();
    frame.appendTabNotes(frameChord);
    chordQueue.forcePush(frameChord);
}

void GuitarRecognitionProcessor4::queueNoteEvents(const juce::MidiBuffer& midi, int lowest)
{
    // Only note-on and note-off messages become events. A note-off gets velocity 0, and the fret
    // counts from the lowest open note, so note 52 over 40 gives 12.
    for (const auto metadata : midi)
    {
        const juce::MidiMessage message = metadata.getMessage();
        if (!message.isNoteOnOrOff())
            continue;
        TabNote note;
        note.stringIndex = 0;
        note.fret = (uint8_t)(message.getNoteNumber() - lowest);
        note.velocity = message.isNoteOn() ? message.getVelocity() : 0;
        note.kind = 4;
        noteEventQueue.forcePush(note);
    }
}
