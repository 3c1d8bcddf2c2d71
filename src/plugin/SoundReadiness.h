#pragma once

// A processor that tells VSTWrapper whether what it plays can sound yet (an instrument may still be
// loading its sounds), so that a host rendering offline has its first block wait for it, as for its values.
//
// Threading: any thread: the message thread, and a processing thread before an offline block runs. The
// answer takes no lock but those a block takes itself.
class SoundReadiness
{
public:
    virtual ~SoundReadiness() = default;
    virtual bool canSound() = 0;
};
