#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

// An ordered set of observers that the owner never deletes, each held at most once.
//
// Threading: add, remove and call may run on any thread. A visit holds the set's (re-entrant)
// lock, so once remove() has returned on one thread the observer is not called again on any
// thread; an observer removed while a visit runs (by itself or by another observer) is skipped
// for the rest of that visit, and one added during a visit waits for the next. Observers must
// not wait for another thread that could itself be waiting to add or remove an observer here.
template <typename Observer> class ObserverSet
{
public:
    void add(Observer* observer)
    {
        const juce::ScopedLock sl(lock);
        if (observer != nullptr && std::find(observers.begin(), observers.end(), observer) == observers.end())
            observers.push_back(observer);
    }

    void remove(Observer* observer)
    {
        const juce::ScopedLock sl(lock);
        observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
    }

    bool contains(Observer* observer) const
    {
        const juce::ScopedLock sl(lock);
        return std::find(observers.begin(), observers.end(), observer) != observers.end();
    }

    int size() const
    {
        const juce::ScopedLock sl(lock);
        return (int)observers.size();
    }

    /** Calls call(observer) for every observer present when the visit starts and still present
        when its turn comes. */
    template <typename Call> void call(Call&& callback)
    {
        const juce::ScopedLock sl(lock);
        const auto visit = observers;
        for (auto* observer : visit)
            if (std::find(observers.begin(), observers.end(), observer) != observers.end())
                callback(*observer);
    }

private:
    std::vector<Observer*> observers;
    juce::CriticalSection lock;
};
