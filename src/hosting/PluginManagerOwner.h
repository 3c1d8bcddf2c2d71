#pragma once

#include <juce_core/juce_core.h>

class PluginRestoreGuard;
class TactusEngine;

/** What a plug-in slot's manager needs of the controller that owns it: the engine (which creates plug-in
    instances and owns the player's hosts), the global list of shown plug-ins, the project settings that
    hold the slot's choice and state, the log, the bend range handed to a new processor and the guard over
   state restores. The controller implements it; tests may use a fake.

    Threading: the manager calls these on the message thread only. */
class PluginManagerOwner
{
public:
    virtual ~PluginManagerOwner() = default;

    /** The running engine; null before initialise and after shutdown. */
    virtual TactusEngine* getEngine() const = 0;

    virtual juce::PropertySet& getGlobalSettings() = 0;
    virtual juce::String getProjectValue(const juce::String& key, const juce::String& defaultValue) = 0;
    virtual void setProjectValue(const juce::String& key, const juce::var& value) = 0;

    /** One plain line in the log. */
    virtual void log(const juce::String& text) = 0;

    /** The pitch-bend range of the current settings, in semitones. */
    virtual int getPitchBendRange() = 0;

    /** Notes each hosted plug-in's state restore on disk, and knows which plug-ins to leave out. */
    virtual PluginRestoreGuard& getRestoreGuard() = 0;

    /** The slot is about to load the outside plug-in that record names (PluginIdentity), before its library
        comes in. */
    virtual void loading(const juce::String& record) = 0;
    /** The slot now holds the outside plug-in named identifier, or none (empty, or one of our own): a quit
        that is cut before it has the plug-in's state tells the user that state is lost. */
    virtual void slotHolds(bool instrument, const juce::String& identifier) = 0;
    /** The slot's plug-in has handed over its state and the project holds it: whatever the plug-in's
        calls that follow do, a quit cut from now on has not lost it. */
    virtual void stateTaken(bool instrument) = 0;
    /** When the slot's plug-in was asked for its state. */
    enum class StateAsked
    {
        forSave,  // for the project: a Save, a host's save, the quit's save
        atChange, // as it leaves the slot for another choice (or none), whose state the slot keeps next
    };
    /** What the project holds of the slot's plug-in. */
    enum class StateHeld
    {
        none,          // no state of it
        savedLast,     // its state as the project saved it last
        takenAtChange, // its state as it made way for another choice last, saved or not since
    };
    /** The slot's plug-in, named as the list names it, handed over a state that could not be read: the
        project keeps the slot's state as it is (held: what that is of this plug-in), and the user is told
        what that means when it was asked. */
    virtual void stateUnreadable(const juce::String& name, StateHeld held, StateAsked when) = 0;
};
