#pragma once

#include "ProgramProcess.h"
#include "support/GuiTestSupport.h"
#include "support/PrivateDisplay.h"

// The program's main window once it is on the display; 0 when the program ended first or no window came
// within 30 s.
inline Window programWindowOf(const DisplayDriver& driver, ProgramProcess& program)
{
    Window window = 0;
    GuiTest::pumpUntil(
        [&] {
            return (window = driver.findWindow("Tonverra", program.getProcessId())) != 0 ||
                   !program.isRunning();
        },
        30000);
    return window;
}
