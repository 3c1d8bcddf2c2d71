#include "app/UnsavedAtEndNote.h"

#include "core/FallbackFolder.h"
#include "core/FileReplacement.h"

UnsavedAtEndNote::UnsavedAtEndNote(const juce::File& folder) : userFolder(folder) {}

juce::File UnsavedAtEndNote::inUserFolder() const
{
    return userFolder.getChildFile("unsavedatquit");
}

juce::File UnsavedAtEndNote::inRuntimeFolder() const
{
    return FallbackFolder::of(userFolder).getChildFile("unsavedatquit");
}

juce::File UnsavedAtEndNote::write(const juce::StringArray& texts, juce::String& whyNot) const
{
    const auto writeTexts = [&texts](juce::OutputStream& out)
    {
        out << texts.joinIntoString("\n") << "\n";
        return true;
    };
    if (replaceFileAtomically(inUserFolder(), writeTexts, &whyNot))
        return inUserFolder();
    const auto fallback = inRuntimeFolder();
    const auto folder =
        FallbackFolder::open(fallback.getParentDirectory(), FallbackFolder::Opening::makeWhereMissing);
    if (folder.replace(fallback.getFileName(), texts.joinIntoString("\n") + "\n"))
        return fallback;
    return {};
}

juce::StringArray UnsavedAtEndNote::take() const
{
    juce::StringArray texts;
    for (const auto& note : {inUserFolder(), inRuntimeFolder()})
    {
        if (!note.existsAsFile())
            continue;
        const auto content = note.loadFileAsString();
        if (!note.deleteFile())
            continue;
        texts.addLines(content);
    }
    texts.removeEmptyStrings();
    texts.removeDuplicates(false);
    return texts;
}
