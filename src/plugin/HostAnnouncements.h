#pragma once

#include "hosting/vst2/Vst2Abi.h"
#include "plugin/ParameterMailbox.h"

#include <atomic>

// What a processor announces for its host, kept until the host may be called: parameter values and the
// begins and ends of gestures. They are told in the order begins, values, ends, so a gesture's values
// fall inside it however many wait; the latest value of each parameter wins.
//
// Threading: announce and tell from any thread, without lock or allocation; one thread tells at a time.
class HostAnnouncements
{
public:
    explicit HostAnnouncements(int numParameters)
        : values(numParameters), begun(numParameters), ended(numParameters)
    {
    }

    void value(int index, float newValue) { values.post(index, newValue); }
    void gestureBegin(int index) { begun.post(index, 1.0f); }
    void gestureEnd(int index) { ended.post(index, 1.0f); }

    /** Calls tellHost(opcode, index, value) for each announcement that waits. A thread that finds
        another telling leaves it what waits rather than waiting: it may be the audio thread, or the host
        may hold a lock that the teller's callback wants. */
    template <typename TellHost> void tell(TellHost&& tellHost)
    {
        if (telling.exchange(true))
            return;
        begun.take([&](int index, float) { tellHost(audioMasterBeginEdit, index, 0.0f); });
        values.take([&](int index, float value) { tellHost(audioMasterAutomate, index, value); });
        ended.take([&](int index, float) { tellHost(audioMasterEndEdit, index, 0.0f); });
        telling = false;
    }

private:
    ParameterMailbox values, begun, ended;
    std::atomic<bool> telling{false};
};
