#pragma once

#include "scripting/ConsoleText.h"

#include <lua.hpp>

#include <cstddef>
#include <cstdio>
#include <functional>

// The standard streams of one script state. Its input is always at its end, and what it writes (print,
// io.write, io.stdout, io.stderr) goes line by line, as the console shows it (ConsoleText), to its owner's
// sink (an editor console), so that
// nothing a script reads or writes reaches the process's own streams: a host may leave them to a pipe
// nobody reads, a closed pipe (whose write would end the process) or a terminal nobody types into, and
// the script may be running on the audio thread.
//
// Threading: reading and writing happen on the thread that runs the script, one thread at a time (the
// owner serialises them); they take no lock and allocate nothing but what the sink does. The streams
// are made with the object; the sink is set before any script runs.
class ScriptStreams
{
public:
    // A line as shown, without its line end; a line longer than a piece comes in pieces.
    using LineSink = ConsoleText::Sink;

    ScriptStreams();
    ~ScriptStreams();

    ScriptStreams(const ScriptStreams&) = delete;
    ScriptStreams& operator=(const ScriptStreams&) = delete;

    // Points the io library's standard files, and so its default input and output, at these streams,
    // makes print write to the output and debug.debug end at once, as its input is at its end. Call
    // inside a protected call, after the standard libraries are opened.
    void install(lua_State* L);
    void setLineSink(LineSink lineSink) { sink = std::move(lineSink); }
    // Hands on what was written without a line end yet; nothing more is written after it.
    void flush();

private:
    static ssize_t readNothing(void* self, char* data, size_t size);
    static ssize_t writeLines(void* self, const char* data, size_t size);
    static int print(lua_State* L);
    static void pointAt(lua_State* L, const char* name, FILE* stream);

    FILE* input = nullptr;
    FILE* output = nullptr;
    char outputBuffer[1024] = {};
    ConsoleText shown;
    bool closing = false; // while the last flush hands on what is left
    LineSink sink;
};
