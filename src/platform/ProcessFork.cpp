// Neither the plug-in library nor the standalone program forks its process. A fork write-protects every
// writable page of the process (gigabytes in a real host), and every page the audio thread writes after it
// costs a fault: a block of tens of milliseconds, an audible drop-out. The framework forks only to ask child
// programs for answers that are not needed or are asked here without copying the process: the desktop's
// theme (where the display's XSETTINGS name no theme), the display scales (platform/DesktopScales.h), the
// file chooser and the path of its program (platform/FileDialog.h), the default browser
// (platform/WebLinkOpener.h). Both are linked with fork wrapped (tn_link_without_fork), so that those calls
// come here and fail as a fork that the system refused: the framework then takes its defaults and asks
// nothing of a child. A hosted plug-in's own fork is not this one (its file calls the C library's, or forks
// by a system call): its children are allowed for where they would count as the program (app/CrashHandler.h,
// app/RunMarker.h).

#include <cerrno>
#include <sys/types.h>

extern "C" pid_t __wrap_fork()
{
    errno = ENOSYS;
    return -1;
}
