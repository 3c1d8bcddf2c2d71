#pragma once

#include <vector>

// Calls notify on every listener from the most recently added to the first. A listener may shorten the
// list during the round: the position is clamped to the new last entry and the round goes on.
template <typename Listener, typename Notify>
void notifyNewestFirst(std::vector<Listener*>& listeners, Notify notify)
{
    for (int i = (int)listeners.size() - 1; i >= 0; --i)
    {
        if (i >= (int)listeners.size())
            i = (int)listeners.size() - 1;
        if (i < 0)
            break;
        notify(*listeners[(size_t)i]);
    }
}

// Appends listener unless it is null or already present.
template <typename Listener> void addListenerOnce(std::vector<Listener*>& listeners, Listener* listener)
{
    if (listener == nullptr)
        return;
    for (auto* l : listeners)
        if (l == listener)
            return;
    listeners.push_back(listener);
}
