#include "ui/toolkit/NamesakeText.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace
{
const juce::String ellipsis("...");

// A text's bytes from its end, so that texts of one end sort together as texts of one start do.
std::string backwards(const std::string& text)
{
    return {text.rbegin(), text.rend()};
}

// The block of sorted texts (each as key gives it) that start with prefix. Bytes sort as UTF-8's
// characters do.
template <typename Iterator, typename Key>
std::pair<Iterator, Iterator> blockOf(Iterator begin, Iterator end, const std::string& prefix, Key key)
{
    const auto first = std::partition_point(begin, end, [&](const auto& t) { return key(t) < prefix; });
    return {first, std::partition_point(first, end,
                                        [&](const auto& t)
                                        { return key(t).compare(0, prefix.size(), prefix) == 0; })};
}

// A start as shown before "...": a dot at its end would read as part of that.
juce::String startOf(const juce::String& text, int length)
{
    return text.substring(0, length).trimCharactersAtEnd(" .");
}

// The longest start of text that, with what follows it, fits width; empty when none does.
juce::String longestStartThatFits(const juce::String& text, const juce::String& following,
                                  const juce::Font& font, float width)
{
    int low = 0, high = text.length();
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (font.getStringWidthFloat(startOf(text, middle) + following) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return startOf(text, low);
}

// A text shortened to the runs it keeps, "..." between them and where it leaves out its start or end.
// Letter case tells nothing apart: a face of capitals shows none.
struct Shortening
{
    juce::StringArray runs;
    bool fromStart = false, toEnd = false;

    static Shortening of(const juce::String& start, const juce::String& middle, const juce::String& end)
    {
        Shortening s;
        for (const auto& run : {start, middle, end})
            if (run.isNotEmpty())
                s.runs.add(run);
        s.fromStart = start.isNotEmpty();
        s.toEnd = end.isNotEmpty();
        return s;
    }

    juce::String shown() const
    {
        if (runs.isEmpty())
            return ellipsis;
        return (fromStart ? juce::String() : ellipsis) + runs.joinIntoString(ellipsis) +
               (toEnd ? juce::String() : ellipsis);
    }

    bool fits(const juce::Font& font, float width) const
    {
        return font.getStringWidthFloat(shown()) <= width;
    }

    // The runs in capitals and in the bytes the texts beside are read in, to be read against those.
    struct Reading
    {
        std::vector<std::string> runs;
        bool fromStart, toEnd;

        // Whether the shortening could stand for the text (in capitals).
        bool couldBe(const std::string& text) const
        {
            size_t at = 0;
            for (size_t i = 0; i < runs.size(); ++i)
            {
                const auto& run = runs[i];
                if (i == 0 && fromStart)
                {
                    if (text.compare(0, run.size(), run) != 0)
                        return false;
                    at = run.size();
                }
                else if (i == runs.size() - 1 && toEnd)
                    return text.size() >= at + run.size() &&
                           text.compare(text.size() - run.size(), run.size(), run) == 0;
                else
                {
                    const auto found = text.find(run, at);
                    if (found == std::string::npos)
                        return false;
                    at = found + run.size();
                }
            }
            return true;
        }
    };

    Reading reading() const
    {
        Reading r{{}, fromStart, toEnd};
        for (const auto& run : runs)
            r.runs.push_back(run.toUpperCase().toStdString());
        return r;
    }

    // How many of the texts beside but text this could stand for, counted up to most; only those that
    // within could stand for too, where given. Only texts of its start or end are read.
    int rivals(const juce::String& text, const NamesakeText::Beside& beside, int most,
               const Reading* within = nullptr) const
    {
        const auto capitals = reading();
        const auto own = text.toUpperCase().toStdString();
        const bool startKept = fromStart && !runs.isEmpty();
        const bool endKept = toEnd && !runs.isEmpty() && !(startKept && runs.size() == 1);
        int count = 0;
        beside.eachWith(startKept ? capitals.runs.front() : std::string(),
                        endKept ? capitals.runs.back() : std::string(),
                        [&](const std::string& other)
                        {
                            if (other != own && (within == nullptr || within->couldBe(other)) &&
                                capitals.couldBe(other))
                                ++count;
                            return count < most;
                        });
        return count;
    }

    bool readsApartFrom(const juce::String& text, const NamesakeText::Beside& beside) const
    {
        return rivals(text, beside, 1) == 0;
    }
};

bool separates(juce::juce_wchar c)
{
    return juce::String(" /-_.,(").containsChar(c);
}

bool startsWord(const juce::String& text, int at)
{
    return at == 0 ? !separates(text[0]) : separates(text[at - 1]) && !separates(text[at]);
}

// A run starts at a word, or at the dot that starts a hidden folder's name (".vst").
bool startsRun(const juce::String& text, int at)
{
    return startsWord(text, at) || (text[at] == '.' && (at == 0 || separates(text[at - 1])) &&
                                    at + 1 < text.length() && !separates(text[at + 1]));
}

bool endsWord(const juce::String& text, int at)
{
    return at > 0 && !separates(text[at - 1]) && (at == text.length() || separates(text[at]));
}

// The lengths of the other ends worth keeping: longer than the kept end, from a word's start on, then
// shorter ones down to none.
std::vector<int> endLengthsToTry(const juce::String& text, int keptLength)
{
    const int length = text.length();
    const int kept = keptLength > 0 && keptLength < length ? keptLength : 0;
    std::vector<int> ends;
    for (int at = length - kept - 1; at > 0; --at)
        if (startsWord(text, at))
            ends.push_back(length - at);
    for (int at = length - kept + 1; at < length; ++at)
        if (startsWord(text, at))
            ends.push_back(length - at);
    ends.push_back(0);
    return ends;
}

// Runs kept from a text, in order, none touching another; the text's start fills the room they leave.
class KeptRuns
{
public:
    KeptRuns(const juce::String& t, const juce::Font& f, float w) : text(t), font(f), width(w) {}

    // With the run added (merged with those it touches or is parted from by separators alone).
    std::vector<juce::Range<int>> with(std::vector<juce::Range<int>> runs, juce::Range<int> run) const
    {
        runs.push_back(run);
        std::sort(runs.begin(), runs.end(), [](auto a, auto b) { return a.getStart() < b.getStart(); });
        std::vector<juce::Range<int>> merged;
        for (const auto& r : runs)
            if (!merged.empty() && onlySeparatorsBetween(merged.back().getEnd(), r.getStart()))
                merged.back() = merged.back().getUnionWith(r);
            else
                merged.push_back(r);
        return merged;
    }

    // The runs alone, without the start that fills the room they leave.
    Shortening alone(const std::vector<juce::Range<int>>& runs) const
    {
        Shortening s;
        for (const auto& r : runs)
            s.runs.add(text.substring(r.getStart(), r.getEnd()));
        s.fromStart = !runs.empty() && runs.front().getStart() == 0;
        s.toEnd = !runs.empty() && runs.back().getEnd() == text.length();
        return s;
    }

    Shortening shorteningOf(const std::vector<juce::Range<int>>& runs) const
    {
        auto s = alone(runs);
        if (s.fromStart)
            return s;
        const int before = runs.empty() ? text.length() : runs.front().getStart();
        auto start = longestStartThatFits(text.substring(0, before), s.shown(), font, width);
        if (start.isNotEmpty())
        {
            if (onlySeparatorsBetween(start.length(), before) && !runs.empty())
                s.runs.set(0, text.substring(0, runs.front().getEnd()));
            else
                s.runs.insert(0, start);
            s.fromStart = true;
        }
        return s;
    }

    // The runs from a word's start to a word's end within range that are not yet kept whole.
    std::vector<juce::Range<int>> wordRuns(juce::Range<int> range,
                                           const std::vector<juce::Range<int>>& kept) const
    {
        std::vector<juce::Range<int>> found;
        for (int from = range.getStart(); from < range.getEnd(); ++from)
            if (startsRun(text, from))
                for (int to = from + 1; to <= range.getEnd(); ++to)
                    if (endsWord(text, to) && std::none_of(kept.begin(), kept.end(),
                                                           [&](auto k) {
                                                               return k.contains({from, to});
                                                           }))
                        found.push_back({from, to});
        return found;
    }

private:
    bool onlySeparatorsBetween(int from, int to) const
    {
        for (int at = from; at < to; ++at)
            if (!separates(text[at]))
                return false;
        return true;
    }

    const juce::String& text;
    const juce::Font& font;
    const float width;
};

// Runs added to the seed a step at a time, until one reads apart: of each step's shortenings that fit,
// the few that leave the fewest texts this could stand for for the width they add go on to the next step.
std::optional<Shortening> keepingWhatDiffers(const juce::String& text,
                                             const std::vector<juce::Range<int>>& seed,
                                             const juce::Font& font, float width,
                                             const NamesakeText::Beside& beside)
{
    struct Kept
    {
        std::vector<juce::Range<int>> runs;
        Shortening shortening;
        int rivals;
        float gain;
    };
    constexpr size_t goingOn = 4;
    const KeptRuns keeper(text, font, width);
    const auto first = keeper.shorteningOf(seed);
    if (!first.fits(font, width))
        return std::nullopt;
    std::vector<Kept> step{{seed, first, first.rivals(text, beside, std::numeric_limits<int>::max()), 0.0f}};
    for (int steps = 0; steps < 3 && step.front().rivals > 0; ++steps)
    {
        std::vector<Kept> next;
        for (const auto& kept : step)
        {
            // More runs only narrow what this could stand for.
            const auto alone = keeper.alone(kept.runs).reading();
            for (const auto& run : keeper.wordRuns({0, text.length()}, kept.runs))
            {
                auto runs = keeper.with(kept.runs, run);
                if (!keeper.alone(runs).fits(font, width) ||
                    std::any_of(next.begin(), next.end(), [&](const Kept& k) { return k.runs == runs; }))
                    continue;
                auto shortening = keeper.shorteningOf(runs);
                if (!shortening.fits(font, width))
                    continue;
                const int left = shortening.rivals(text, beside, kept.rivals, &alone);
                if (left < kept.rivals)
                    next.push_back({std::move(runs), std::move(shortening), left,
                                    (float)(kept.rivals - left) / font.getStringWidthFloat(text.substring(
                                                                      run.getStart(), run.getEnd()))});
            }
        }
        if (next.empty())
            return std::nullopt;
        // Those that read apart first.
        std::sort(next.begin(), next.end(),
                  [](const Kept& a, const Kept& b)
                  { return (a.rivals == 0) != (b.rivals == 0) ? a.rivals == 0 : a.gain > b.gain; });
        next.resize(std::min(next.size(), goingOn));
        step = std::move(next);
    }
    if (step.front().rivals > 0)
        return std::nullopt;
    return step.front().shortening;
}

// The kept end where it fits, else the text cut at its end.
Shortening preferredShortening(const juce::String& text, int keptLength, const juce::Font& font, float width)
{
    const auto shortenedTo = [&](int endLength)
    {
        const auto end = text.getLastCharacters(endLength);
        return Shortening::of(
            longestStartThatFits(text.dropLastCharacters(endLength), ellipsis + end, font, width), {}, end);
    };
    const auto kept = shortenedTo(keptLength > 0 && keptLength < text.length() ? keptLength : 0);
    return kept.fromStart ? kept : shortenedTo(0);
}

// The first shortening within width that reads apart from others: the preferred one, else with another end,
// else one of more runs.
std::optional<Shortening> shorteningApart(const juce::String& text, int keptLength, const juce::Font& font,
                                          float width, const NamesakeText::Beside& others)
{
    if (const auto preferred = preferredShortening(text, keptLength, font, width);
        preferred.readsApartFrom(text, others))
        return preferred;
    const auto ends = endLengthsToTry(text, keptLength);
    for (const int endLength : ends)
    {
        const auto end = text.getLastCharacters(endLength);
        const auto shortening = Shortening::of(
            longestStartThatFits(text.dropLastCharacters(endLength), ellipsis + end, font, width), {}, end);
        if (shortening.fromStart && shortening.readsApartFrom(text, others))
            return shortening;
    }
    // Copies of one file differ in the middle of a long text (their folders): the shortest end that
    // tells them apart alone, else a run from the middle after as much of the start as fits (if any).
    for (auto endLength = ends.rbegin(); endLength != ends.rend(); ++endLength)
        if (const auto shortening = Shortening::of({}, {}, text.getLastCharacters(*endLength));
            shortening.fits(font, width) && shortening.readsApartFrom(text, others))
            return shortening;
    // With no end, then with the shortest ends first.
    for (auto endLength = ends.rbegin(); endLength != ends.rend(); ++endLength)
    {
        const auto end = text.getLastCharacters(*endLength);
        for (int from = 1; from < text.length() - *endLength; ++from)
        {
            if (!startsWord(text, from))
                continue;
            for (int to = from + 1; to < text.length() - *endLength; ++to)
            {
                if (!endsWord(text, to))
                    continue;
                const auto middle = text.substring(from, to);
                const auto shortening =
                    Shortening::of(longestStartThatFits(text.substring(0, from),
                                                        ellipsis + middle + ellipsis + end, font, width),
                                   middle, end);
                if (!shortening.fromStart && !shortening.fits(font, width))
                    break;
                if (shortening.readsApartFrom(text, others))
                    return shortening;
            }
        }
    }
    // Where one run from the middle is not enough (two plug-ins of one start and one variant, copies of a
    // long name): more runs, from the kept end, else from that end without what the others share with it
    // (" (VST)"), else from none.
    std::vector<std::vector<juce::Range<int>>> seeds;
    const int length = text.length(), keptFrom = length - keptLength;
    if (keptLength > 0 && keptLength < length)
    {
        seeds.push_back({{keptFrom, length}});
        int from = keptFrom, to = length - 1;
        while (from < length && !startsRun(text, from))
            ++from;
        while (to > from && !endsWord(text, to))
            --to;
        if (to > from)
            seeds.push_back({{from, to}});
    }
    seeds.push_back({});
    for (const auto& seed : seeds)
        if (auto shortening = keepingWhatDiffers(text, seed, font, width, others))
            return shortening;
    return std::nullopt;
}
} // namespace

NamesakeText::Beside::Beside(const juce::StringArray& shown)
{
    for (const auto& text : shown)
        texts.push_back(text.toUpperCase().toStdString());
    std::sort(texts.begin(), texts.end());
    for (size_t i = 0; i < texts.size(); ++i)
        reversed.emplace_back(backwards(texts[i]), (int)i);
    std::sort(reversed.begin(), reversed.end());
}

void NamesakeText::Beside::eachWith(const std::string& start, const std::string& end,
                                    const std::function<bool(const std::string&)>& f) const
{
    // Texts of one start stand together in the sorted texts, and texts of one end in the reversed ones:
    // the fewer of the two are read.
    const auto ofStart = blockOf(
        texts.begin(), texts.end(), start, [](const auto& t) -> auto& { return t; });
    const auto ofEnd = blockOf(
        reversed.begin(), reversed.end(), backwards(end), [](const auto& r) -> auto& { return r.first; });
    if (ofStart.second - ofStart.first <= ofEnd.second - ofEnd.first)
    {
        for (auto it = ofStart.first; it != ofStart.second; ++it)
            if (it->size() >= end.size() && it->compare(it->size() - end.size(), end.size(), end) == 0 &&
                !f(*it))
                return;
    }
    else
        for (auto it = ofEnd.first; it != ofEnd.second; ++it)
            if (const auto& text = texts[(size_t)it->second];
                text.compare(0, start.size(), start) == 0 && !f(text))
                return;
}

juce::String NamesakeText::Beside::fit(const juce::String& text, int keptLength, const juce::Font& font,
                                       float width, float widest) const
{
    if (font.getStringWidthFloat(text) <= width)
        return text;
    const auto preferred = preferredShortening(text, keptLength, font, width);
    if (preferred.readsApartFrom(text, *this))
        return preferred.shown();
    if (const auto apart = shorteningApart(text, keptLength, font, width, *this))
        return apart->shown();
    // Drawn narrower, no more than it takes, where it may be.
    constexpr int steps = 2;
    for (int step = 1; step <= steps && widest > width; ++step)
    {
        const float room = width + (widest - width) * (float)step / (float)steps;
        if (font.getStringWidthFloat(text) <= room)
            return text;
        if (const auto apart = shorteningApart(text, keptLength, font, room, *this))
            return apart->shown();
    }
    return preferred.shown();
}

juce::String NamesakeText::fit(const juce::String& text, int keptLength, const juce::Font& font, float width,
                               const juce::StringArray& others, float widest)
{
    return Beside(others).fit(text, keptLength, font, width, widest);
}
