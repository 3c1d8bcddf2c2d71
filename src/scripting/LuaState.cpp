#include "scripting/LuaState.h"

#include <cstdio>
#include <cstdlib>

LuaState::LuaState(size_t limit) : memoryLimit(limit)
{
    state = lua_newstate(&LuaState::allocate, this);
    if (state == nullptr)
    {
        creationError = "not enough memory";
        return;
    }
    lua_atpanic(state, &LuaState::panic);

    juce::String error;
    if (!protect([](lua_State* L) { luaL_openlibs(L); }, error))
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
    // Closing runs pending finalizers; Lua itself ignores errors raised by them at this point.
    if (state != nullptr)
        lua_close(state);
    state = nullptr;
    creationError = "the script state is closed";
}

juce::String LuaState::errorText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, index, &length);
        return juce::String::fromUTF8(text, (int)length);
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
