#pragma once

#include <functional>
#include <vector>

/** Which token each field of a fixed-length token list is read from, when the list may be damaged: tokens
    added, values deleted, values typed that cannot be their field's. Each way of reading the list (a
    profile) takes some tokens for added ones and some fields for ones whose value was deleted, and reads
    every other field, in order, from the next token. Its damage counts each of those edits once and each
    token read into a field it cannot hold twice: a mistyped value is as likely as a value deleted at one
    place and one added at another. A token taken for an added one that could be the value of neither field
    it stands between, nor one of the values the list repeats (junk), weighs as much skipped as read: a
    value that fits only a field far off is no likelier added than mistyped. The profiles weighed are those
    with the fewest edits the count allows and those with one deletion and one addition more; those with
    the least damage explain the list best. A field is placed only where all of these agree on its token; a
    field they place differently has no certain place. So an undamaged list, or one with a value mistyped
    where nothing else could explain it, is read as it stands, while one whose tokens stop fitting their
    fields somewhere as a moved value would leave them, even with the count right, is read only where the
    damage cannot have moved anything. Field 0 never moves: it says how the rest is laid out.

    A list that ends early is read as cut short when its missing fields, taken as one stretch, fit best at
    its end (and perhaps before its last token, which a cut may have left half written) and nowhere else,
    and no spreading of them explains it better: then every token before the stretch is placed.

    Threading: a plain value; used on its caller's thread. */
class TokenPlacement
{
public:
    /** fits(field, token): the token could hold that field. */
    using Fits = std::function<bool(int field, int token)>;
    /** isJunk(token, field): the token, taken for one added just before the field (fieldCount: after the
        last), could be neither that field's value nor the one's before, nor one of the values the list
        repeats. */
    using IsJunk = std::function<bool(int token, int field)>;

    TokenPlacement(int fieldCount, int tokenCount, const Fits& fits, const IsJunk& isJunk);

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
    void placeByProfiles(const Fits& fits, const IsJunk& isJunk);

    int fieldCount;
    int tokenCount;
    int shift;
    std::vector<int> placed; // per field: its token, noToken or uncertain
};
