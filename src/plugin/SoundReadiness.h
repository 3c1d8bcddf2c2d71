#pragma once

// A processor that tells VSTWrapper whether what it plays can sound yet (an instrument may still be
// loading its sounds), so that a resume or a restore returns only once it can, before the host's blocks.
//
// Threading: any thread but a processing thread: the host's thread that resumes or restores. The answer
// takes no lock but those a block takes itself.
class SoundReadiness
{
public:
    virtual ~SoundReadiness() = default;
    virtual bool canSound() = 0;
};
