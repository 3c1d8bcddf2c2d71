#pragma once

// A library a hosted plug-in's code loads itself, whenever and on whichever thread (a loader thread of its
// own that opens its core from a folder beside its own, say), is that plug-in's code from then on: the
// program puts its own dlopen in front of the C library's for every caller in the process and hands each
// call here, which asks the calling thread's stack whose code called (see PluginLibraryCode).
//
// Threading: any thread that may call the loader; not in a signal handler.
namespace PluginLoads
{
using Load = void* (*)(const char* file, int mode);

/** Loads file through load (the C library's dlopen) as the code at caller asked for it (a bare name is
    looked for in caller's run path first); what it brought into the process becomes the code of the
    plug-in whose code runs innermost on the calling thread's stack, if any does. */
void* open(const char* file, int mode, Load load, const void* caller);
} // namespace PluginLoads
