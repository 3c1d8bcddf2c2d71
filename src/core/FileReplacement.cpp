#include "core/FileReplacement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace
{
bool fail(juce::String* whyNot, const juce::String& reason)
{
    if (whyNot != nullptr)
        *whyNot = reason;
    return false;
}
} // namespace

bool replaceFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write,
                           juce::String* whyNot)
{
    const auto folder = target.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return fail(whyNot, made.getErrorMessage());

    const auto temporary = folder.getNonexistentChildFile(
        "." + target.getFileName() + "-" +
            juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()),
        ".tmp", false);
    juce::String reason;
    {
        juce::FileOutputStream out(temporary);
        const bool filled = out.openedOk() && write(out);
        out.flush();
        if (!out.getStatus().wasOk())
            reason = out.getStatus().getErrorMessage();
        else if (!filled)
            reason = "its content could not be made";
    }

    // rename() replaces the target in one step; never delete the target first.
    if (reason.isEmpty())
    {
        if (std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
            return true;
        reason = std::strerror(errno);
    }
    temporary.deleteFile();
    return fail(whyNot, reason);
}

bool replaceFileWithXml(const juce::File& target, const juce::XmlElement& document, juce::String* whyNot)
{
    return replaceFileAtomically(
        target,
        [&](juce::OutputStream& out)
        {
            document.writeTo(out);
            return true;
        },
        whyNot);
}

juce::File keepUnreadableFileAside(const juce::File& file)
{
    // A number goes before the file's own extension, so that the name still ends as it began.
    const auto stem = file.getFileNameWithoutExtension();
    const auto ending = file.getFileExtension() + ".unreadable";
    auto aside = file.getSiblingFile(stem + ending);
    for (int number = 2; aside.exists(); ++number)
        aside = file.getSiblingFile(stem + "-" + juce::String(number) + ending);
    return file.moveFileTo(aside) ? aside : juce::File();
}
