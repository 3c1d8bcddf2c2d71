#include "platform/XErrorHandler.h"

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>

namespace
{
int logXError(Display* display, XErrorEvent* event)
{
    char text[256] = {};
    XGetErrorText(display, event->error_code, text, (int)sizeof(text) - 1);
    juce::Logger::writeToLog(juce::String("X error ignored: ") + juce::String(text) + " (request " +
                             juce::String((int)event->request_code) + "." +
                             juce::String((int)event->minor_code) + ", resource 0x" +
                             juce::String::toHexString((juce::int64)event->resourceid) + ")");
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler(&logXError);
}
