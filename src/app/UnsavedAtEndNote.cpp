#include "app/UnsavedAtEndNote.h"

#include "core/FileReplacement.h"

UnsavedAtEndNote::UnsavedAtEndNote(const juce::File& folder) : userFolder(folder) {}

juce::File UnsavedAtEndNote::inUserFolder() const
{
    return userFolder.getChildFile("unsavedatquit");
}

juce::File UnsavedAtEndNote::inRuntimeFolder() const
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable("XDG_RUNTIME_DIR", {});
    if (!juce::File::isAbsolutePath(runtime))
        return {};
    const auto mark =
        juce::String::toHexString(userFolder.getFullPathName().hashCode64()).paddedLeft('0', 16);
    return juce::File(runtime).getChildFile("Quorvane").getChildFile("unsavedatquit-" + mark);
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
    if (fallback != juce::File() && replaceFileAtomically(fallback, writeTexts))
        return fallback;
    return {};
}

juce::StringArray UnsavedAtEndNote::take() const
{
    juce::StringArray texts;
    for (const auto& note : {inUserFolder(), inRuntimeFolder()})
    {
        if (note == juce::File() || !note.existsAsFile())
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
