/*
 * Deep copying for TabNote: the property map is duplicated, so no two notes ever share one, and
 * moves fall back to the defaults.
 */
#include "recognition/TabNote.h"

TabNote::TabNote(const TabNote& other)
    : time(other.time), stringIndex(other.stringIndex), fret(other.fret), velocity(other.velocity),
      kind(other.kind), tieCount(other.tieCount), finger(other.finger), duration(other.duration),
      properties(other.properties != nullptr ? std::make_unique<Properties>(*other.properties) : nullptr)
{
}

TabNote& TabNote::operator=(const TabNote& other)
{
    if (this == &other)
        return *this;

    // An existing map is assigned into rather than reallocated. A source with no properties drops
    // ours, and a new map is made only when this note had none.
    if (other.properties == nullptr)
        properties.reset();
    else if (properties != nullptr)
        *properties = *other.properties;
    else
        properties = std::make_unique<Properties>(*other.properties);

    time = other.time;
    stringIndex = other.stringIndex;
    fret = other.fret;
    velocity = other.velocity;
    kind = other.kind;
    tieCount = other.tieCount;
    finger = other.finger;
    duration = other.duration;
    return *this;
}
