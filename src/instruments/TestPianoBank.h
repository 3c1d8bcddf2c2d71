#pragma once

#include "instruments/SampleBank.h"

#include <functional>
#include <memory>

// The Test Piano's embedded bank, made once per process and shared by every Test Piano open in it. Its
// sounds play the samples decoded as the program was built where they lie in its read-only data, so making
// it takes milliseconds and no memory of its own to speak of. The sounds are read-only, so any number of
// samplers may play them at once; the bank is freed once the last holder lets go of it (and the last
// sampler of its sounds), and made again for the next one who asks.
//
// Threading: acquire runs on a loader or the message thread, never on the audio thread. The first caller
// makes the bank under a lock; callers meanwhile wait for it and get the same bank. A caller whose
// shouldStop says so gives up, waiting or making, with null; a bank given up is shared with nobody.
namespace TestPianoBank
{
std::shared_ptr<SampleBank> acquire(const std::function<bool()>& shouldStop = {});
} // namespace TestPianoBank
