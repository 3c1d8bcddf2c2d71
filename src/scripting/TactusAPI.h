#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct NoteState;

// The scripting interface: one operation per script callback, each answering whether the script
// defines that callback (and so whether it took over the message it was handed). Times are in
// milliseconds; spectra hold 131072 magnitudes. The base does nothing and answers false.
class TactusAPI
{
public:
    virtual ~TactusAPI() = default;

    virtual bool start(double time, juce::String& description, juce::String& link) { return false; }
    virtual bool end(double time) { return false; }
    virtual bool frame(double time, NoteState& notes, float blockMs, bool withHarmonics,
                       juce::MidiBuffer& out)
    {
        return false;
    }
    virtual bool note(double time, int channel, int noteNumber, int velocity, juce::MidiBuffer& out)
    {
        return false;
    }
    virtual bool bend(double time, int channel, double semitones, juce::MidiBuffer& out) { return false; }
    virtual bool control(double time, int channel, int controller, int value, juce::MidiBuffer& out)
    {
        return false;
    }
    virtual bool generateSound(double frequency, int index, float* spectrum) { return false; }
    virtual bool generateSound(double frequency, float* spectrum) { return false; }
    virtual bool fileLoaded(const juce::String& name, const juce::StringArray& lines) { return false; }
};
