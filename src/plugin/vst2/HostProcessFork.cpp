// A plug-in library never forks its host's process. A fork write-protects every writable page of the host
// (gigabytes in a real host), and every page the host's audio thread writes after it costs a fault: a block
// of tens of milliseconds, an audible drop-out. The framework's code in the library forks only to ask a child
// program for answers a plug-in does not use: the desktop's theme as its desktop is made (the editor's first
// opening, where the display's XSETTINGS name no theme), the display scales a plug-in does not take, and the
// default browser, which the plug-in starts itself without copying the process (platform/WebLinkOpener.h).
// The library is linked with fork wrapped (tn_add_vst2_plugin), so that those calls come here and fail as a
// fork that the system refused: the framework then takes its defaults and asks nothing of a child.

#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __wrap_fork()
{
    errno = ENOSYS;
    return -1;
}
