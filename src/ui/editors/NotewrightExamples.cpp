/*
 * Builds the example and starter script texts from the embedded table, putting the caller's
 * address in place of the default one, and writes into a folder the examples it lacks.
 */
#include "ui/editors/NotewrightExamples.h"

#include "core/FileReplacement.h"
#include "ui/editors/NotewrightScriptTexts.h"

const char* const NotewrightExamples::defaultLink = "https://quorvane.example/tonverra/notewright";
const char* const NotewrightExamples::starterName = "My Notewright";

namespace
{
juce::String textOf(const NotewrightScriptText& script, const juce::String& link)
{
    // The length is passed explicitly, so the text need not end in a null byte.
    const auto text = juce::String::fromUTF8(script.text, (int)script.size);
    // With the default address the text is returned as it is, without a replace.
    return link == NotewrightExamples::defaultLink ? text
                                                   : text.replace(NotewrightExamples::defaultLink, link);
}
} // namespace

std::vector<NotewrightExamples::Script> NotewrightExamples::getExamples(const juce::String& link)
{
    std::vector<Script> scripts;
    // The examples come in the order of the table.
    for (int i = 0; i < numNotewrightExampleTexts; ++i)
        scripts.push_back({notewrightExampleTexts[i].name, textOf(notewrightExampleTexts[i], link)});
    return scripts;
}

juce::String NotewrightExamples::getStarterTemplate(const juce::String& link)
{
    return textOf(notewrightStarterText, link);
}

juce::Array<juce::File> NotewrightExamples::writeMissingExamples(const juce::File& folder,
                                                                 const juce::String& link)
{
    juce::Array<juce::File> written;
    for (const auto& script : getExamples(link))
    {
        // A name may hold a subfolder, such as "Helpers/...", which goes into the path.
        const auto file = folder.getChildFile(script.name + ".lua");
        if (file.exists())
            continue;
        // A file that appeared meanwhile is kept.
        if (createFileAtomically(file, [&](juce::OutputStream& out)
                                 { return out.writeText(script.text, false, false, "\n"); }))
            written.add(file);
    }
    // Only files actually created are answered; skipped and failed ones are left out.
    return written;
}
