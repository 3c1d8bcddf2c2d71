#pragma once

#include <algorithm>

// The key and velocity range rules of a sample zone, alike for a sound the sampler plays and one that a
// song file only carries. Zone is any type with int members rootKey, lowKey, highKey, lowVelocity and
// highVelocity, where 0 means not set yet.

// Widens the key range to take in note (below 1 counts as 1); the root follows the key that was added or
// displaced.
template <typename Zone> void addZoneKey(Zone& zone, int note)
{
    const int k = std::max(note, 1);
    if (zone.lowKey == 0)
        zone.lowKey = k;
    if (zone.highKey == 0)
        zone.highKey = k;
    if (zone.rootKey == 0)
        zone.rootKey = k;

    if (k < zone.lowKey)
    {
        zone.rootKey = zone.lowKey;
        zone.lowKey = k;
    }
    else if (k > zone.highKey)
    {
        zone.rootKey = zone.highKey;
        zone.highKey = k;
    }
    else
    {
        zone.rootKey = k;
    }
}

// Widens the velocity range to take in velocity (below 1 counts as 1).
template <typename Zone> void addZoneVelocity(Zone& zone, int velocity)
{
    const int v = std::max(velocity, 1);
    zone.lowVelocity = zone.lowVelocity == 0 ? v : std::min(zone.lowVelocity, v);
    zone.highVelocity = zone.highVelocity == 0 ? v : std::max(zone.highVelocity, v);
}
