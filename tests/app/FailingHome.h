#pragma once

#include <juce_core/juce_core.h>

// A home whose disk or server fails, for the calls of this whole test program, the library's included: the
// calls on a folder's files by their paths (looks, opens, writes to what they opened, folders made, renames
// and removals) wait while the folder is stuck, as on a home whose network server has gone, or answer an
// error while it errs, as on a failing disk or a mount whose connection dropped. The folder stands for a
// mount point: making it again answers that it is there, as the file system above it answers.
namespace FailingHome
{
// Which calls a stuck folder holds.
enum class Calls
{
    looksAndRemovals, // opens and writes go through: a home that answers only some calls
    writes,           // only the writes to its open files: a disk that takes them slowly
    all
};

class Stuck
{
public:
    explicit Stuck(const juce::File& folder, Calls calls = Calls::all);
    ~Stuck();
    /** The held calls go on, and no new one waits. */
    void letGo();
};

class Erring
{
public:
    Erring(const juce::File& folder, int errorNumber);
    ~Erring();
};
} // namespace FailingHome
