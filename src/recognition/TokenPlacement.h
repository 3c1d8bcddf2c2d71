#pragma once

#include <functional>

/** Which token each field of a fixed-length token list is read from when the list holds more or fewer
    tokens than it has fields. The surplus or the gap is taken to lie in one stretch; every place of that
    stretch is tried, and those where the fewest tokens fail to fit their fields explain the list best.
    A field is placed only where all of these agree on its token; the fields between them have no certain
    place. Field 0 never moves: it says how the rest is laid out.

    A list that only ends early (its gap can lie only at its end) places every token it has.

    Threading: a plain value; used on its caller's thread. */
class TokenPlacement
{
public:
    /** fits(field, token): the token could hold that field. */
    using Fits = std::function<bool(int field, int token)>;

    TokenPlacement(int fieldCount, int tokenCount, const Fits& fits);

    /** The token a field is read from; -1 when it has none or no certain one. */
    int tokenOf(int field) const;

    /** The field may sit in more than one token, or be the one that is missing. */
    bool isUncertain(int field) const { return field >= firstUncertain && field < endUncertain; }

    /** Tokens the list holds beyond its fields (negative: too few). */
    int getShift() const { return shift; }

private:
    int fieldCount;
    int tokenCount;
    int shift;
    int firstUncertain;
    int endUncertain;
};
