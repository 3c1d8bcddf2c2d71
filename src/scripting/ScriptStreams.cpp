#include "scripting/ScriptStreams.h"

#include <stdio_ext.h>

#include <cstring>

ScriptStreams::ScriptStreams()
{
    input = fopencookie(this, "r", {&ScriptStreams::readNothing, nullptr, nullptr, nullptr});
    output = fopencookie(this, "w", {nullptr, &ScriptStreams::writeLines, nullptr, nullptr});
    // The owner serialises all use; the C library's lock per stream is not needed. The output's buffer is
    // ours, so that the first write allocates none; the input needs none.
    for (FILE* stream : {input, output})
        if (stream != nullptr)
            __fsetlocking(stream, FSETLOCKING_BYCALLER);
    if (input != nullptr)
        setvbuf(input, nullptr, _IONBF, 0);
    if (output != nullptr)
        setvbuf(output, outputBuffer, _IOLBF, sizeof(outputBuffer));
}

ScriptStreams::~ScriptStreams()
{
    sink = nullptr; // the owner may be gone: what is left unwritten is dropped
    for (FILE* stream : {input, output})
        if (stream != nullptr)
            fclose(stream);
}

void ScriptStreams::flush()
{
    // Nothing more comes: a character cut short shows as marks at the end of the last piece.
    closing = true;
    if (output != nullptr)
        fflush(output);
    shown.endPiece(sink, false);
    closing = false;
}

void ScriptStreams::install(lua_State* L)
{
    if (input == nullptr || output == nullptr)
        luaL_error(L, "not enough memory");
    lua_getglobal(L, "io");
    if (lua_istable(L, -1))
    {
        pointAt(L, "stdin", input);
        pointAt(L, "stdout", output);
        pointAt(L, "stderr", output);
    }
    lua_pop(L, 1);

    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, &ScriptStreams::print, 1);
    lua_setglobal(L, "print");

    lua_getglobal(L, "debug");
    if (lua_istable(L, -1))
    {
        lua_pushcfunction(L, [](lua_State*) { return 0; });
        lua_setfield(L, -2, "debug");
    }
    lua_pop(L, 1);
}

void ScriptStreams::pointAt(lua_State* L, const char* name, FILE* stream)
{
    // The io library's default input and output are these same file objects, so changing the stream
    // inside them changes every way to them.
    lua_getfield(L, -1, name);
    if (auto* file = static_cast<luaL_Stream*>(luaL_testudata(L, -1, LUA_FILEHANDLE)))
        file->f = stream;
    lua_pop(L, 1);
}

ssize_t ScriptStreams::readNothing(void*, char*, size_t)
{
    return 0;
}

ssize_t ScriptStreams::writeLines(void* self, const char* data, size_t size)
{
    auto& streams = *static_cast<ScriptStreams*>(self);
    for (size_t start = 0; start < size;)
    {
        const auto* end = static_cast<const char*>(std::memchr(data + start, '\n', size - start));
        const size_t length = end != nullptr ? size_t(end - (data + start)) : size - start;
        streams.shown.add(data + start, length, streams.sink);
        if (end != nullptr)
            streams.shown.endLine(streams.sink);
        else // a flush or a full buffer: the rest of the line comes as a piece of its own
            streams.shown.endPiece(streams.sink, !streams.closing);
        start += length + (end != nullptr ? 1 : 0);
    }
    return (ssize_t)size;
}

int ScriptStreams::print(lua_State* L)
{
    // As Lua's own print, into the script's output.
    auto& streams = *static_cast<ScriptStreams*>(lua_touserdata(L, lua_upvalueindex(1)));
    const int count = lua_gettop(L);
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= count; ++i)
    {
        lua_pushvalue(L, -1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        if (text == nullptr)
            return luaL_error(L, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
        if (i > 1)
            fputc('\t', streams.output);
        fwrite(text, 1, length, streams.output);
        lua_pop(L, 1);
    }
    fputc('\n', streams.output);
    fflush(streams.output);
    return 0;
}
