#pragma once

#include <juce_core/juce_core.h>

// The framework's logger for the whole process, so that every warning written through it (an editor size
// refused, an X error, the display scales) reaches the program's log file as well as standard error, where
// the framework writes when no logger is set. Lines written before any log file is named (an X error met
// as the program starts) are kept, up to a bound, and go into the first one named.
//
// Threading: any thread may log; install, addLogFile and removeLogFile may be called from any thread. A log
// file is written under this logger's lock, and is never written once removeLogFile has returned.
namespace FrameworkLogger
{
/** Makes it the framework's current logger; only the first call in a process does anything. */
void install();

/** Lines go into log from now on (the latest one added, when several are), the kept ones first. */
void addLogFile(juce::FileLogger& log);

/** Stops writing into log; call it before log goes. */
void removeLogFile(juce::FileLogger& log);
} // namespace FrameworkLogger
