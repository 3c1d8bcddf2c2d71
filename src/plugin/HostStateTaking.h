#pragma once

// A processor that tells VSTWrapper whether it took the state a host restores, so that the host is never
// told a restore succeeded that left the processor as it was.
//
// Threading: the message thread, as the restore itself.
class HostStateTaking
{
public:
    virtual ~HostStateTaking() = default;
    /** Restores the state; false where it could not be taken, and the processor keeps what it had. */
    virtual bool takeHostState(const void* data, int sizeInBytes) = 0;
};
