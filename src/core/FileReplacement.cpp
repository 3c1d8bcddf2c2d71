#include "core/FileReplacement.h"

#include <cstdio>

bool replaceFileAtomically(const juce::File& target, const std::function<bool(juce::OutputStream&)>& write)
{
    const auto folder = target.getParentDirectory();
    if (!folder.createDirectory())
        return false;

    const auto temporary = folder.getNonexistentChildFile(
        "." + target.getFileName() + "-" +
            juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()),
        ".tmp", false);
    bool written = false;
    {
        juce::FileOutputStream out(temporary);
        written = out.openedOk() && write(out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    // rename() replaces the target in one step; never delete the target first.
    if (written &&
        std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}

bool replaceFileWithXml(const juce::File& target, const juce::XmlElement& document)
{
    return replaceFileAtomically(target,
                                 [&](juce::OutputStream& out)
                                 {
                                     document.writeTo(out);
                                     return true;
                                 });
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
