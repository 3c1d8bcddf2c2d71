#pragma once

#include "dsp/GuitarSpectrumProcessor.h"
#include "recognition/FilterResult.h"
#include "recognition/HarmonicAnalyser.h"
#include "recognition/LogPeakFilter.h"
#include "recognition/NoteTrack.h"
#include "recognition/OnsetFilter.h"
#include "recognition/OnsetMark.h"
#include "recognition/PeakFilter.h"
#include "recognition/PitchHistorySet.h"
#include "recognition/RecognitionProcessor.h"
#include "recognition/Tuning.h"

#include <atomic>
#include <memory>
#include <vector>

// The polyphonic guitar recogniser: per analysis frame three filter passes over one harmonic analyser, onset
// marks, note tracks with string assignment, and the frame's notes rendered as MIDI and queued as tablature.
// A block is analysed hop by hop, so the frames fall on the same samples whatever the block size; the MIDI
// of a frame sits at the last sample of its hop.
//
// Threading: built and destroyed off the audio thread. processBlock and popNoteEvents run on the audio
// thread. Setters and getters run on any thread, the audio thread's before a block included: every setting
// is an atomic that the audio thread reads at the start of a block (the spectrum mode at each hop), so a
// block sees one consistent set; hit levels are atomics written by the audio thread. The spectrum
// processors of every mode are built with the recogniser, so a mode change only selects and restarts
// them on the audio thread. After construction the audio thread allocates only while caller-owned buffers
// (MIDI, the frame's notes and candidate pitches) grow on their first use, or while its track and chord
// lists grow past maxChordNotes.
class GuitarRecognitionProcessor4 : public RecognitionProcessor
{
public:
    static constexpr int bins = 1024;
    static constexpr int noteCount = 128;
    static constexpr int windowNotes = PitchHistorySet::rowCount;
    static constexpr int highestLowestNote = noteCount - windowNotes; // 80

    GuitarRecognitionProcessor4(int instrumentKind, int sampleRate);
    ~GuitarRecognitionProcessor4() override;

    bool processBlock(const float* samples, int numSamples, juce::MidiBuffer& midi,
                      NoteState& frame) override;
    bool popNoteEvents(TabChord& chord) override;

    float getNoteLevel(int note) override;
    float getLevel() override;
    void setNoteSensitivity(int note, float value) override;
    void setSensitivity(float value) override;
    void setVelocityGain(float value) override;
    Tuning setLowestNote(int note) override;
    void setPolyphony(int value) override;
    void setRecognitionOption(int value) override;
    void setSingleChannel(bool value) override;
    void setSpectrumMode(int mode) override;
    void alignFrames(juce::int64 songSample) override;
    void restoreState(const juce::MemoryBlock& state) override;
    bool saveState(juce::MemoryBlock& state) override;

    // Feeds every processor; true when the main one completed a frame (M, S and L then hold 1024 bins).
    // processBlock never feeds it past the end of the main processor's hop.
    virtual bool computeSpectra(const float* samples, int numSamples, float* M, double& binWidth, float* S,
                                double& secondaryBinWidth, float* L, double& longBinWidth);

    // Candidates of the main result with a fresh onset that the Peak filter confirms, appended to out.
    void selectOnsetCandidates(const FilterResult& peakResult, const FilterResult& mainResult, const float* W,
                               std::vector<PitchCandidate>& out);

    // Admits a new track, lets it re-attack a colliding live track, or drops it; true unless dropped.
    bool addNoteTrack(const NoteTrack& track);

    // Strings of all unfinished live tracks.
    void assignStrings();

    // Records the frame's strongest onset and marks the notes whose onset candidates pass the two
    // thresholds set by the strongest onset of the last onsetWindowFrames frames.
    void updateOnsetTables(const FilterResult& onsetResult, int onsetWindowFrames);

    // Of two unfinished live tracks closer than 1.5 semitones the older ends; then the finished ones go.
    void applyNeighbourRule();
    void eraseFinishedTracks();

    // Settings as the audio thread sees them and the state that tests and tools inspect.
    int getPolyphony() const { return polyphonySetting.load(); }
    int getSpectrumMode() const { return spectrumModeSetting.load(); }
    float getSensitivity() const { return sensitivitySetting.load(); }
    float getNoteSensitivity(int note) const;
    Tuning getTuning() const;
    const std::vector<NoteTrack>& getLiveTracks() const { return liveTracks; }
    // Analysis frames completed since construction; read on the thread that runs the blocks.
    int64_t getFrameCount() const { return frameCount; }

    // The processors of the mode set last (any may be null: none at an unsupported rate, no secondary
    // until mode 0 was set); for inspection off the audio thread.
    struct SpectrumSet
    {
        GuitarSpectrumProcessor::Ptr main, secondary, longWindow;
    };
    SpectrumSet getSpectrumProcessors() const;

    // The audio-thread state that the block processing works on. Exposed so that the onset and admission
    // rules can be driven directly.
    OnsetMark onsetMarks[noteCount];
    OnsetMark strongOnsetMarks[noteCount];
    PitchHistorySet noteSalienceHistory{20};
    Tuning tuning;
    float framePeriodMs = 5.8f;
    int polyphony = 6;
    std::vector<NoteTrack> liveTracks;

private:
    void takeSettings();
    void buildSpectrumProcessors();
    void takeSpectrumProcessors();
    static int mainIndexOf(int mode);
    // Durations in frames, at the period of the frame before.
    struct FrameDurations
    {
        int bendWindow, onsetWindow, gateLag;
    };

    int samplesToNextFrame(int available);
    void analyseFrame(double binWidth, double longBinWidth, const FrameDurations& durations, NoteState& frame,
                      int lowest);
    void decayHitLevels();
    void publishFrame(NoteState& frame, int bendWindowFrames);
    void queueNoteEvents(const juce::MidiBuffer& midi, int lowest);
    void setHitLevel(int note, float level);
    static Tuning tuningFor(int lowestNote);

    PeakFilter peakFilter;
    LogPeakFilter logPeakFilter;
    OnsetFilter onsetFilter;
    float onsetPeaks[100] = {};
    int onsetPeakIndex = 0;
    PitchHistorySet frameNoteSalience{1};
    const int instrumentKind;
    const int sampleRate;
    float noteSensitivities[noteCount];
    std::unique_ptr<HarmonicAnalyser> analyser;
    float inputLevel = 0.0f;
    float maxBrightness = 0.0f;
    int samplesSinceFrame = 0;
    int64_t frameCount = 0;
    float spectralSums[20] = {};
    int spectralSumIndex = 0;
    float velocityGain = 0.5f;
    float sensitivity = 0.33f;
    bool singleChannel = true;

    // Settings written by any thread, taken by the audio thread at block start.
    std::atomic<float> sensitivitySetting{0.33f};
    std::atomic<float> velocityGainSetting{0.5f};
    std::atomic<int> polyphonySetting{6};
    std::atomic<int> spectrumModeSetting{1};
    std::atomic<bool> singleChannelSetting{true};
    std::atomic<int> recognitionOption{0};
    std::atomic<int> lowestNoteSetting{40};
    std::atomic<float> noteSensitivitySettings[noteCount];

    // Hit levels: written by the audio thread, read by the meters.
    std::atomic<float> hitLevel{0.0f};
    std::atomic<float> noteHitLevels[noteCount];

    // Spectrum processors, built with the recogniser: the main one of each mode (modes outside 1..4 play
    // as mode 0), the secondary of mode 0 and the long window. The mains and the secondary share one
    // transform workspace, and every window is the process's shared copy. A secondary that mode 0 brought in
    // stays in use in the other modes.
    static constexpr int mainCount = 5;
    GuitarSpectrumProcessor::Ptr mains[mainCount], secondary, longWindow;
    std::atomic<bool> secondarySet{false};
    // The audio thread's own: the processors it plays with and the mode they are of.
    struct ActiveSet
    {
        GuitarSpectrumProcessor *main = nullptr, *secondary = nullptr, *longWindow = nullptr;
    };
    ActiveSet active;
    int activeMode = -1;

    // Working data of a frame.
    float M[bins], S[bins], L[bins], W[bins], D[bins], G[bins];
    float noteSalience[noteCount] = {};
    FilterResult mainResult, onsetResult, peakResult;
    std::vector<PitchCandidate> onsetCandidates;
    NoteTrack newTracks[FilterResult::maxNotes];
    int newTrackCount = 0;
    TabChord frameChord;        // the frame's notes on their way to the chord queue
    juce::MidiBuffer frameMidi; // the frame's messages before they join the block's at their sample
};
