/*
 * Implements the script-driven MIDI processor. The constructor builds the LuaAPI and registers
 * this object as its listener, so the Text, Knob, List and File declarations made during OnStart
 * append widgets here, and create then runs start. Parameters are indices into that widget vector,
 * while their values and file texts live in the script as globals named after each widget, so
 * reads and writes go through getGlobalNumber and getGlobalString. getState writes zero-terminated
 * strings (a marker, the path, then name and value pairs), and restoreFromState reads them back,
 * checking each field. On the audio thread, processMidi advances the time, lets the base class
 * dispatch events to the three handlers, then hands the tracked output to OnFrame.
 */
#include "scripting/LuaMidiProcessor.h"

#include "core/UserFileName.h"
#include "core/Utf8.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace
{
// Enough note records for a full keyboard, so that the tracker does not grow on the audio thread.
constexpr size_t trackedNotesReserve = 128;
// Room for the messages a script sends in answer to one event.
constexpr size_t answerReserveBytes = 2048;

// The next zero-terminated string of a saved state; false at the end of the data, when the data ends
// inside the string (a cut text is never used) or when the string is not well-formed UTF-8 (the
// framework's text operations, such as the file paths made from it, are not safe on broken UTF-8).
bool readSavedString(juce::MemoryInputStream& in, juce::String& text)
{
    if (in.isExhausted())
        return false;
    // readString stops after the terminating zero or at the end of the data, so a complete string
    // has end past start and a zero byte at end - 1. For example, "ab" followed by a zero,
    // starting at position 10, leaves end at 13 with bytes[12] zero, and the UTF-8 check covers
    // the two bytes at 10 and 11.
    const auto start = in.getPosition();
    const auto* bytes = static_cast<const char*>(in.getData());
    text = in.readString();
    const auto end = in.getPosition();
    return end > start && bytes[end - 1] == 0 && isWellFormedUtf8(bytes + start, (size_t)(end - 1 - start));
}

// The script a saved full path names, by the rule for the names of user files, when it lies inside the
// scripts folder; otherwise no file. A state or project from elsewhere could name any file on the machine.
juce::File scriptInFolder(const juce::String& path, const juce::File& folder)
{
    // The separator is appended so that a sibling folder sharing the name as a prefix, such as
    // Scripts2 beside Scripts, fails the startsWith test.
    const auto prefix = folder.getFullPathName() + juce::File::getSeparatorString();
    if (folder == juce::File() || !path.startsWith(prefix) || !path.endsWithIgnoreCase(".lua"))
        return {};
    // The name is the path relative to the folder without its four-character extension; the
    // extension is passed as it appeared in the path, so its case is kept.
    const auto name = path.substring(prefix.length()).dropLastCharacters(4);
    return UserFileName::resolve(folder, name, path.getLastCharacters(4), true);
}

// A file a script reads when its file parameter is restored: the user chose it in a dialog, but a state
// from elsewhere could name a device or a pipe that never ends.
bool isRegularFile(const juce::String& path)
{
    struct stat info;
    // A relative path is refused before stat, so the answer never depends on the working
    // directory; stat follows links, so a link counts when its target is a regular file.
    return juce::File::isAbsolutePath(path) && stat(path.toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

LuaMidiProcessor::Knob::Knob(const juce::String& name, int group, double min, double max, double stepSize)
    : Widget(name, group), minimum(min), maximum(max), step(stepSize)
{
}

void LuaMidiProcessor::Knob::getRange(double& min, double& max, double& stepSize) const
{
    min = minimum;
    max = maximum;
    stepSize = step;
}

LuaMidiProcessor::List::List(const juce::String& name, int group, const juce::StringArray& listItems)
    : Widget(name, group), items(listItems)
{
}

void LuaMidiProcessor::List::getRange(double& min, double& max, double& stepSize) const
{
    // Numbering from 1 matches textFor; an empty list gives a range from 1 to 0, which
    // restoreFromState treats as no range and leaves unclamped.
    min = 1.0;
    max = (double)items.size();
    stepSize = 1.0;
}

juce::String LuaMidiProcessor::List::textFor(double value) const
{
    // The value is rounded, so 2.4 picks the second item; 0, or 5 on a list of three, reads as the
    // number itself.
    const int item = juce::roundToInt(value);
    return item >= 1 && item <= items.size() ? items[item - 1] : juce::String(value);
}

void LuaMidiProcessor::TextWidget::getRange(double& min, double& max, double& stepSize) const
{
    min = max = stepSize = 0.0;
}

void LuaMidiProcessor::FileWidget::getRange(double& min, double& max, double& stepSize) const
{
    min = max = stepSize = 0.0;
}

LuaMidiProcessor::LuaMidiProcessor(const juce::File& file, const juce::File& folder, juce::String& error)
    : scriptFile(file), scriptsFolder(folder),
      displayName(file.getRelativePathFrom(folder).dropLastCharacters(4))
{
    tracker.notes.reserve(trackedNotesReserve);
    answer.ensureSize(answerReserveBytes);
    script = std::make_unique<LuaAPI>(file, folder, error);
    // The main chunk has already run inside LuaAPI's constructor with no listener present, so
    // declarations it makes are not accepted; only those from later callbacks reach this object.
    script->addListener(this);
}

LuaMidiProcessor::~LuaMidiProcessor()
{
    // OnEnd gets the time the processor reached, which is the sum of the lengths of the blocks it
    // processed.
    script->end(time);
}

LuaMidiProcessor::Ptr LuaMidiProcessor::create(const juce::File& file, const juce::File& folder,
                                               juce::String& error)
{
    if (!file.hasFileExtension(".lua"))
        return nullptr;
    Ptr processor(new LuaMidiProcessor(file, folder, error));
    // OnStart fills description and link and declares the widgets, so the processor has its
    // parameters only after this call.
    processor->script->start(processor->time, processor->description, processor->link);
    // A load error from the constructor takes precedence; OnStart's error is reported only when
    // there was none.
    if (error.isEmpty())
        error = processor->script->getStartError();
    return processor;
}

LuaMidiProcessor::Ptr LuaMidiProcessor::restoreFromState(const juce::MemoryBlock& state,
                                                         const juce::File& folder, juce::String& error)
{
    juce::MemoryInputStream in(state, false);
    juce::String text;
    // The block must open with this marker; anything else is not treated as a saved state of this
    // processor.
    if (!readSavedString(in, text) || text != "filename")
        return nullptr;

    juce::String path;
    if (!readSavedString(in, path))
        return nullptr;
    const auto file = scriptInFolder(path, folder);
    if (file == juce::File())
    {
        error = "Notewright script " + path + " was not run: a saved state runs only the scripts of " +
                folder.getFullPathName();
        return nullptr;
    }

    Ptr processor = create(file, folder, error);
    // A state saved without parameters ends after the path, and the processor keeps the values its
    // script set itself.
    if (processor == nullptr || !readSavedString(in, text) || text != "parameters")
        return processor;

    // Entries are matched by name, not by position, so the saved order need not match the
    // declaration order; a name declared twice matches its first widget.
    juce::StringArray names;
    processor->getParameterNames(names);

    juce::String entry;
    // An empty entry or the end of the data ends the list.
    while (readSavedString(in, entry) && entry.isNotEmpty())
    {
        // A leading '#' marks a file parameter, whose text follows as a second string instead of a
        // double, the form getState writes.
        if (entry.startsWithChar('#'))
        {
            if (!readSavedString(in, text))
                break;
            const int index = names.indexOf(entry.substring(1));
            // An empty text clears the file; any other text must name a regular file, because
            // setParameterText reads it whole and passes its lines to OnFileLoaded.
            if (index >= 0 && (text.isEmpty() || isRegularFile(text)))
                processor->setParameterText(index, text);
            continue;
        }

        if (in.getNumBytesRemaining() < (juce::int64)sizeof(double))
            break; // a truncated value is not read past the end
        double value = in.readDouble();
        const int index = names.indexOf(entry);
        // NaN and infinite values are skipped rather than stored as script globals.
        if (index < 0 || !std::isfinite(value))
            continue;

        double minimum = 0.0, maximum = 0.0, step = 0.0;
        const auto* widget = processor->widgetAt(index);
        // Only numeric widgets are clamped, and only when the range is ordered: 7 on a knob from 0
        // to 5 becomes 5, while a knob declared from 1 to 0 keeps the saved value unchanged.
        if (widget->getKind() == numericParameter)
        {
            widget->getRange(minimum, maximum, step);
            if (minimum <= maximum)
                value = juce::jlimit(minimum, maximum, value);
        }
        processor->setParameterValue(index, value);
    }
    return processor;
}

bool LuaMidiProcessor::popMessage(juce::String& line)
{
    return script->popMessage(line);
}

void LuaMidiProcessor::addText(const juce::String& text, int group)
{
    widgets.push_back(std::make_unique<TextWidget>(text, group));
}

void LuaMidiProcessor::addKnob(const juce::String& name, double minimum, double maximum, double step,
                               int group)
{
    widgets.push_back(std::make_unique<Knob>(name, group, minimum, maximum, step));
}

void LuaMidiProcessor::addList(const juce::String& name, int group, const juce::StringArray& items)
{
    widgets.push_back(std::make_unique<List>(name, group, items));
}

void LuaMidiProcessor::addFile(const juce::String& name, int group)
{
    widgets.push_back(std::make_unique<FileWidget>(name, group));
}

const LuaMidiProcessor::Widget* LuaMidiProcessor::widgetAt(int index) const
{
    if (index < 0 || index >= (int)widgets.size())
        return nullptr;
    return widgets[(size_t)index].get();
}

juce::String LuaMidiProcessor::widgetName(int index) const
{
    const auto* widget = widgetAt(index);
    return widget != nullptr ? widget->name : juce::String();
}

juce::String LuaMidiProcessor::getName()
{
    return scriptFile.getFileNameWithoutExtension();
}

bool LuaMidiProcessor::getParameterIndicesInGroup(int group, std::vector<int>& indices)
{
    // Indices are appended in declaration order; the answer is whether indices ends up non-empty.
    for (int i = 0; i < (int)widgets.size(); ++i)
        if (widgets[(size_t)i]->group == group)
            indices.push_back(i);
    return !indices.empty();
}

void LuaMidiProcessor::getParameterNames(juce::StringArray& names)
{
    for (const auto& widget : widgets)
        names.add(widget->name);
}

juce::String LuaMidiProcessor::getParameterName(int index)
{
    return widgetName(index);
}

double LuaMidiProcessor::getParameterValue(int index)
{
    // A global that is not a number, including one the script never set, reads as 0.
    return script->getGlobalNumber(widgetName(index));
}

int LuaMidiProcessor::getParameterKind(int index)
{
    const auto* widget = widgetAt(index);
    // An index with no widget reports as numeric, and its range then comes back as all zeros.
    return widget != nullptr ? widget->getKind() : numericParameter;
}

void LuaMidiProcessor::getParameterRange(int index, double& min, double& max, double& step)
{
    min = max = step = 0.0;
    if (const auto* widget = widgetAt(index))
        widget->getRange(min, max, step);
}

juce::String LuaMidiProcessor::getParameterText(int index)
{
    const auto* widget = widgetAt(index);
    if (widget == nullptr)
        return {};
    // A text widget's text is its name, which is the label it shows; a list shows the picked item
    // and a knob its value as a number.
    switch (widget->getKind())
    {
    case fileParameter:
        return script->getGlobalString(widget->name);
    case textParameter:
        return widget->name;
    default:
        if (const auto* list = dynamic_cast<const List*>(widget))
            return list->textFor(getParameterValue(index));
        return juce::String(getParameterValue(index));
    }
}

void LuaMidiProcessor::setParameterValue(int index, double value)
{
    script->setGlobalNumber(widgetName(index), value);
}

void LuaMidiProcessor::setParameterText(int index, const juce::String& text)
{
    const juce::String name = widgetName(index);
    // An absolute path to an existing file is read first, and its lines reach OnFileLoaded before
    // the global changes, so that callback still sees the previous value under the widget's name;
    // any other text only sets the global.
    if (juce::File::isAbsolutePath(text))
    {
        const juce::File file(text);
        if (file.existsAsFile())
            script->fileLoaded(name, juce::StringArray::fromLines(file.loadFileAsString()));
    }
    script->setGlobalString(name, text);
}

void LuaMidiProcessor::getState(juce::MemoryBlock& destination)
{
    const juce::String path = scriptFile.getFullPathName();
    // Without a path nothing is written, and restoreFromState refuses the resulting empty block.
    if (path.isEmpty())
        return;

    juce::MemoryOutputStream out(destination, false);
    out.writeString("filename");
    out.writeString(path);
    // Saving stops at the first unnamed widget, so only the leading run of named widgets is
    // stored; on reading, an empty entry would end the list anyway.
    if (widgets.empty() || widgets.front()->name.isEmpty())
        return;

    out.writeString("parameters");
    for (int i = 0; i < (int)widgets.size() && widgets[(size_t)i]->name.isNotEmpty(); ++i)
    {
        const auto& widget = *widgets[(size_t)i];
        if (widget.getKind() == fileParameter)
        {
            out.writeString("#" + widget.name);
            out.writeString(getParameterText(i));
        }
        else
        {
            out.writeString(widget.name);
            // The double is written with the same byte order that readDouble uses in
            // restoreFromState.
            out.writeDouble(getParameterValue(i));
        }
    }
}

void LuaMidiProcessor::processMidi(juce::MidiBuffer& in, juce::MidiBuffer& out, float blockMs)
{
    // Time advances before the events are handled, so every event of a block is stamped with the
    // block's end time in ms.
    time += (double)blockMs;
    // Each tracked note ages by one frame per block, before the tracker sees this block's output.
    for (auto& record : tracker.notes)
        record.frames += 1;

    MidiProcessor::processMidi(in, out, blockMs);
    // The tracker sees what left the processor, including the script's answers, and OnFrame
    // receives that state.
    tracker.processMidiBuffer(out);
    script->frame(time, tracker, blockMs, false, out);
}

void LuaMidiProcessor::handleNote(int channel, int note, int velocity, juce::MidiBuffer& out)
{
    // When the script has no OnNote, the event passes through unchanged, and anything already sent
    // into answer is still moved to out.
    if (!passAnswer(script->note(time, channel, note, velocity, answer), out))
        MidiProcessor::handleNote(channel, note, velocity, out);
}

void LuaMidiProcessor::handleBend(int channel, double semitones, juce::MidiBuffer& out)
{
    if (!passAnswer(script->bend(time, channel, semitones, answer), out))
        MidiProcessor::handleBend(channel, semitones, out);
}

void LuaMidiProcessor::handleController(int channel, int controller, int value, juce::MidiBuffer& out)
{
    if (!passAnswer(script->control(time, channel, controller, value, answer), out))
        MidiProcessor::handleController(channel, controller, value, out);
}

bool LuaMidiProcessor::passAnswer(bool taken, juce::MidiBuffer& out)
{
    for (const auto event : answer)
        addAtEvent(out, event.data, event.numBytes);
    // Clearing between events keeps answer empty for the next handler while keeping its reserved
    // storage.
    answer.clear();
    return taken;
}
