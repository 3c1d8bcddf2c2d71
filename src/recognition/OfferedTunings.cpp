/*
 * Answers which products choose a tuning and maps any lowest note onto the nearest offered one.
 */
#include "recognition/OfferedTunings.h"

#include <cstdlib>

bool OfferedTunings::areOfferedBy(int productKind)
{
    return productKind == 10 || productKind == 100;
}

bool OfferedTunings::isOffered(int lowestNote)
{
    return nearest(lowestNote) == lowestNote;
}

int OfferedTunings::nearest(int lowestNote)
{
    int best = all[0].lowestNote;
    // Distances are taken in long long so the subtraction cannot overflow; for example 36 is two
    // from 38 and further from 39 and 40, so it maps to 38.
    for (const auto& tuning : all)
        if (std::abs((long long)tuning.lowestNote - lowestNote) < std::abs((long long)best - lowestNote))
            best = tuning.lowestNote;
    return best;
}
