#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The fixed table of on-screen help pages. Panels open the help overlay with a list of page ids
// ended by helpPageListEnd; the overlay looks the pages up here and replaces the placeholders for
// the running edition when it shows a page. The table keeps the placeholders.
//
// Threading: message thread only. The table is complete before the first window exists and is
// not changed once a shell has chosen its flavour.

/** The value that ends every list of help page ids: one more than the last page id. */
constexpr int helpPageListEnd = 61;

struct HelpPage
{
    // A creating lookup of an id that the table lacks yields this: the end marker's id, no texts.
    int id = helpPageListEnd;
    juce::String title;
    juce::String text;
};

/** The two deliverables carry the same table except for the MIDI output pages 33 to 35. */
enum class HelpPageFlavour
{
    standalone,
    plugin
};

/** The 61 pages, ids 0 to 60, each keyed by its own id. */
std::map<int, HelpPage> makeHelpPageTable(HelpPageFlavour flavour);

/** The process-wide table; built with the standalone texts on first use. */
std::map<int, HelpPage>& helpPages();

/** Fills the process-wide table with the pages of the given deliverable. The plug-in shell calls
    it with HelpPageFlavour::plugin before its first editor opens. */
void buildHelpPageTable(HelpPageFlavour flavour = HelpPageFlavour::standalone);

/** Replaces, literally and case-sensitively and in this order, "%product%" with the product name,
    "%instrument%" with the instrument word in lower case and "%Instrument%" with the instrument
    word as given. */
juce::String replaceHelpPlaceholders(const juce::String& text, const juce::String& productName,
                                     const juce::String& instrumentWord);

/** The page as it is shown: title and text with their placeholders replaced. */
HelpPage resolveHelpPage(const HelpPage& page, const juce::String& productName,
                         const juce::String& instrumentWord);

/** The page as the running edition shows it, named by the process-wide product information. */
HelpPage resolveHelpPage(const HelpPage& page);
