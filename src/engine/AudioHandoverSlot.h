#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// One reference-counted object handed from the message thread to the audio thread. The slot holds
// one reference; set exchanges the pointer atomically and gives the previous object back to the
// caller, who must drop it only once no block can still be using it (the player waits for its
// running block first), so the last release never happens on the audio thread.
//
// Threading: set and getReference on the setting thread(s) (serialised by the owner); get on the
// audio thread, which uses the raw pointer only inside the block that read it.
template <typename T> class AudioHandoverSlot
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<T>;

    AudioHandoverSlot() = default;
    ~AudioHandoverSlot() { set(nullptr); }

    T* get() const { return current.load(std::memory_order_acquire); }
    Ptr getReference() const { return Ptr(get()); }

    /** Installs object and answers the one it replaced (holding the slot's former reference). */
    Ptr set(Ptr object)
    {
        T* incoming = object.get();
        if (incoming != nullptr)
            incoming->incReferenceCount();
        Ptr previous(current.exchange(incoming, std::memory_order_acq_rel));
        if (previous != nullptr)
            previous->decReferenceCount(); // previous still holds one, so this is never the last
        return previous;
    }

private:
    std::atomic<T*> current{nullptr};

    JUCE_DECLARE_NON_COPYABLE(AudioHandoverSlot)
};
