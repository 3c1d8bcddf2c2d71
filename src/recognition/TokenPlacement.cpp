#include "recognition/TokenPlacement.h"

#include <algorithm>
#include <vector>

TokenPlacement::TokenPlacement(int fields, int tokens, const Fits& fits)
    : fieldCount(fields), tokenCount(tokens), shift(tokens - fields), firstUncertain(fields),
      endUncertain(fields)
{
    if (shift == 0)
        return;

    // Misfits of the fields read from their own token (before the stretch) and read from the token the
    // shift puts them at (after it), counted from the front and from the back.
    const int missing = std::max(0, -shift);
    std::vector<int> frontMisfits(size_t(fieldCount) + 1, 0);
    std::vector<int> backMisfits(size_t(fieldCount) + 1, 0);
    for (int p = 0; p < fieldCount; ++p)
        frontMisfits[size_t(p) + 1] = frontMisfits[size_t(p)] + (p < tokenCount && fits(p, p) ? 0 : 1);
    for (int p = fieldCount; --p >= 0;)
    {
        const int token = p + shift;
        const bool fitsThere = token >= 0 && token < tokenCount && fits(p, token);
        backMisfits[size_t(p)] = backMisfits[size_t(p) + 1] + (fitsThere ? 0 : 1);
    }

    // The stretch starts at field d: fields before d are read from the front, the fields from d on
    // (beyond the missing ones) from the back.
    int best = -1;
    int firstBest = 0;
    int lastBest = 0;
    for (int d = 1; d <= std::min(tokenCount, fieldCount); ++d)
    {
        const int misfits = frontMisfits[size_t(d)] + backMisfits[size_t(d + missing)];
        if (best < 0 || misfits < best)
        {
            best = misfits;
            firstBest = d;
        }
        if (misfits == best)
            lastBest = d;
    }
    // A gap that can lie only at the end leaves nothing in doubt: the fields there have no token.
    if (shift < 0 && firstBest == tokenCount)
        return;
    firstUncertain = firstBest;
    endUncertain = lastBest + missing;
}

int TokenPlacement::tokenOf(int field) const
{
    if (field < 0 || field >= fieldCount || isUncertain(field))
        return -1;
    const int token = field < firstUncertain ? field : field + shift;
    return token < tokenCount ? token : -1;
}
