#pragma once

#include "hosting/ScanControl.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// Asks a candidate program, on a thread of its own, whether it is the standalone program of this version
// and word size, and tells the answer on the message thread, only while the check still exists. The
// program may take seconds to answer on a busy machine; the message thread, which in a host runs inside
// the host's own calls, must not wait for it. Deleting the check ends the program at once.
//
// Threading: made, deleted and answered on the message thread; the program runs and is read on the
// check's thread.
class StandaloneCheck : private juce::Thread, private ScanControl
{
public:
    using Answer = std::function<void(bool valid, const juce::String& whyNot)>;

    /** Starts the check and returns; answer hears later whether program is valid, and if not, why not. */
    StandaloneCheck(const juce::String& program, Answer answer);
    /** Ends a program that has not answered yet; the answer is never told. */
    ~StandaloneCheck() override;

private:
    void run() override;
    bool shouldCancel() override { return cancelled; }
    void tell(bool valid, const juce::String& whyNot);

    const juce::String program;
    Answer answer;
    std::atomic<bool> cancelled{false};

    JUCE_DECLARE_WEAK_REFERENCEABLE(StandaloneCheck)
    JUCE_DECLARE_NON_COPYABLE(StandaloneCheck)
};
