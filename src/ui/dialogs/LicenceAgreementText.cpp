/*
 * Builds the licence agreement as one string. It opens with a heading that names the product in
 * double quotes. The product name then starts a plain-words summary of the GNU GPL, version 3 or
 * later, in seven numbered points. A note says the full licence alone is binding, and a closing
 * sentence says pressing the accept button confirms acceptance. productName is inserted twice,
 * exactly as given, with no escaping.
 */
#include "ui/dialogs/LicenceAgreementText.h"

juce::String licenceAgreementText(const juce::String& productName)
{
    juce::String text;
    // The heading ends in a blank line. An empty productName yields a pair of empty quotes here,
    // and a body that begins with " is free software".
    text << "License agreement for \"" << productName << "\"\n\n";
    // Paragraphs are separated by blank lines and the last sentence has no trailing newline. The
    // quoted button label is plain text, so if the agreement page's button is renamed, this
    // sentence has to change with it.
    text << productName
         << " is free software: you can redistribute it and/or modify it under the terms of the GNU "
            "General Public License as published by the Free Software Foundation, either version 3 of "
            "the License, or (at your option) any later version.\n\n"
            "What this means for you, in plain words:\n\n"
            "1. Use. You may run the program for any purpose, on as many computers as you like, at home, "
            "on stage or in the studio, without paying a fee.\n\n"
            "2. Your music. The MIDI, audio, projects and scripts you make with the program are yours. "
            "The license does not cover what you create with it.\n\n"
            "3. Study and change. You may study how the program works and change it to suit your needs. "
            "Everyone who receives the program is entitled to its complete source code.\n\n"
            "4. Share. You may give away or sell copies of the program, changed or unchanged, as long as "
            "you pass on the same freedoms: each copy must come with this license and with its complete "
            "source code (or a written offer to provide it), changed versions must be marked as changed "
            "and released under the same license, and you may not add restrictions of your own. If you "
            "pass the program on, you also grant its recipients the use of any patent of yours that the "
            "program needs.\n\n"
            "5. No warranty. The program is provided \"as is\", without warranty of any kind, express or "
            "implied, including the implied warranties of merchantability and fitness for a particular "
            "purpose. To the extent the law allows, nobody who wrote or distributes the program is liable "
            "for any damage its use or inability to be used may cause, including lost data, lost "
            "recordings or harm to your equipment. Keep the volume of your speakers and headphones at a "
            "safe level.\n\n"
            "6. Ending. If you break these terms, your rights under the license end. They are restored if "
            "you stop the violation, as the license describes.\n\n"
            "7. Other parts. The program includes parts by other authors (such as its audio framework, its "
            "FFT library, its script language and its fonts) under their own free licenses, which are "
            "compatible with this one.\n\n"
            "These points summarise the license; the full text of the GNU General Public License, version "
            "3, which alone is binding, is at https://www.gnu.org/licenses/gpl-3.0.html.\n\n"
            "By pressing \"I Accept the Terms\" you confirm that you have read and accept these terms.";
    return text;
}
