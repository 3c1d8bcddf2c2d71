/*
 * Groups a plug-in list by name and format and, for each group of two or more, finds one text per
 * member that tells it apart. It tries the middle words of the trimmed descriptive names first,
 * then ever longer ends of the file paths, and otherwise gives every member an empty text.
 * distinctions does this for a whole list; distinctionOf rebuilds one group in list order, so its
 * answer matches that member's entry from distinctions. keptLengthOf measures how much of a
 * display text's end a distinction covers.
 */
#include "hosting/PluginTwins.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace
{
juce::StringArray emptyTexts(int count)
{
    juce::StringArray texts;
    for (int i = 0; i < count; ++i)
        texts.add({});
    return texts;
}

// Fails on an empty text, which would leave a member unnamed, and on a repeated text, which would
// leave two members alike.
bool allDifferentAndNamed(const juce::StringArray& texts)
{
    std::set<juce::String> seen;
    for (const auto& text : texts)
        if (text.isEmpty() || !seen.insert(text).second)
            return false;
    return true;
}

// The words of each text without the first and last words that all of them share.
juce::StringArray middleWords(const juce::StringArray& texts)
{
    std::vector<juce::StringArray> words;
    for (const auto& text : texts)
        words.push_back(juce::StringArray::fromTokens(text, false));
    // Callers pass only groups of two or more, so words is never empty here.
    const auto shortest = std::min_element(words.begin(), words.end(),
                                           [](const auto& a, const auto& b) { return a.size() < b.size(); })
                              ->size();
    const auto sharedAt = [&](auto wordAt)
    {
        for (const auto& w : words)
            if (wordAt(w) != wordAt(words.front()))
                return false;
        return true;
    };
    int first = 0;
    while (first < shortest && sharedAt([first](const juce::StringArray& w) { return w[first]; }))
        ++first;
    // Trailing words are counted only within what the leading ones left of the shortest text, so
    // the two counts never overlap. "Eq Mono x64" and "Eq Stereo x64" give first 1 and last 1,
    // leaving "Mono" and "Stereo". "Eq" and "Eq Stereo" give "" and "Stereo", which then fail
    // allDifferentAndNamed.
    int last = 0;
    while (first + last < shortest &&
           sharedAt([last](const juce::StringArray& w) { return w[w.size() - 1 - last]; }))
        ++last;

    juce::StringArray result;
    for (const auto& w : words)
    {
        juce::StringArray middle(w);
        middle.removeRange(w.size() - last, last);
        middle.removeRange(0, first);
        result.add(middle.joinIntoString(" "));
    }
    return result;
}

// The last parts of each one's path, as many as asked: its file's name, then its folder's and so on.
juce::StringArray pathEnds(const juce::Array<juce::PluginDescription>& group, int parts)
{
    juce::StringArray ends;
    for (const auto& d : group)
    {
        // A path that is not absolute is taken whole, whatever the depth asked.
        if (!juce::File::isAbsolutePath(d.fileOrIdentifier))
        {
            ends.add(d.fileOrIdentifier);
            continue;
        }
        auto path = juce::StringArray::fromTokens(d.fileOrIdentifier, "/", {});
        path.removeEmptyStrings();
        // Where the path has fewer parts than asked, nothing is removed and the whole path stays.
        path.removeRange(0, path.size() - parts);
        ends.add(path.joinIntoString("/"));
    }
    return ends;
}

int mostPathParts(const juce::Array<juce::PluginDescription>& group)
{
    // Counts slashes, so "/a/b/eq.so" gives 3, enough for pathEnds to reach the whole path; the
    // floor of 1 keeps one try for groups of relative identifiers.
    int most = 1;
    for (const auto& d : group)
        most = std::max(most, d.fileOrIdentifier.retainCharacters("/").length());
    return most;
}

juce::StringArray distinctionsOfGroup(const juce::Array<juce::PluginDescription>& group)
{
    juce::StringArray descriptive;
    for (const auto& d : group)
        descriptive.add(d.descriptiveName.trim());
    const auto middles = middleWords(descriptive);
    if (allDifferentAndNamed(middles))
        return middles;
    // Copies of one file in several folders are told apart by as much of their folders as it takes.
    for (int parts = 1; parts <= mostPathParts(group); ++parts)
        if (const auto ends = pathEnds(group, parts); allDifferentAndNamed(ends))
            return ends;
    return emptyTexts(group.size());
}
} // namespace

juce::StringArray PluginTwins::distinctions(const juce::Array<juce::PluginDescription>& list)
{
    // Each group's indices come in list order, and the told texts below are matched to them by
    // that order.
    std::map<std::pair<juce::String, juce::String>, std::vector<int>> groups;
    for (int i = 0; i < list.size(); ++i)
        groups[{list[i].name, list[i].pluginFormatName}].push_back(i);

    auto result = emptyTexts(list.size());
    for (const auto& [key, members] : groups)
    {
        // A plug-in with no namesake keeps the empty text from emptyTexts.
        if (members.size() < 2)
            continue;
        juce::Array<juce::PluginDescription> group;
        for (int i : members)
            group.add(list[i]);
        const auto told = distinctionsOfGroup(group);
        for (size_t m = 0; m < members.size(); ++m)
            result.set(members[m], told[(int)m]);
    }
    return result;
}

juce::String PluginTwins::distinctionOf(const juce::PluginDescription& description,
                                        const juce::Array<juce::PluginDescription>& list)
{
    juce::Array<juce::PluginDescription> group;
    int index = -1;
    for (const auto& d : list)
        if (d.name == description.name && d.pluginFormatName == description.pluginFormatName)
        {
            // index is the description's place in a group built in list order, as distinctions
            // builds it, so both give the same text; with several duplicates, the last one counts.
            if (d.isDuplicateOf(description))
                index = group.size();
            group.add(d);
        }
    if (group.size() < 2 || index < 0)
        return {};
    return distinctionsOfGroup(group)[index];
}

int PluginTwins::keptLengthOf(const juce::String& text, const juce::String& distinction)
{
    if (distinction.isEmpty())
        return 0;
    // The last occurrence is taken: "Eq, Stereo" with ", Stereo" found at 2 gives 10 - 2 = 8.
    const int at = text.lastIndexOf(distinction);
    return at < 0 ? 0 : text.length() - at;
}
