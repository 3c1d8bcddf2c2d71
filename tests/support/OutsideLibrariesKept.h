#pragma once

// Outside libraries that the LSP and DPF plug-ins bring in, loaded by the including test program before any
// plug-in and never unloaded, so that what they keep in their statics stays reachable for the leak check.
//
// Pixman makes its implementation records as it loads and keeps them only in its own statics. The LSP
// plug-ins bring it in with their library and take it away again when that is unloaded, which leaves the
// records behind, with no name.

#include <dlfcn.h>

[[maybe_unused]] inline void* const keptPixman = dlopen("libpixman-1.so.0", RTLD_NOW | RTLD_NODELETE);

#ifdef __SANITIZE_ADDRESS__
// Mesa's GLX loads its DRI driver for each X connection that draws with OpenGL (the DPF and LSP editors'
// own) and unloads it when the connection closes, which leaves what the driver keeps in its statics to the
// leak check, with no name. Every driver of Debian's Mesa is one file under many names: loaded here and
// kept, it keeps its statics. Loading it costs each test a fraction of a second, so only the leak check does.
[[maybe_unused]] inline void* const keptMesaDriver =
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
#endif
