#include "scripting/LuaState.h"

#include "scripting/ConsoleText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
// Stands in for a function that scripts may not use; its one upvalue is the function's name.
int unavailable(lua_State* L)
{
    return luaL_error(L, "%s is not available to scripts", lua_tostring(L, lua_upvalueindex(1)));
}

void makeUnavailable(lua_State* L, const char* library, const char* name)
{
    lua_getglobal(L, library);
    if (lua_istable(L, -1))
    {
        lua_pushfstring(L, "%s.%s", library, name);
        lua_pushcclosure(L, &unavailable, 1);
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

// Precompiled chunks are not checked by Lua 5.2's loader, so doctored bytecode can crash the
// process: scripts load source text only. Each stand-in calls the original, kept as its upvalue.
int loadTextOnly(lua_State* L) // load(chunk [, name [, mode [, env]]])
{
    const int count = lua_gettop(L);
    const int base = std::max(count, 2); // an absent name reads as nil, as load takes it
    lua_settop(L, base);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushliteral(L, "t");
    int arguments = 3;
    if (count >= 4) // an env given as nil still counts as given
    {
        lua_pushvalue(L, 4);
        ++arguments;
    }
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L) - base;
}

// Without a name, loadfile and dofile read the script's standard input, which is at its end: an empty
// chunk, as Lua would load from it, and never a read of the process's own input.
bool loadsStandardInput(lua_State* L)
{
    if (!lua_isnoneornil(L, 1))
        return false;
    luaL_loadbufferx(L, "", 0, "=stdin", "t");
    return true;
}

int loadfileTextOnly(lua_State* L) // loadfile([name [, mode [, env]]])
{
    if (loadsStandardInput(L))
        return 1;
    const int count = lua_gettop(L);
    const int base = std::max(count, 1);
    lua_settop(L, base);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    lua_pushliteral(L, "t");
    int arguments = 2;
    if (count >= 3)
    {
        lua_pushvalue(L, 3);
        ++arguments;
    }
    lua_call(L, arguments, LUA_MULTRET);
    return lua_gettop(L) - base;
}

int dofileTextOnly(lua_State* L) // dofile([name])
{
    const char* name = luaL_optstring(L, 1, nullptr);
    lua_settop(L, 1);
    if (loadsStandardInput(L))
    {
        lua_call(L, 0, LUA_MULTRET);
        return lua_gettop(L) - 1;
    }
    if (luaL_loadfilex(L, name, "t") != LUA_OK)
        return lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - 1;
}

// require's searcher for Lua files, as the standard one but for source text only.
int searchLuaTextOnly(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchpath");
    lua_getfield(L, -2, "path");
    if (!lua_isfunction(L, -2) || !lua_isstring(L, -1))
        return luaL_error(L, "'package.path' must be a string");
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_call(L, 2, 2); // file name, or nil and the places tried
    if (lua_isnil(L, -2))
        return 1;
    const char* file = lua_tostring(L, -2);
    if (luaL_loadfilex(L, file, "t") != LUA_OK)
        return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, file,
                          lua_tostring(L, -1));
    lua_pushstring(L, file);
    return 2;
}

void replaceGlobal(lua_State* L, const char* name, lua_CFunction replacement)
{
    lua_getglobal(L, name);
    lua_pushcclosure(L, replacement, 1);
    lua_setglobal(L, name);
}
} // namespace

LuaState::LuaState(size_t limit) : memoryLimit(limit)
{
    state = lua_newstate(&LuaState::allocate, this);
    if (state == nullptr)
    {
        creationError = "not enough memory";
        return;
    }
    lua_atpanic(state, &LuaState::panic);
    // Before any script runs: coroutines take the hook of the thread that creates them.
    lua_sethook(state, &LuaState::countHook, LUA_MASKCOUNT, hookInterval);

    juce::String error;
    if (!protect(
            [this](lua_State* L)
            {
                luaL_openlibs(L);
                limitLibraries(L);
            },
            error))
    {
        lua_close(state);
        state = nullptr;
        creationError = error;
    }
}

LuaState::~LuaState()
{
    close();
}

void LuaState::close()
{
    // Closing runs pending finalizers; Lua itself ignores errors raised by them at this point. What they
    // or the script wrote without a line end is handed on while the owner is still whole.
    if (state != nullptr)
    {
        lua_close(state);
        streams.flush();
    }
    state = nullptr;
    creationError = "the script state is closed";
}

void LuaState::limitLibraries(lua_State* L)
{
    makeUnavailable(L, "os", "exit");
    makeUnavailable(L, "os", "execute");
    makeUnavailable(L, "io", "popen");
    makeUnavailable(L, "package", "loadlib");
    makeUnavailable(L, "debug", "sethook");
    streams.install(L);
    replaceGlobal(L, "load", &loadTextOnly);
    replaceGlobal(L, "loadfile", &loadfileTextOnly);
    lua_pushcfunction(L, &dofileTextOnly);
    lua_setglobal(L, "dofile");

    // require keeps its preloaded and Lua-file searchers (the latter for source text only); the two
    // that load native libraries go. The
    // table is changed in place, since require and package.loaders hold it too.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "searchers");
        if (lua_istable(L, -1))
        {
            for (int i = (int)lua_rawlen(L, -1); i > 2; --i)
            {
                lua_pushnil(L);
                lua_rawseti(L, -2, i);
            }
            lua_pushcfunction(L, &searchLuaTextOnly);
            lua_rawseti(L, -2, 2);
        }
        lua_pop(L, 1);
        lua_pushliteral(L, "");
        lua_setfield(L, -2, "cpath");
    }
    lua_pop(L, 1);
}

void LuaState::startCall(double budgetMs)
{
    callBudgetMs = budgetMs;
    callDeadline = 0;
    if (overran)
    {
        overran = false;
        lua_sethook(state, &LuaState::countHook, LUA_MASKCOUNT, hookInterval);
    }
}

void LuaState::countHook(lua_State* L, lua_Debug*)
{
    void* owner = nullptr;
    lua_getallocf(L, &owner);
    auto& self = *static_cast<LuaState*>(owner);
    if (!self.overran && lua_gethookcount(L) != hookInterval)
        lua_sethook(L, &LuaState::countHook, LUA_MASKCOUNT, hookInterval); // a coroutine that overran before
    if (self.callDepth == 0)
        return;

    const auto now = juce::Time::getHighResolutionTicks();
    if (self.callDeadline == 0)
    {
        self.callDeadline = now + juce::Time::secondsToHighResolutionTicks(self.callBudgetMs / 1000.0);
        return;
    }
    if (now < self.callDeadline)
        return;

    // From now on every instruction raises, so a script that catches the error with pcall cannot go on.
    self.overran = true;
    lua_sethook(L, &LuaState::countHook, LUA_MASKCOUNT, 1);
    luaL_where(L, 0);
    lua_pushfstring(L, "the script ran longer than %d ms and was stopped", (int)self.callBudgetMs);
    lua_concat(L, 2);
    lua_error(L);
}

juce::String LuaState::errorText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TSTRING:
    {
        // As the console shows it: a NUL or a broken sequence must not cut or swallow the text.
        size_t length = 0;
        const char* bytes = lua_tolstring(L, index, &length);
        juce::String text;
        ConsoleText::show(bytes, length,
                          [&text](const char* piece, size_t pieceLength)
                          { text += juce::String::fromUTF8(piece, (int)pieceLength); });
        return text;
    }
    case LUA_TNUMBER:
    {
        // Lua's own number format, written here so that nothing is allocated inside the state.
        char text[64];
        std::snprintf(text, sizeof(text), LUA_NUMBER_FMT, (double)lua_tonumber(L, index));
        return juce::String(text);
    }
    default:
        return {};
    }
}

void LuaState::raise(lua_State* L, const char* message)
{
    lua_pushstring(L, message);
    lua_error(L);
    std::abort(); // lua_error never returns
}

void* LuaState::allocate(void* owner, void* block, size_t oldSize, size_t newSize)
{
    auto& self = *static_cast<LuaState*>(owner);
    const size_t old = block != nullptr ? oldSize : 0; // without a block, oldSize names a type

    if (newSize == 0)
    {
        std::free(block);
        self.memoryUsed -= old;
        return nullptr;
    }

    if (newSize > old && newSize - old > self.memoryLimit - self.memoryUsed)
        return nullptr; // Lua raises "not enough memory"

    void* resized = std::realloc(block, newSize);
    if (resized == nullptr)
        return newSize <= old ? block : nullptr; // Lua relies on shrinking never failing

    self.memoryUsed = self.memoryUsed - old + newSize;
    return resized;
}

int LuaState::panic(lua_State* L)
{
    // Every entry into the state is protected, so this is never reached; it reports like Lua's own.
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
                 lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?");
    return 0;
}

void LuaReference::takeFromStack(lua_State* L)
{
    release(L);
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
}

void LuaReference::push(lua_State* L) const
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
}

void LuaReference::release(lua_State* L)
{
    if (ref != LUA_NOREF)
        luaL_unref(L, LUA_REGISTRYINDEX, ref);
    ref = LUA_NOREF;
}
