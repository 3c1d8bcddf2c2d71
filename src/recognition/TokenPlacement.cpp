#include "recognition/TokenPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
constexpr int unreachable = std::numeric_limits<int>::max() / 4;

// Misfits of every field at every offset a profile may give it, worked out once: the searches below
// look at each several times.
class MisfitTable
{
public:
    // token(field, offset): the token the offset puts the field at, or -1 for none.
    template <typename TokenAt>
    MisfitTable(int fields, int offsets, const TokenPlacement::Fits& fits, TokenAt token)
        : width(offsets), cells(size_t(fields) * size_t(offsets), 1)
    {
        for (int f = 1; f < fields; ++f)
            for (int j = 0; j < offsets; ++j)
            {
                const int t = token(f, j);
                cells[index(f, j)] = t >= 0 && fits(f, t) ? 0 : 1;
            }
    }

    int operator()(int field, int offset) const { return cells[index(field, offset)]; }

private:
    size_t index(int field, int offset) const { return size_t(field) * size_t(width) + size_t(offset); }

    const int width;
    std::vector<std::uint8_t> cells;
};

// A (fields + 1) by offsets table of costs, every cell unreachable at first.
class CostTable
{
public:
    CostTable(int fields, int offsets)
        : width(offsets), cells(size_t(fields + 1) * size_t(offsets), unreachable)
    {
    }

    int& at(int field, int offset) { return cells[size_t(field) * size_t(width) + size_t(offset)]; }

private:
    const int width;
    std::vector<int> cells;
};
} // namespace

TokenPlacement::TokenPlacement(int fields, int tokens, const Fits& fits)
    : fieldCount(fields), tokenCount(tokens), shift(tokens - fields), placed(size_t(std::max(0, fields)))
{
    for (int f = 0; f < fieldCount; ++f)
        placed[size_t(f)] = f;
    if (shift == 0 || fieldCount <= 1)
        return;
    if (shift < 0)
        placeMissing(fits);
    else
        placeSurplus(fits);
}

// A profile takes -shift fields as missing, anywhere after field 0; every other field is read, in order,
// from the next token. Offset j: the fields missing before the field.
void TokenPlacement::placeMissing(const Fits& fits)
{
    const int gap = -shift;
    const int offsets = gap + 1;
    const auto readable = [this](int f, int j)
    {
        return f - j >= 1 && f - j < tokenCount;
    };
    const MisfitTable misfit(fieldCount, offsets, fits,
                             [&](int f, int j) { return readable(f, j) ? f - j : -1; });

    // before.at(f, j): the fewest misfits of fields 1..f-1 with j of them missing; after.at(f, j): of the
    // fields from f on, with j missing before f.
    CostTable before(fieldCount, offsets), after(fieldCount, offsets);
    before.at(1, 0) = 0;
    for (int f = 1; f < fieldCount; ++f)
        for (int j = 0; j < offsets; ++j)
        {
            const int cost = before.at(f, j);
            if (cost >= unreachable)
                continue;
            if (j < gap)
                before.at(f + 1, j + 1) = std::min(before.at(f + 1, j + 1), cost);
            if (readable(f, j))
                before.at(f + 1, j) = std::min(before.at(f + 1, j), cost + misfit(f, j));
        }
    after.at(fieldCount, gap) = 0;
    for (int f = fieldCount; --f >= 1;)
        for (int j = 0; j < offsets; ++j)
        {
            int cost = j < gap ? after.at(f + 1, j + 1) : unreachable;
            if (readable(f, j))
                cost = std::min(cost, misfit(f, j) + after.at(f + 1, j));
            after.at(f, j) = std::min(cost, unreachable);
        }
    const int best = after.at(1, 0);

    auto spread = placed;
    for (int f = 1; f < fieldCount; ++f)
    {
        int token = noToken;
        bool missing = false;
        bool several = false;
        for (int j = 0; j < offsets; ++j)
        {
            const int cost = before.at(f, j);
            if (cost >= unreachable)
                continue;
            if (j < gap && cost + after.at(f + 1, j + 1) == best)
                missing = true;
            if (readable(f, j) && cost + misfit(f, j) + after.at(f + 1, j) == best)
            {
                several = several || token != noToken;
                token = f - j;
            }
        }
        spread[size_t(f)] = several || (missing && token != noToken) ? uncertain : token;
    }

    // A list cut short keeps the tokens it has where they were written.
    if (!readAsCutShort(fits, best))
        placed = std::move(spread);
}

// A profile skips shift tokens, anywhere after token 0, and reads the fields in order from the others.
// Offset j: the tokens skipped before the field's own.
void TokenPlacement::placeSurplus(const Fits& fits)
{
    if (shift > maximumSurplus)
    {
        std::fill(placed.begin() + 1, placed.end(), uncertain);
        return;
    }
    const int offsets = shift + 1;
    const MisfitTable misfit(fieldCount, offsets, fits, [](int f, int j) { return f + j; });

    // before.at(f, j): the fewest misfits of fields 1..f with field f at offset j; after.at(f, j): of the
    // fields after f, with field f at offset j.
    CostTable before(fieldCount, offsets), after(fieldCount, offsets);
    before.at(0, 0) = 0;
    for (int f = 1; f < fieldCount; ++f)
    {
        int lowest = unreachable;
        for (int j = 0; j < offsets; ++j)
        {
            lowest = std::min(lowest, before.at(f - 1, j));
            if (lowest < unreachable)
                before.at(f, j) = lowest + misfit(f, j);
        }
    }
    for (int j = 0; j < offsets; ++j)
        after.at(fieldCount - 1, j) = 0;
    for (int f = fieldCount - 1; --f >= 0;)
    {
        int lowest = unreachable;
        for (int j = offsets; --j >= 0;)
        {
            lowest = std::min(lowest, misfit(f + 1, j) + after.at(f + 1, j));
            after.at(f, j) = lowest;
        }
    }
    int best = unreachable;
    for (int j = 0; j < offsets; ++j)
        best = std::min(best, before.at(fieldCount - 1, j));

    for (int f = 1; f < fieldCount; ++f)
    {
        int token = noToken;
        for (int j = 0; j < offsets; ++j)
            if (before.at(f, j) + after.at(f, j) == best)
                token = token == noToken ? f + j : uncertain;
        placed[size_t(f)] = token;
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
