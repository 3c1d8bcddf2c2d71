#pragma once

#include <cstddef>
#include <functional>

// The text a script's console shows for the bytes a script writes: well-formed UTF-8 as it is, a NUL as
// U+2400 (the symbol for null) and each byte that is part of no well-formed sequence as U+FFFD, so that
// every byte shows and none takes the next with it (the framework's text ends at a NUL and reads a broken
// sequence over the bytes after it). The text is made in a buffer of its own and handed on in pieces, so
// that nothing is allocated: the script may be running on the audio thread.
//
// Threading: one thread at a time (the owner serialises); allocates nothing but what the sink does.
class ConsoleText
{
public:
    // A piece of text: valid UTF-8 without a NUL.
    using Sink = std::function<void(const char* text, size_t length)>;
    static constexpr size_t pieceBytes = 1024;

    // Adds bytes of one line (no line end among them); a full buffer goes to sink as a piece.
    void add(const char* bytes, size_t length, const Sink& sink);
    // Hands the line's text on to sink, also when it is empty; a sequence cut short shows as marks.
    void endLine(const Sink& sink);
    // Hands on the text made so far, when there is any. While more of the line may come, a sequence cut
    // short is kept for the bytes that complete it; otherwise it shows as marks.
    void endPiece(const Sink& sink, bool moreMayCome);

    // The shown text of bytes, in pieces of at most pieceBytes.
    static void show(const char* bytes, size_t length, const Sink& sink);

private:
    void addByte(unsigned char byte, const Sink& sink);
    void put(const char* text, size_t length, const Sink& sink);
    void markCutSequence(const Sink& sink);
    void handOn(const Sink& sink);

    char text[pieceBytes] = {};
    size_t used = 0;
    unsigned char cut[4] = {}; // a sequence begun but not complete yet
    size_t cutLength = 0;
};
