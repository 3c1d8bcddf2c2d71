#pragma once

#include "scripting/ScriptStreams.h"

#include <juce_core/juce_core.h>

#include <lua.hpp>

#include <cstddef>
#include <cstring>
#include <exception>
#include <utility>

// One Lua 5.2 state with the standard libraries, a capped allocator, a time budget per call and a single
// way in: protect(). Everything that touches the state (including reads of globals, which may run
// metamethods, and anything that allocates, which may run finalizers) goes through protect(), so a script
// error, a hostile metatable, an exhausted memory budget or a call that runs too long comes back as text
// and never reaches Lua's panic function.
//
// Scripts cannot end the process or run other programs or native code: os.exit, os.execute, io.popen,
// package.loadlib and the searchers of native modules are unavailable, and so is debug.sethook, which
// would lift the time budget. Nor do they reach the process's standard streams: their own (ScriptStreams)
// have no input, and their output goes to the owner's sink.
//
// Lua is linked in its C++ build: errors unwind as C++ exceptions, so destructors of objects that live
// inside a protected body run normally.
//
// Threading: not thread-safe; the owner serialises every use. Checking the time budget costs one clock
// read every hookInterval Lua instructions and allocates nothing until the budget is overrun.
class LuaState
{
public:
    // Generous for MIDI and sound scripts; a script that runs past it gets Lua's "not enough memory".
    static constexpr size_t defaultMemoryLimit = 128u * 1024u * 1024u;

    // Time one call into the script may take before it is ended with an error: generous on the message
    // thread, small on the audio thread, where a call must never hold up the sound for long.
    static constexpr double messageThreadBudgetMs = 5000.0;
    static constexpr double audioThreadBudgetMs = 20.0;
    // Lua instructions between two looks at the clock.
    static constexpr int hookInterval = 1000;

    explicit LuaState(size_t memoryLimit = defaultMemoryLimit);
    ~LuaState();

    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // False when the state could not be created or its libraries could not be opened.
    bool isValid() const { return state != nullptr; }
    // Why the state is not valid.
    const juce::String& getCreationError() const { return creationError; }

    lua_State* get() const { return state; }
    // Closes the state early (finalizers run now, while the owner is still whole); nothing may use it after.
    void close();
    size_t getMemoryUsed() const { return memoryUsed; }
    // Where the lines the script prints or writes to its standard output or error go; set before the
    // first script runs. Without a sink they are dropped.
    void setOutputSink(ScriptStreams::LineSink sink) { streams.setLineSink(std::move(sink)); }

    // Runs body (lua_State*) inside a protected call. The Lua stack is back where it was afterwards.
    // Returns false and sets error to the error value as text when the body raised a Lua error (or
    // threw a standard exception), or when the script code it ran took longer than budgetMs in all
    // (a protect inside another one runs on the outer one's budget).
    template <typename Body>
    bool protect(Body&& body, juce::String& error, double budgetMs = messageThreadBudgetMs)
    {
        if (state == nullptr)
        {
            error = creationError;
            return false;
        }
        using BodyType = std::remove_reference_t<Body>;
        const CallScope scope(*this, budgetMs);
        const int base = lua_gettop(state);
        lua_pushcfunction(state, &LuaState::runBody<BodyType>);
        lua_pushlightuserdata(state, (void*)&body);
        const int status = lua_pcall(state, 1, 0, 0);
        if (status != LUA_OK)
            error = errorText(state, -1);
        lua_settop(state, base);
        return status == LUA_OK;
    }

    // The text of the value at index: a string as a console shows it (ConsoleText), or a number in Lua's
    // text form; "" for anything else.
    // Never raises (a number is converted on a copy and only when no allocation is needed by Lua).
    static juce::String errorText(lua_State* L, int index);

    // Converts a C++ exception thrown inside a body into a Lua error.
    [[noreturn]] static void raise(lua_State* L, const char* message);

private:
    // The outermost protect of a nesting starts the budget; the clock is first read by the hook, so a
    // call that ends within hookInterval instructions never reads it.
    class CallScope
    {
    public:
        CallScope(LuaState& s, double budgetMs) : owner(s)
        {
            if (owner.callDepth++ == 0)
                owner.startCall(budgetMs);
        }
        ~CallScope() { --owner.callDepth; }

    private:
        LuaState& owner;
    };

    void startCall(double budgetMs);
    void limitLibraries(lua_State* L);
    static void countHook(lua_State* L, lua_Debug* ar);

    template <typename BodyType> static int runBody(lua_State* L)
    {
        auto* body = static_cast<BodyType*>(lua_touserdata(L, 1));
        lua_settop(L, 0);
        char message[256] = {};
        try
        {
            (*body)(L);
            return 0;
        }
        catch (const std::exception& e)
        {
            // Lua's own errors are not std::exceptions and pass through untouched.
            std::strncpy(message, e.what(), sizeof(message) - 1);
        }
        raise(L, message);
    }

    static void* allocate(void* owner, void* block, size_t oldSize, size_t newSize);
    static int panic(lua_State* L);

    ScriptStreams streams;
    lua_State* state = nullptr;
    size_t memoryUsed = 0;
    size_t memoryLimit;
    juce::String creationError;
    int callDepth = 0;
    double callBudgetMs = messageThreadBudgetMs;
    juce::int64 callDeadline = 0; // in high-resolution ticks; 0 until the hook first runs in a call
    bool overran = false;         // the hook then runs at every instruction, until the next call
};

// A value held in the registry of a state, so that Lua keeps it alive and C++ can push it back. The
// owner releases it (release) while the state is open; a reference left over when the state closes
// goes with it.
class LuaReference
{
public:
    LuaReference() = default;

    // Takes the value on top of the stack (popping it). Call inside LuaState::protect.
    void takeFromStack(lua_State* L);
    // Pushes the value (nil when empty). Never allocates.
    void push(lua_State* L) const;
    // Call inside LuaState::protect.
    void release(lua_State* L);

    bool isEmpty() const { return ref == LUA_NOREF || ref == LUA_REFNIL; }

private:
    int ref = LUA_NOREF;
};
