/*
 * Turns raw bytes into console text one byte at a time. A byte that starts a multi-byte sequence
 * waits in cut until the sequence ends or breaks. Every finished character or mark goes through
 * put into the piece buffer. That buffer is handed to the sink whenever the next character would
 * not fit, so no piece splits a character. endLine and endPiece decide what becomes of a sequence
 * still waiting.
 */
#include "scripting/ConsoleText.h"

#include "core/Utf8.h"

namespace
{
const char nullMark[] = "\xe2\x90\x80";    // U+2400
const char badByteMark[] = "\xef\xbf\xbd"; // U+FFFD
constexpr size_t markBytes = 3;
} // namespace

void ConsoleText::add(const char* bytes, size_t length, const Sink& sink)
{
    for (size_t i = 0; i < length; ++i)
        addByte((unsigned char)bytes[i], sink);
}

void ConsoleText::addByte(unsigned char byte, const Sink& sink)
{
    if (cutLength > 0)
    {
        if (continuesUtf8Sequence(cut[0], cutLength, byte))
        {
            cut[cutLength++] = byte;
            if (cutLength == utf8SequenceBytes(cut[0]))
            {
                put(reinterpret_cast<const char*>(cut), cutLength, sink);
                cutLength = 0;
            }
            return;
        }
        markCutSequence(sink); // and the byte starts afresh
    }
    // Going by the cases below, a length of 1 is put as it stands, a length of 0 shows as U+FFFD,
    // and anything longer starts a held sequence.
    const size_t all = utf8SequenceBytes(byte);
    if (byte == 0)
        put(nullMark, markBytes, sink);
    else if (all == 1)
        put(reinterpret_cast<const char*>(&byte), 1, sink);
    else if (all == 0)
        put(badByteMark, markBytes, sink);
    else
        cut[cutLength++] = byte;
}

void ConsoleText::put(const char* bytes, size_t length, const Sink& sink)
{
    if (used + length > pieceBytes)
        handOn(sink);
    for (size_t i = 0; i < length; ++i)
        text[used++] = bytes[i];
}

// Puts one U+FFFD for each held byte: E2 82 followed by 'A' shows as two marks and then the A.
void ConsoleText::markCutSequence(const Sink& sink)
{
    const size_t count = cutLength;
    cutLength = 0;
    for (size_t i = 0; i < count; ++i)
        put(badByteMark, markBytes, sink);
}

void ConsoleText::handOn(const Sink& sink)
{
    if (sink)
        sink(text, used);
    used = 0;
}

void ConsoleText::endLine(const Sink& sink)
{
    markCutSequence(sink);
    handOn(sink);
}

void ConsoleText::endPiece(const Sink& sink, bool moreMayCome)
{
    if (!moreMayCome)
        markCutSequence(sink);
    if (used > 0)
        handOn(sink);
}

void ConsoleText::show(const char* bytes, size_t length, const Sink& sink)
{
    // A fresh instance, so nothing held from another line mixes in.
    ConsoleText shown;
    shown.add(bytes, length, sink);
    shown.endLine(sink);
}
