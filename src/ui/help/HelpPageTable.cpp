/*
 * Builds the id-to-page map that the help overlay reads its titles and texts from, and fills in
 * the product and instrument names when a page is shown. Two literal tables feed it: the
 * standalone one holds every page, and the plugin one only re-states ids 33 to 35.
 * makeHelpPageTable copies the standalone entries into a fresh map and, for the plugin flavour,
 * writes the plugin entries over them. helpPages keeps one process-wide map that starts as the
 * standalone flavour on first use, and buildHelpPageTable swaps in another flavour, so it has to
 * run before pages are read for the plugin texts to appear. resolveHelpPage leaves the stored page
 * alone and returns a copy with the placeholders replaced.
 */
#include "ui/help/HelpPageTable.h"

#include "core/ProductInfo.h"

namespace
{
// One literal page entry: plain narrow strings that store turns into a HelpPage, so the tables
// need no construction at startup.
struct PageText
{
    // The map key, and the number that callers pass in their page lists; within one table each id
    // is distinct, and a repeated id across tables means the later stored entry wins.
    int id;
    // Shown in the overlay; it may hold placeholders like the text, although the current titles
    // use none.
    const char* title;
    // Paragraphs are separated by a blank line written as "\n\n"; placeholders stay in place until
    // resolveHelpPage runs.
    const char* text;
};

// Written once for all editions: "%product%" and "%instrument%" are filled in at show time.
const PageText standalonePages[] = {
    {0, "Introduction",
     "%product% turns any %instrument% into a MIDI controller in real time, with a latency and an "
     "accuracy comparable to hardware solutions.\n\n"
     "Connect your %instrument% to your computer through an audio or instrument interface and tune "
     "it. Choose the bridge pickup and adjust the recognition sensitivity so that %product% picks "
     "up every note you play."},
    {1, "Standalone",
     "The %product% standalone program produces audio on its own with one of the built-in samplers "
     "and synthesizers or with a VST instrument that you load.\n\n"
     "It can combine the instrument with a VST effect or amp, so your %instrument% plays both at "
     "the same time."},
    {2, "Standalone with Digital Audio Workstation",
     "The %product% standalone program can send MIDI to a Digital Audio Workstation. This is an "
     "alternative to running the plugin inside the workstation.\n\n"
     "Choose the ALSA \"Midi Through\" port as MIDI Output route in %product% and as MIDI input in "
     "your workstation. A workstation that takes JACK MIDI finds that port once a2jmidid bridges "
     "the ALSA ports to JACK."},
    {3, "Plugin with Digital Audio Workstation",
     "The %product% VST plugin can output both MIDI and audio from its own hosted instrument."},
    {4, "Standalone with Another Program",
     "The %product% standalone program can play the instruments of another program on this "
     "computer, such as a software synthesizer, with the MIDI it makes of your %instrument%.\n\n"
     "Choose the ALSA \"Midi Through\" port as MIDI Output route in %product% and as MIDI input in "
     "the other program. For a program that takes JACK MIDI, let a2jmidid bridge the ALSA ports to "
     "JACK and connect the Midi Through port to the program's MIDI input in your JACK patchbay."},
    {5, "Tracking Issues",
     "If you experience problems with tracking quality please look through this checklist:\n\n"
     "1. Make sure there are no warning icons next to the audio device settings or the CPU "
     "meter.\n\n"
     "2. %product% needs a clean and dry %instrument% signal. Listen to it with the direct "
     "amp/effect output.\n\n"
     "3. Use the bridge pickup with the tone fully open and no effects in the signal chain.\n\n"
     "4. Acoustic and hollow-body %instrument%s resonate, which makes tracking harder. A solid "
     "body works best."},
    {6, "Audio Device",
     "Select your input device; the device your %instrument% is connected to and your output "
     "device; the device you want to output sound."},
    {7, "Audio Channels", "Specify the input and output channels for your audio device."},
    {8, "Sample Rate",
     "Use 44100 Hz or 48000 Hz if possible. 88200, 96000 and 192000 Hz work too, at a higher CPU "
     "load. At any other sample rate no notes are recognised."},
    {9, "Buffer size",
     "Select a buffer size of 128 or 256 at 44100 Hz or 48000 Hz for best results. Always use a "
     "multiple of 128. If you hear crackling your CPU, audio device or audio driver cannot handle "
     "the selected buffer size."},
    {10, "MIDI Inputs",
     "Select MIDI input controller together with your %instrument% input. MIDI Learn will be setup "
     "using the selected device."},
    {11, "Instance name", "Name of this plugin instance"},
    {12, "Host", "Name of the application that is hosting this instance of the plugin."},
    {13, "Input channels", "The number of input channels sent this instance of the plugin."},
    {14, "Audio System",
     "Sample rate and buffer size of the host's audio system. Set the host to a buffer size of 128 "
     "or 256 at 44100 Hz or 48000 Hz for best results. Always use a multiple of 128. If you hear "
     "crackling your CPU, audio device or audio driver cannot handle the selected buffer size."},
    {15, "Presets",
     "Recognition presets allow you to create a setup that matches each of your %instrument%s."},
    {16, "Pitch Prediction",
     "The pitch prediction levels are different ways in which the recognition interprets your "
     "%instrument% signal to give the best possible result. Higher values give lower latency. Level 3 "
     "is recommended."},
    {17, "Sensitivity",
     "Defines how sensitive the recognition is to your %instrument%. Higher values allow more "
     "notes to be recognized."},
    {18, "Fret Noise Filter",
     "Keep this as low as your playing technique permits. Sloppy players can raise this value to "
     "filter out fret noises. Legato players keep it low to pick up everything."},
    {19, "Pitch Sensitivity",
     "Pitch sensitivity lets you set up the sensitivity for each pitch of your %instrument%. "
     "Recommended for advanced users only."},
    {20, "Tuning",
     "%product% supports any kind of tuning that is within a given pitch range. Here you select "
     "the lowest pitch that %product% should track. Note that lower pitches generally cause more "
     "latency."},
    {21, "Panic", "Turn off all current MIDI notes."},
    {22, "Note Buttons", "Clickable buttons that also indicate what notes are being recognized as you play."},
    {23, "Visualisations",
     "Different visualisations of your %instrument% input. Waveform shows how the recognition "
     "interprets your %instrument% signal. Poly Tuner is a polyphonic tuner."},
    {24, "Project",
     "A project saves the state of everything below the project line: instruments, amps and "
     "effects and Notewright scripts. Use projects to switch between sound setups in %product%, "
     "also from a MIDI controller such as a pedal board through MIDI program change."},
    {25, "Recognition Type",
     "Polyphonic is multi-note (chord) recognition and monophonic is single-note recognition."},
    {26, "Multi-channel MIDI",
     "%product% works on MIDI channel 1 by default. One MIDI channel carries one pitch bend, so "
     "pitch bends only apply while a single note sounds.\n\n"
     "Multi-channel MIDI (also called MIDI mono) sends each note on its own channel, so every note "
     "of your %instrument% bends on its own. Many synthesizers only listen on channel 1; they then "
     "need 6 synthesizer instances and routing in your Digital Audio Workstation."},
    {27, "Sustain Pedal",
     "MIDI controller 64 is the usual sustain pedal. %product% uses it either as a piano-style "
     "sustain or to switch between its two outputs: the synthesizer (backing) and the instrument "
     "amp (lead)."},
    {28, "MIDI Learn", "Use together with MIDI Inputs to set up MIDI to control parts of the interface."},
    {29, "Pitch Bend",
     "Specify whether pitch bends should be tracked and sent to the instrument/synth. Note that not "
     "all synths support pitch bends. If you enable pitch bends you have to also set the pitch bend "
     "range of the synth you play. Most synths use a pitch bend range of 2 or 12 so try these if "
     "in doubt."},
    {30, "Pitch Shift", "Pitch shift the MIDI output either by single pitches or entire octaves."},
    {31, "Notewright",
     "Notewright lets you build custom arpeggiators, harmonizers, chord filters, tuning mappings or "
     "indeed any MIDI effect you can imagine. You can chain up to 3 Notewrights. Output of the "
     "first is sent to the second, and so forth."},
    {32, "Velocity Gain", "Controls MIDI output velocity"},
    {33, "Output Route",
     "Select a MIDI Output route. To play another program, choose the ALSA \"Midi Through\" port "
     "here and as that program's MIDI input, or use JACK MIDI with a2jmidid, which bridges the ALSA "
     "ports to JACK."},
    {34, "Not used", "Not used in application"},
    {35, "Not used", "Not used in application"},
    {36, "Velocity Curve",
     "%product% interprets the velocity with which the strings are picked but some instruments "
     "benefit from harder or softer velocity curves which can be set here."},
    {37, "Instrument Gain", "Controls the instrument output gain."},
    {38, "Instruments",
     "Select a sampler or synthesizer as the output instrument that %product% plays and switch "
     "between its built-in programs. You can add additional software instruments on the Plugins "
     "page."},
    {39, "Effect Gain", "Controls the effect output gain."},
    {40, "Effects",
     "Select an amp or effect and switch between its built-in programs. You can add additional "
     "software effects on the Plugins page."},
    {41, "Reset Setup",
     "If you have made changes to the recognition setup in Advanced you can use this button to "
     "reset the setup to the default setup."},
    {42, "Instruments",
     "Select a sampler or synthesizer as your output instrument. You can add additional software "
     "instruments and synths using the Plugins page on the top."},
    {43, "Effects",
     "Select an amp/effect to use. You can add additional software effects using the Plugins page "
     "on the top."},
    {44, "Output Settings",
     "To play another program with MIDI only, choose None as instrument and as effect, so that "
     "%product% makes no sound of its own, and choose the ALSA \"Midi Through\" port as MIDI Output "
     "route."},
    {45, "Master Sensitivity",
     "Controls the master sensitivity which is the same as the sensitivity in the Recognition "
     "section in Advanced."},
    {46, "Pitch Sensitivity",
     "Set the sensitivity for each pitch. This value is multiplied with the master sensitivity to "
     "give the final result."},
    {47, "Plugin Categories", "The plugins you add will be grouped by type here."},
    {48, "Plugin List",
     "You can review the list of plugins that you have added here and also check/uncheck the Show "
     "row to define which plugins should appear in the instrument and effect list."},
    {49, "Options",
     "Clear - Remove all instruments and effects from the list.\n"
     "Scan - Scan the system plugin folder and your own plugin folders.\n"
     "Manage Folders - Add and remove the folders to scan.\n"
     "Add File - Add a single plugin."},
    {50, "User Interface",
     "Here you can inspect the user interface of your Notewright. It is automatically generated on "
     "the basis of the Notewright's script."},
    {51, "Script", "Here you can create, inspect and modify Notewright scripts."},
    {52, "Apply", "Use this to apply modifications to Notewright scripts."},
    {53, "Panic",
     "This will turn off all sounding notes and can come in handy when developing in case your "
     "Notewright produces more note-ons than note-offs."},
    {54, "New",
     "Create a new Notewright for your custom MIDI effects. New scripts will have some standard "
     "boilerplate code to make it easier to get started."},
    {55, "Rename",
     "Rename the currently selected Notewright. It will open a rename dialog on the left side."},
    {56, "Delete", "Delete the currently selected Notewright."},
    {57, "Script Editor",
     "This editor holds the Lua script of the selected Notewright. The script is the Notewright: "
     "it can turn the notes of your %instrument% into any MIDI effect. New scripts start from "
     "boilerplate code."},
    {58, "Notewright Selector",
     "This is a list of all available Notewrights. Selecting a script will show it in the editor "
     "and activate it."},
    {59, "Console",
     "While you write and debug scripts, the values they print with the Print function of the "
     "script API appear in the console."},
    {60, "Keyboard",
     "All notes that the Notewright outputs light up here in real time. Click the keyboard to test "
     "your script without playing your %instrument%. "},
};

// The plug-in sends its MIDI to the host instead of a route.
const PageText pluginPages[] = {
    {33, "Not used", "Not used in plugin"},
    {34, "MIDI Output", "Enable and disable sending MIDI output to the host/DAW."},
    {35, "MIDI Output",
     "Enable and disable sending MIDI output to the host/DAW. V-MIDI opens a Virtual MIDI output "
     "device and sends MIDI to it while disabling direct MIDI Output from the plugin."},
};

// Uses operator[] followed by assignment, so storing an id that is already present overwrites that
// entry instead of being skipped; the plugin overlay relies on this. Title and text are read as
// UTF-8 so that non-ASCII characters in the literals come through intact.
void store(std::map<int, HelpPage>& table, const PageText& page)
{
    table[page.id] = HelpPage{page.id, juce::String::fromUTF8(page.title), juce::String::fromUTF8(page.text)};
}
} // namespace

std::map<int, HelpPage> makeHelpPageTable(HelpPageFlavour flavour)
{
    // A fresh map on every call, so two flavours can be built side by side without touching the
    // shared table.
    std::map<int, HelpPage> table;
    // Every standalone id from 0 to 60 goes in first, giving each flavour the full set of pages.
    for (const auto& page : standalonePages)
        store(table, page);
    // The plugin entries are stored after the standalone ones, so they replace ids 33 to 35. For
    // example, with the plugin flavour id 34 reads "MIDI Output" rather than "Not used", and id 33
    // becomes "Not used in plugin". Any other flavour value leaves the standalone texts unchanged.
    if (flavour == HelpPageFlavour::plugin)
        for (const auto& page : pluginPages)
            store(table, page);
    return table;
}

// Returns a mutable reference to one function-local static, so every caller sees the same map and
// buildHelpPageTable can reassign it in place.
std::map<int, HelpPage>& helpPages()
{
    // Built once, on the first call, with the standalone flavour; a program that never calls
    // buildHelpPageTable therefore shows the standalone texts.
    static std::map<int, HelpPage> table = makeHelpPageTable(HelpPageFlavour::standalone);
    return table;
}

// Assigns a whole new map to the shared one. The map object itself stays the same, so references
// to the table from helpPages remain valid, but its elements are replaced with the new flavour's
// pages.
void buildHelpPageTable(HelpPageFlavour flavour)
{
    helpPages() = makeHelpPageTable(flavour);
}

// Replaces the three placeholders in order, each pass running on the result of the one before. The
// JUCE replace used here is case-sensitive, so "%Instrument%" and "%instrument%" are separate
// markers. With instrumentWord "Guitar", "%instrument%s" becomes "guitars" and "%Instrument%"
// becomes "Guitar". A text without markers comes back unchanged.
juce::String replaceHelpPlaceholders(const juce::String& text, const juce::String& productName,
                                     const juce::String& instrumentWord)
{
    // The lowercase form is meant for mid-sentence use, such as "your %instrument%", and the
    // capitalised marker keeps the word as given, for example at the start of a sentence.
    return text.replace("%product%", productName)
        .replace("%instrument%", instrumentWord.toLowerCase())
        .replace("%Instrument%", instrumentWord);
}

// Keeps the id and resolves title and text with the same names, so the overlay can show a page
// built from the stored template without changing the table; the same stored page can be resolved
// again later with other names.
HelpPage resolveHelpPage(const HelpPage& page, const juce::String& productName,
                         const juce::String& instrumentWord)
{
    // Both fields go through the same substitution, so a placeholder added to a title later would
    // be filled in as well.
    return HelpPage{page.id, replaceHelpPlaceholders(page.title, productName, instrumentWord),
                    replaceHelpPlaceholders(page.text, productName, instrumentWord)};
}

// Looks up the names through getProductName and getInstrumentName on every call, rather than
// storing them, so the result matches whatever those calls return at show time.
HelpPage resolveHelpPage(const HelpPage& page)
{
    return resolveHelpPage(page, getProductName(), getInstrumentName());
}
