#pragma once

#include "processing/MidiProcessor.h"
#include "recognition/NoteState.h"
#include "scripting/LuaAPI.h"

#include <memory>
#include <vector>

// A MIDI processor that runs a Notewright script: the stream's notes, bends and controllers go to the
// script's callbacks (passing through where the script has none), a tracker of the MIDI that leaves the
// processor feeds OnFrame, and the widgets the script declares are its parameters. A parameter's value is
// the script global named after its widget.
//
// Threading: processMidi and the three handlers run on the audio thread under the player's lock; the
// parameter operations, getState, create and restoreFromState run on the message thread. Widgets are
// only appended on the message thread (OnStart, OnFileLoaded); the audio thread never reads them. The
// destructor runs OnEnd on whichever thread drops the last reference.
class LuaMidiProcessor : public MidiProcessor, public LuaAPI::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<LuaMidiProcessor>;

    class Widget
    {
    public:
        Widget(const juce::String& widgetName, int widgetGroup) : name(widgetName), group(widgetGroup) {}
        virtual ~Widget() = default;
        virtual int getKind() const = 0;
        virtual void getRange(double& minimum, double& maximum, double& step) const = 0;

        const juce::String name;
        const int group;
    };

    class Knob : public Widget
    {
    public:
        Knob(const juce::String& name, int group, double minimum, double maximum, double step);
        int getKind() const override { return numericParameter; }
        void getRange(double& min, double& max, double& stepSize) const override;

        const double minimum, maximum, step;
    };

    // A stepped control from 1 to the number of items.
    class List : public Widget
    {
    public:
        List(const juce::String& name, int group, const juce::StringArray& listItems);
        int getKind() const override { return numericParameter; }
        void getRange(double& min, double& max, double& stepSize) const override;
        // The item the value picks (1 is the first); a value that picks none reads as the number.
        juce::String textFor(double value) const;

        const juce::StringArray items;
    };

    // Shows its name as text.
    class TextWidget : public Widget
    {
    public:
        using Widget::Widget;
        int getKind() const override { return textParameter; }
        void getRange(double& min, double& max, double& stepSize) const override;
    };

    class FileWidget : public Widget
    {
    public:
        using Widget::Widget;
        int getKind() const override { return fileParameter; }
        void getRange(double& min, double& max, double& stepSize) const override;
    };

    // Runs the script. On a load or run error, error receives Lua's message and the processor passes
    // all MIDI through.
    LuaMidiProcessor(const juce::File& script, const juce::File& scriptsFolder, juce::String& error);
    ~LuaMidiProcessor() override;

    // Null unless the file has the extension ".lua"; otherwise the processor after its script's OnStart.
    // error receives Lua's message when the script does not load or run, or when OnStart raises one: a
    // script that failed either way has not set itself up.
    static Ptr create(const juce::File& script, const juce::File& scriptsFolder, juce::String& error);
    // Null when the block does not start with "filename" and the full path of a ".lua" file inside the
    // scripts folder (with an error text when the path names no such file); unknown parameter names, a
    // truncated entry, values that are not numbers and file texts naming no regular file are skipped.
    static Ptr restoreFromState(const juce::MemoryBlock& state, const juce::File& scriptsFolder,
                                juce::String& error);

    bool popMessage(juce::String& line);
    // The script object, whose message queue the editor consoles read.
    LuaAPI* getScript() const { return script.get(); }
    // Set by OnStart through info.link.
    const juce::String& getLink() const { return link; }

    // LuaAPI::Listener
    void addText(const juce::String& text, int group) override;
    void addKnob(const juce::String& name, double minimum, double maximum, double step, int group) override;
    void addList(const juce::String& name, int group, const juce::StringArray& items) override;
    void addFile(const juce::String& name, int group) override;

    // Parameterized
    juce::String getName() override;
    juce::String getDescription() override { return description; }
    bool getParameterIndicesInGroup(int group, std::vector<int>& indices) override;
    void getParameterNames(juce::StringArray& names) override;
    juce::String getParameterName(int index) override;
    double getParameterValue(int index) override;
    int getParameterKind(int index) override;
    void getParameterRange(int index, double& min, double& max, double& step) override;
    juce::String getParameterText(int index) override;
    void setParameterValue(int index, double value) override;
    void setParameterText(int index, const juce::String& text) override;

    // Processor2
    void getState(juce::MemoryBlock& destination) override;

    // MidiProcessor
    juce::String getDisplayName() override { return displayName; }
    void processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs) override;
    void handleNote(int channel, int note, int velocity, juce::MidiBuffer& out) override;
    void handleBend(int channel, double semitones, juce::MidiBuffer& out) override;
    void handleController(int channel, int controller, int value, juce::MidiBuffer& out) override;

private:
    const Widget* widgetAt(int index) const;
    juce::String widgetName(int index) const;
    // Moves what the script sent in answer to one event to that event's position in out.
    bool passAnswer(bool taken, juce::MidiBuffer& out);

    juce::File scriptFile;
    juce::File scriptsFolder;
    juce::String displayName;
    NoteState tracker;
    juce::MidiBuffer answer; // empty between events; reserved so that an answer does not allocate
    double time = 0.0;
    std::unique_ptr<LuaAPI> script;
    juce::String description;
    juce::String link;
    std::vector<std::unique_ptr<Widget>> widgets;
};
