#include "platform/FileDialog.h"

#include "platform/ProbeChildProcess.h"

#include <cstring>
#include <unistd.h>

namespace
{
// More than any path the dialog can print.
constexpr size_t answerLimit = 64 * 1024;

// Looked up here: the framework asks a "which" child, copying the process for it.
juce::File findOnPath(const juce::String& name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens(juce::SystemStats::getEnvironmentVariable("PATH", {}), ":", {}))
        if (juce::File::isAbsolutePath(folder))
        {
            const auto candidate = juce::File(folder).getChildFile(name);
            if (candidate.existsAsFile() && access(candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }
    return {};
}

// The active window, else the first one showing (a desktop without a window manager may name none active).
juce::uint64 topWindow()
{
    auto* top = juce::TopLevelWindow::getActiveTopLevelWindow();
    for (int i = 0; top == nullptr && i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow(i); window->isShowing())
            top = window;
    return top != nullptr ? (juce::uint64)(juce::pointer_sized_uint)top->getWindowHandle() : 0;
}

// Where the dialog opens: the start itself, else the folder it lies in, else the home folder.
juce::File openingPlace(const juce::File& start)
{
    if (start.exists())
        return start;
    if (start.getParentDirectory().exists())
        return start.getParentDirectory();
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

// Runs the dialog with the message loop going, as the framework's modal loops do.
juce::File runDialog(const juce::File& program, const juce::StringArray& arguments, juce::uint64 window)
{
    ProbeChildProcess dialog;
    dialog.discardStandardError(); // its toolkit's warnings are no answer
    if (window != 0)
        dialog.setVariable("WINDOWID", juce::String(window)); // zenity stays above the window so
    if (!dialog.start(program.getFullPathName(), arguments))
        return {};
    juce::MemoryBlock printed;
    for (;;)
    {
        char byte = 0;
        const auto read = dialog.readByte(byte, 0);
        if (read == ProbeChildProcess::Read::byte)
        {
            if (printed.getSize() < answerLimit)
                printed.append(&byte, 1);
            continue;
        }
        if (read == ProbeChildProcess::Read::closed && dialog.hasEnded())
            break;
        // False once the program is quitting: the dialog goes, with no answer.
        if (!juce::MessageManager::getInstance()->runDispatchLoopUntil(20))
            return {};
    }
    return dialog.endedWithSuccess() ? FileDialog::answerIn(printed) : juce::File();
}
} // namespace

juce::StringArray FileDialog::argumentsFor(const juce::String& dialog, Choose what, const juce::String& title,
                                           const juce::File& start, const juce::String& filters,
                                           juce::uint64 window)
{
    const auto place = openingPlace(start);
    juce::StringArray arguments;
    if (dialog == "kdialog")
    {
        if (title.isNotEmpty())
            arguments.add("--title=" + title);
        if (window != 0)
        {
            arguments.add("--attach");
            arguments.add(juce::String(window));
        }
        arguments.add(what == Choose::folder ? "--getexistingdirectory" : "--getopenfilename");
        arguments.add(place.getFullPathName());
        arguments.add("(" + filters.replaceCharacter(';', ' ') + ")");
        return arguments;
    }
    arguments.add("--file-selection");
    if (title.isNotEmpty())
        arguments.add("--title=" + title);
    if (what == Choose::folder)
        arguments.add("--directory");
    if (filters.isNotEmpty() && filters != "*" && filters != "*.*")
        arguments.add("--file-filter=" +
                      juce::StringArray::fromTokens(filters, ";,|", "\"").joinIntoString(" "));
    // A folder's path ending in "/" opens the dialog in it; the framework changes this process's working
    // folder to say so.
    arguments.add("--filename=" + (place.isDirectory()
                                       ? place.getFullPathName().trimCharactersAtEnd("/") + "/"
                                       : place.getFullPathName()));
    return arguments;
}

juce::File FileDialog::answerIn(const juce::MemoryBlock& printed)
{
    const auto* text = static_cast<const char*>(printed.getData());
    const auto size = printed.getSize();
    size_t end = 0;
    while (end < size && text[end] != '\n')
        ++end;
    if (end == 0 || std::memchr(text, 0, end) != nullptr ||
        !juce::CharPointer_UTF8::isValidString(text, (int)end))
        return {};
    const auto path = juce::String::fromUTF8(text, (int)end);
    return juce::File::isAbsolutePath(path) && path.startsWithChar('/') ? juce::File(path) : juce::File();
}

juce::File FileDialog::choose(Choose what, const juce::String& title, const juce::File& start,
                              const juce::String& filters)
{
    // Its loop would run a second dialog's loop inside.
    static bool open = false;
    if (open)
        return {};
    const juce::ScopedValueSetter<bool> opened(open, true);

    const auto zenity = findOnPath("zenity");
    const auto kdialog = findOnPath("kdialog");
    const bool kdeSession =
        juce::SystemStats::getEnvironmentVariable("KDE_FULL_SESSION", {}).equalsIgnoreCase("true");
    const auto& program =
        kdialog != juce::File() && (kdeSession || zenity == juce::File()) ? kdialog : zenity;
    if (program != juce::File())
    {
        const auto window = topWindow();
        return runDialog(program, argumentsFor(program.getFileName(), what, title, start, filters, window),
                         window);
    }

    juce::FileChooser box(title, start, filters, false);
    if (what == Choose::folder ? box.browseForDirectory() : box.browseForFileToOpen())
        return box.getResult();
    return {};
}
