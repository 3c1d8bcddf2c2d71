#include "recognition/TokenPlacement.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr int unreachable = std::numeric_limits<int>::max() / 4;

// Deletions and additions weighed beyond those the count asks for: one pair, which leaves the count as it is.
constexpr int extraPairs = 1;
// The damage of each edit a profile assumes. A value typed that cannot be its field's weighs as much as a
// value deleted at one place and one added at another: where either explains the list, neither is certain.
constexpr int editDamage = 1;
constexpr int misfitDamage = 2;

// A cost for each state of a profile: the field it is at, its offset (the field is read from token
// field + offset) and how many edits against the count's direction it has made.
class StateCosts
{
public:
    StateCosts(int fields, int lowestOffset, int offsets)
        : lowest(lowestOffset), width(offsets),
          cells(size_t(fields + 1) * size_t(offsets) * size_t(extraPairs + 1), unreachable)
    {
    }

    int& at(int field, int offset, int against)
    {
        return cells[(size_t(field) * size_t(width) + size_t(offset - lowest)) * size_t(extraPairs + 1) +
                     size_t(against)];
    }

private:
    const int lowest;
    const int width;
    std::vector<int> cells;
};
} // namespace

TokenPlacement::TokenPlacement(int fields, int tokens, const Fits& fits, const IsJunk& isJunk)
    : fieldCount(fields), tokenCount(tokens), shift(tokens - fields), placed(size_t(std::max(0, fields)))
{
    for (int f = 0; f < fieldCount; ++f)
        placed[size_t(f)] = f;
    if (fieldCount <= 1)
        return;
    if (shift > maximumSurplus)
    {
        std::fill(placed.begin() + 1, placed.end(), uncertain);
        return;
    }
    placeByProfiles(fits, isJunk);
}

// A profile reads fields 1 on in order. Before a field it may skip the token at hand (an added token,
// offset + 1); it may take a field as missing (offset - 1); else it reads the field from token
// field + offset, a misfit when the token cannot hold it. The count fixes the offset at the end; edits
// against its direction (deletions when tokens are too many or just enough, additions when too few) are
// allowed extraPairs times, each with one more edit the other way.
void TokenPlacement::placeByProfiles(const Fits& fits, const IsJunk& isJunk)
{
    const bool addingIsAgainst = shift < 0;
    const int lowestOffset = shift >= 0 ? -extraPairs : shift - extraPairs;
    const int highestOffset = shift >= 0 ? shift + extraPairs : extraPairs;
    const int offsets = highestOffset - lowestOffset + 1;
    const auto readable = [this](int token)
    {
        return token >= 1 && token < tokenCount;
    };
    const auto misfit = [&](int f, int token)
    {
        return fits(f, token) ? 0 : misfitDamage;
    };
    // A token taken for an added one before field f that could be the value of neither f nor f - 1, nor of
    // a field the list repeats (junk), is damage whether it is read or skipped: it weighs its misfit besides.
    // So it is never read better as an added token than as a value typed in its place, and a list whose count
    // it upsets has no certain place for the fields between it and wherever a token may have been added.
    const auto adding = [&](int f, int token)
    {
        return editDamage + (isJunk(token, f) ? misfitDamage : 0);
    };
    // Edits against the count's direction so far, after an addition or a deletion; past the allowance: -1.
    const auto afterAdding = [&](int against)
    {
        const int next = against + (addingIsAgainst ? 1 : 0);
        return next <= extraPairs ? next : -1;
    };
    const auto afterDeleting = [&](int against)
    {
        const int next = against + (addingIsAgainst ? 0 : 1);
        return next <= extraPairs ? next : -1;
    };

    // before.at(f, j, a): the least damage of a profile that has dealt with fields 1..f-1 and is at offset j
    // with a edits against the count, field f not yet read; after.at(f, j, a): the least damage from there
    // to the end. Field fieldCount stands for the end, where only added tokens may follow.
    StateCosts before(fieldCount, lowestOffset, offsets), after(fieldCount, lowestOffset, offsets);
    before.at(1, 0, 0) = 0;
    for (int f = 1; f <= fieldCount; ++f)
        for (int a = 0; a <= extraPairs; ++a)
            for (int j = lowestOffset; j <= highestOffset; ++j)
            {
                const int cost = before.at(f, j, a);
                if (cost >= unreachable)
                    continue;
                const int token = f + j;
                if (const int next = afterAdding(a); readable(token) && next >= 0 && j < highestOffset)
                    before.at(f, j + 1, next) = std::min(before.at(f, j + 1, next), cost + adding(f, token));
                if (f == fieldCount)
                    continue;
                if (readable(token))
                    before.at(f + 1, j, a) = std::min(before.at(f + 1, j, a), cost + misfit(f, token));
                if (const int next = afterDeleting(a); next >= 0 && j > lowestOffset)
                    before.at(f + 1, j - 1, next) =
                        std::min(before.at(f + 1, j - 1, next), cost + editDamage);
            }
    for (int f = fieldCount; f >= 1; --f)
        for (int a = extraPairs; a >= 0; --a)
            for (int j = highestOffset; j >= lowestOffset; --j)
            {
                const int token = f + j;
                int cost = f == fieldCount && j == shift ? 0 : unreachable;
                if (const int next = afterAdding(a); readable(token) && next >= 0 && j < highestOffset)
                    cost = std::min(cost, adding(f, token) + after.at(f, j + 1, next));
                if (f < fieldCount && readable(token))
                    cost = std::min(cost, misfit(f, token) + after.at(f + 1, j, a));
                if (const int next = afterDeleting(a); f < fieldCount && next >= 0 && j > lowestOffset)
                    cost = std::min(cost, editDamage + after.at(f + 1, j - 1, next));
                after.at(f, j, a) = std::min(cost, unreachable);
            }
    const int least = after.at(1, 0, 0);

    // A list cut short keeps the tokens it has where they were written. Its stretch is weighed against the
    // profiles with deletions only, by their misfits alone.
    if (const int deletionsOnly = before.at(fieldCount, shift, 0);
        shift < 0 && deletionsOnly < unreachable &&
        readAsCutShort(fits, (deletionsOnly + shift * editDamage) / misfitDamage))
        return;

    for (int f = 1; f < fieldCount; ++f)
    {
        int token = noToken;
        bool missing = false;
        bool several = false;
        for (int a = 0; a <= extraPairs; ++a)
            for (int j = lowestOffset; j <= highestOffset; ++j)
            {
                const int cost = before.at(f, j, a);
                if (cost >= unreachable)
                    continue;
                const int read = f + j;
                if (readable(read) && cost + misfit(f, read) + after.at(f + 1, j, a) == least)
                {
                    several = several || (token != noToken && token != read);
                    token = read;
                }
                if (const int next = afterDeleting(a);
                    next >= 0 && j > lowestOffset &&
                    cost + editDamage + after.at(f + 1, j - 1, next) == least)
                    missing = true;
            }
        placed[size_t(f)] = several || (missing && token != noToken) ? uncertain : token;
    }
}

// The missing fields taken as one stretch: every place of it is tried. When those with the fewest misfits
// are the list's end (and perhaps the place before its last token, which a cut may have left half written)
// and explain the list as well as any spreading of the gap (best), the list was cut short: the fields
// before the stretch are read from their own tokens.
bool TokenPlacement::readAsCutShort(const Fits& fits, int best)
{
    const int missing = -shift;
    // Misfits of the fields read from their own token (before the stretch) and read from the token the
    // shift puts them at (after it), counted from the front and from the back. Field 0 always fits.
    std::vector<int> frontMisfits(size_t(fieldCount) + 1, 0);
    std::vector<int> backMisfits(size_t(fieldCount) + 1, 0);
    for (int p = 1; p < fieldCount; ++p)
        frontMisfits[size_t(p) + 1] = frontMisfits[size_t(p)] + (p < tokenCount && fits(p, p) ? 0 : 1);
    for (int p = fieldCount; --p >= 1;)
    {
        const int token = p + shift;
        const bool fitsThere = token >= 1 && token < tokenCount && fits(p, token);
        backMisfits[size_t(p)] = backMisfits[size_t(p) + 1] + (fitsThere ? 0 : 1);
    }
    int fewest = -1;
    std::vector<int> bestStarts;
    for (int d = 1; d <= tokenCount; ++d)
    {
        const int misfits = frontMisfits[size_t(d)] + backMisfits[size_t(d + missing)];
        if (fewest < 0 || misfits < fewest)
        {
            fewest = misfits;
            bestStarts.clear();
        }
        if (misfits == fewest)
            bestStarts.push_back(d);
    }
    if (fewest != best || bestStarts.back() != tokenCount || bestStarts.front() < tokenCount - 1)
        return false;
    // A field the best stretches place differently has no certain place.
    for (int f = 1; f < fieldCount; ++f)
    {
        const auto tokenWith = [&](int d)
        {
            return f < d ? f : f < d + missing ? noToken : f + shift;
        };
        const int token = tokenWith(bestStarts.front());
        placed[size_t(f)] = tokenWith(bestStarts.back()) == token ? token : uncertain;
    }
    return true;
}

int TokenPlacement::tokenOf(int field) const
{
    if (field < 0 || field >= fieldCount)
        return -1;
    return std::max(-1, placed[size_t(field)]);
}

bool TokenPlacement::isUncertain(int field) const
{
    return field >= 0 && field < fieldCount && placed[size_t(field)] == uncertain;
}
