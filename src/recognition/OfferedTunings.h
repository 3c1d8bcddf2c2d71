#pragma once

#include <juce_core/juce_core.h>

/** The tunings a recognition set-up can have on the guitar and the fourth edition, named by the lowest
    open-string note the recogniser builds them from. The other products offer no choice of tuning.

    Threading: constant data; any thread. */
namespace OfferedTunings
{
struct Tuning
{
    int lowestNote;
    const char* name;
};

inline constexpr Tuning all[] = {
    {40, "Standard  (E2 to D#6)"},
    {39, "Drop D#   (D#2 to D6)"},
    {38, "Drop D    (D2 to C#6)"},
};

/** True for the products whose set-ups choose one of these tunings: 10 (guitar) and 100. */
bool areOfferedBy(int productKind);

bool isOffered(int lowestNote);

/** The offered lowest note nearest to this one. */
int nearest(int lowestNote);
} // namespace OfferedTunings
