#pragma once

#include <functional>
#include <vector>

/** Which token each field of a fixed-length token list is read from when the list holds more or fewer
    tokens than it has fields. The surplus or the gap may lie in any number of places: every way of
    spreading it over the list is weighed, and those where the fewest tokens fail to fit their fields
    explain the list best. A field is placed only where all of these agree on its token; a field they
    place differently has no certain place. Field 0 never moves: it says how the rest is laid out.

    A list that ends early is read as cut short when its missing fields, taken as one stretch, fit best at
    its end (and perhaps before its last token, which a cut may have left half written) and nowhere else,
    and no spreading of them explains it better: then every token before the stretch is placed.

    Threading: a plain value; used on its caller's thread. */
class TokenPlacement
{
public:
    /** fits(field, token): the token could hold that field. */
    using Fits = std::function<bool(int field, int token)>;

    TokenPlacement(int fieldCount, int tokenCount, const Fits& fits);

    /** The token a field is read from; -1 when it has none or no certain one. */
    int tokenOf(int field) const;

    /** The field may sit in more than one token, or be one that is missing. */
    bool isUncertain(int field) const;

    /** Tokens the list holds beyond its fields (negative: too few). */
    int getShift() const { return shift; }

    /** More surplus tokens than this leave every field but the first without a certain place. */
    static constexpr int maximumSurplus = 1024;

private:
    static constexpr int noToken = -1;
    static constexpr int uncertain = -2;

    bool readAsCutShort(const Fits& fits, int best);
    void placeMissing(const Fits& fits);
    void placeSurplus(const Fits& fits);

    int fieldCount;
    int tokenCount;
    int shift;
    std::vector<int> placed; // per field: its token, noToken or uncertain
};
