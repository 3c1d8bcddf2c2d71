// The plug-in links Debian's static Lua (src/CMakeLists.txt), whose objects are built for
// position-independent executables: they read the C library's stdin, stdout and stderr directly, as an
// executable reads its own copies of them, which no shared library can do. The plug-in defines the three
// here, hidden like all it links, so that Lua's reads reach these, which hold the process's own streams from
// the moment the library loads, before any other static of the library is made.

#include <dlfcn.h>

extern "C"
{
    void* ownStdin __asm__("stdin") = nullptr;
    void* ownStdout __asm__("stdout") = nullptr;
    void* ownStderr __asm__("stderr") = nullptr;
}

namespace
{
void* processStream(const char* name)
{
    // The process's variable: an executable's copy of the C library's, where it has one, else the library's.
    auto* variable = static_cast<void**>(dlsym(RTLD_DEFAULT, name));
    return variable != nullptr ? *variable : nullptr;
}

__attribute__((constructor(101))) void takeTheProcessStreams()
{
    ownStdin = processStream("stdin");
    ownStdout = processStream("stdout");
    ownStderr = processStream("stderr");
}
} // namespace
