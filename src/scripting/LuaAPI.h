#pragma once

#include "core/LockFreeQueue.h"
#include "scripting/LuaState.h"
#include "scripting/TactusAPI.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

struct NoteRecord;

// Runs one user script in a Lua state of its own: keeps the script's eight callbacks, hands it notes,
// bends, controllers, the sounding notes of a block and sound-generation requests, and collects the MIDI
// it sends (at once or after a delay), the partials it adds to a spectrum, the widgets it declares and
// the lines it prints or the errors it raises (a queue of five lines for an editor console).
//
// Threading: note, bend, control and frame run on the audio thread; the global accessors, fileLoaded,
// start and generateSound on the message thread; end on whichever thread deletes the object. Every use
// of the Lua state happens under the object's lock, so the audio thread may wait for a message-thread
// call into the script; each call into the script is bounded by the time budget of the thread it is
// meant for (LuaState), and an overrun ends it with an error in the console. popMessage is the reader side of
// a single-reader/single-writer queue (an editor console); the thread running the script writes. Widget
// declarations reach the listeners only from start, fileLoaded, generateSound and end, never from the
// audio-thread callbacks.
class LuaAPI : public TactusAPI
{
public:
    // Receives the widgets a script declares, on the thread that runs the declaring callback.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void addText(const juce::String& text, int group) = 0;
        virtual void addKnob(const juce::String& name, double minimum, double maximum, double step,
                             int group) = 0;
        virtual void addList(const juce::String& name, int group, const juce::StringArray& items) = 0;
        virtual void addFile(const juce::String& name, int group) = 0;
    };

    static constexpr int spectrumSize = 131072;
    static constexpr int maxFrameNotes = 7;
    static constexpr int messageSlots = 6;

    // Runs the script file (a missing or unreadable file runs as an empty script). On a load or run
    // error, error receives Lua's message and the object stays usable without callbacks.
    LuaAPI(const juce::File& script, const juce::File& scriptsFolder, juce::String& error);
    ~LuaAPI() override;

    bool start(double time, juce::String& description, juce::String& link) override;
    bool end(double time) override;
    bool frame(double time, NoteState& notes, float blockMs, bool withHarmonics,
               juce::MidiBuffer& out) override;
    bool note(double time, int channel, int noteNumber, int velocity, juce::MidiBuffer& out) override;
    bool bend(double time, int channel, double semitones, juce::MidiBuffer& out) override;
    bool control(double time, int channel, int controller, int value, juce::MidiBuffer& out) override;
    bool generateSound(double frequency, int index, float* spectrum) override;
    bool generateSound(double frequency, float* spectrum) override;
    bool fileLoaded(const juce::String& name, const juce::StringArray& lines) override;

    void setGlobalString(const juce::String& name, const juce::String& text);
    void setGlobalNumber(const juce::String& name, double value);
    // The global's text when it is a Lua string, else "".
    juce::String getGlobalString(const juce::String& name);
    // The global's value when it is a Lua number, else 0.
    double getGlobalNumber(const juce::String& name);

    void addListener(Listener* listener);

    // For an owner whose frame time never advances: messages the script sends with a delay would never
    // become due, so they are dropped as they are sent instead of piling up.
    void setDelayedMessagesDiscarded(bool discard);

    // The error OnStart raised at the last start, "" when it ran through (or is absent).
    const juce::String& getStartError() const { return startError; }

    bool popMessage(juce::String& line);
    // Drops the oldest line when five are waiting.
    void pushMessage(const juce::String& line);

private:
    friend class LuaScriptFunctions;

    enum Callback
    {
        onStart,
        onEnd,
        onFrame,
        onNote,
        onBend,
        onControl,
        onFileLoaded,
        onGenerateSound,
        numCallbacks
    };

    // References to the eight callbacks as they stood after the main chunk ran, and the pooled note
    // tables that frame hands to OnFrame.
    struct CallbackSet
    {
        LuaReference callbacks[numCallbacks];
        bool present[numCallbacks] = {};
        LuaReference notePool[maxFrameNotes];
    };

    // Loads the text as one chunk named by the text itself and runs it; safe at any level of the stack.
    static bool runScript(lua_State* L, const juce::String& source, juce::String& error);
    void scheduleMessage(int delayMs, const juce::MidiMessage& message);
    void emitDueMessages(juce::MidiBuffer& out, double time);

    void makeCallbackSet();
    bool hasCallback(Callback callback) const;
    // The time a callback may run: the audio thread's budget for those the audio thread calls.
    static double budgetOf(Callback callback);
    // Calls a present callback inside a protected call: pushArguments (lua_State*) pushes the arguments
    // after the function, handleResult (lua_State*) sees the one result on top of the stack. An error
    // goes to the message queue and is answered ("" when there was none).
    template <typename PushArguments, typename HandleResult>
    juce::String callCallback(Callback callback, PushArguments&& pushArguments, HandleResult&& handleResult);
    // Under the lock, calls a callback whose arguments are the values (ints as integers) and whose
    // result is ignored, at the time and with what the script sends at once going to out (dropped when null).
    // Answers whether the callback is present.
    template <typename... Values>
    bool callAt(Callback callback, double time, juce::MidiBuffer* out, Values... values);
    // The same for OnGenerateSound, with Harmonic adding to the spectrum.
    template <typename... Values> bool generateInto(float* spectrum, Values... values);
    void fillNoteTable(lua_State* L, const NoteRecord& record, float blockMs, bool withHarmonics);
    void applyReturnedHarmonics(lua_State* L, NoteState& notes);
    // Runs body under the lock; an error goes to the message queue.
    template <typename Body> void useState(Body&& body);

    LuaState lua;
    juce::File scriptsFolder;
    juce::MidiBuffer* currentOutput = nullptr;
    // Delayed messages ordered by due time (ms); equal due times keep the order of sending.
    std::vector<std::pair<int64_t, juce::MidiMessage>> delayedMessages;
    LockFreeQueue<juce::String, messageSlots> messages;
    double currentTime = 0.0;
    bool discardDelayed = false;
    std::unique_ptr<CallbackSet> callbackSet;
    juce::CriticalSection lock;
    std::vector<Listener*> listeners;
    float* currentSpectrum = nullptr;
    juce::String startError;
    // Collects what OnFrame sends; kept between blocks so that its storage is reused.
    juce::MidiBuffer frameOutput;
};
