// Track::annotate: hand positions, then fingers, then the harmony of each position.

#include "engine/score/FingerAnnotator.h"
#include "engine/score/GlobalGripAnnotator.h"
#include "engine/score/RootAnnotator.h"
#include "engine/score/Track.h"

namespace
{
// A first track setting of 9 asks for no fingers.
constexpr int16_t noFingersSetting = 9;
} // namespace

bool Track::annotate()
{
    GlobalGripAnnotator grips;
    grips.annotate(*this, true);

    if (settings[0] != noFingersSetting)
    {
        FingerAnnotator fingers;
        fingers.annotate(*this, true);
    }

    RootAnnotator roots;
    return roots.annotate(*this, false);
}
