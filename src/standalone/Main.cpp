// The program entry of the standalone program.
#include "core/SignalStack.h"
#include "standalone/TonverraApplication.h"

#include <cstdio>
#include <unistd.h>

// The leak checker's own check, present only in a build with a sanitizer.
extern "C" void __lsan_do_leak_check() __attribute__((weak));

int main(int argc, char* argv[])
{
    // The message thread runs hosted plug-ins' code: a stack overflow there is reported and blamed too.
    SignalStack::prepareAndUseOnThisThread();
    juce::JUCEApplicationBase::createInstance = &createApplication;
    const int result = juce::JUCEApplicationBase::main(argc, (const char**)argv);
    // Everything is saved and closed by now. What remains would run the loaded libraries' destructors,
    // hosted plug-ins' included, while threads those plug-ins left running may still use them: the
    // process ends here instead, with the application's result.
    std::fflush(nullptr);
    if (__lsan_do_leak_check != nullptr)
        __lsan_do_leak_check();
    _exit(result);
}
