#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <lua.hpp>

class LuaAPI;

// The ten global functions of a script state: Print, Note, Bend, Control, Harmonic, Text, Knob, List,
// File and Include. Each is a C closure whose one upvalue points at its LuaAPI. Bad arguments make a
// call do nothing; none of them raises a Lua error for them.
//
// Threading: they run inside the LuaAPI operation that called into the script, under its lock.
class LuaScriptFunctions
{
public:
    // Call inside a protected call.
    static void registerAll(lua_State* L, LuaAPI* api);

private:
    static int print(lua_State* L);
    static int note(lua_State* L);
    static int bend(lua_State* L);
    static int control(lua_State* L);
    static int harmonic(lua_State* L);
    static int text(lua_State* L);
    static int knob(lua_State* L);
    static int list(lua_State* L);
    static int file(lua_State* L);
    static int include(lua_State* L);

    // Adds the message to the current output when exactly `needed` arguments were passed (dropped
    // without an output), else schedules it with the delay given by the next argument.
    static void sendMidi(lua_State* L, const juce::MidiMessage& message, int needed);
    // Widget declarations reach listeners only outside the audio-thread callbacks.
    static bool acceptsDeclarations(const LuaAPI& api);
    // Reads the name and the group (0 when not given) that open a Knob, List or File call; false when
    // the call is to do nothing.
    static bool readDeclaration(lua_State* L, juce::String& name, int& group);
};
