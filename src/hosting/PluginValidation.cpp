/*
 * Validates plug-in files out of process and turns each child's outcome into a message or into
 * lists. Both scans first check the helper program with a version probe. They then pass files
 * through a local KnownPluginList whose custom scanner is a TNCustomScanner, and after each file
 * they read that scanner's result byte, hung flag and failure reason. The bytes mean: '2' plug-ins
 * found, '1' a load failure with an optional reason, '0' a crash or hang, '3' a library that is no
 * plug-in. Found descriptions reach the caller's list only at the end, so a cancel leaves target
 * untouched.
 */
#include "hosting/PluginValidation.h"

#include "core/ProductInfo.h"
#include "hosting/TNCustomScanner.h"
#include "hosting/vst2/VSTPluginFormat.h"

namespace
{
// How long a plug-in file may take to open in its child, in the child's own time.
constexpr int limitPerFileMs = 10000;

// isExcludedPluginFile compares base names against these, ignoring case; a match is skipped
// without starting a child.
const char* const neverScanned[] = {"AUAudioFilePlayer",
                                    "AUBandpass",
                                    "AUDelay",
                                    "AUDistortion",
                                    "AUDynamicsProcessor",
                                    "AUFilter",
                                    "AUGraphicEQ",
                                    "AUHighShelfFilter",
                                    "AUHipass",
                                    "AULowpass",
                                    "AULowShelfFilter",
                                    "AUMatrixReverb",
                                    "AUMultibandCompressor",
                                    "AUNetReceive",
                                    "AUNetSend",
                                    "AUParametricEQ",
                                    "AUPeakLimiter",
                                    "AUPitch",
                                    "AURogerBeep",
                                    "AURoundTripAAC",
                                    "AUSampleDelay",
                                    "AUSampler",
                                    "AUScheduledSoundPlayer",
                                    "AUSoundFieldPanner",
                                    "AUSpeechSynthesis",
                                    "AUSphericalHeadPanner",
                                    "AUVectorPanner",
                                    "DLSMusicDevice",
                                    "HRTFPanner"};

// A local list with a scanner of its own; the list owns the scanner.
struct ScanningList
{
    // Keeps a raw pointer to the scanner after the list has taken ownership of it, so that each
    // file's outcome can be read back.
    ScanningList(const juce::String& helperExecutable, ScanControl* control, int timeoutMs)
        : scanner(new TNCustomScanner(helperExecutable, control, timeoutMs))
    {
        // From here the list deletes the scanner, so the raw pointer is valid only while list
        // lives.
        list.setCustomScanner(std::unique_ptr<TNCustomScanner>(scanner));
    }

    juce::KnownPluginList list;
    TNCustomScanner* scanner;
};

// Why a file's child counts as hung, not crashed, as the plug-in was opened.
juce::String whyHung()
{
    // With limitPerFileMs at 10000 this reads "it did not answer within 10 s and was ended".
    return "it did not answer within " + juce::String(limitPerFileMs / 1000) + " s and was ended";
}

// A file the user chose is named by its file name, as it is written.
juce::String fileNameOf(const juce::String& file)
{
    // An absolute path yields its last component, so /a/b/Foo.vst gives Foo.vst; any other text
    // comes back unchanged.
    return juce::File::isAbsolutePath(file) ? juce::File(file).getFileName() : file;
}

// A cancelled scan reports nothing, whatever step it ended.
bool cancelled(ScanControl* control)
{
    // A null control never cancels.
    return control != nullptr && control->shouldCancel();
}
} // namespace

juce::String addSinglePluginFile(const juce::String& helperExecutable, ScanControl* control,
                                 const juce::String& file, juce::KnownPluginList& target)
{
    // On a cancel during the probe the empty text is returned, not the probe's failure.
    if (juce::String why; !TNCustomScanner::isValidHelperExecutable(
            helperExecutable, control, TNCustomScanner::versionAnswerLimitMs, &why))
        return cancelled(control) ? juce::String() : "Invalid Executable: " + why;

    VSTPluginFormat format;
    const auto name = fileNameOf(file);
    // No child is started for a file the format refuses at once: it was never opened, so it did not crash.
    if (!format.fileMightContainThisPluginType(file))
        return "Failed to load plugin \"" + name + "\": " + VSTPluginFormat::getRefusedFileReason();
    ScanningList local(helperExecutable, control, limitPerFileMs);
    juce::OwnedArray<juce::PluginDescription> found;
    // The local list starts empty, so the file is always handed to the scanner.
    local.list.scanAndAddFile(file, false, found, format);
    local.list.clearBlacklistedFiles();

    // A cancel is honoured unless the child already answered '2'; in that case what it found is
    // still added.
    const char result = local.scanner->getResultByte();
    if (result != '2' && control != nullptr && control->shouldCancel())
        return {};
    if (result == '1')
    {
        const auto reason = local.scanner->getFailureReason();
        return "Failed to load plugin \"" + name + "\"" +
               (reason.isNotEmpty() ? ": " + reason : juce::String());
    }
    // Hung and crashed children both leave '0', so the hung flag is tested first.
    if (result == '0' && local.scanner->hungAtLatestFile())
        return "Plugin \"" + name + "\" hung when opening: " + whyHung();
    if (result == '0')
        return "Plugin \"" + name + "\" crashed when opening";
    if (result == '3')
        return "Not a plugin: the file is a library without a VST plugin entry point";
    // Reached with any other byte, for example '2' whose result file held no readable plug-ins.
    if (found.isEmpty())
        return "Unsupported plugin format";
    // Copied into target only after every failure case has returned.
    for (auto* description : found)
        target.addType(*description);
    return {};
}

juce::String scanPluginFolders(const std::function<void(const juce::String&)>& status,
                               const juce::String& helperExecutable, ScanControl* control,
                               juce::KnownPluginList& target, juce::StringArray& failedFiles,
                               juce::StringArray& crashedFiles, PluginFailureReasons& failureReasons,
                               const juce::StringArray& folders)
{
    if (juce::String why; !TNCustomScanner::isValidHelperExecutable(
            helperExecutable, control, TNCustomScanner::versionAnswerLimitMs, &why))
        return cancelled(control) ? juce::String() : "Invalid Executable: " + why;

    // The default folders come first, then the caller's folders, all joined by ';'.
    const juce::FileSearchPath searchPath(getDefaultVstSearchPath() + ";" + folders.joinIntoString(";"));
    VSTPluginFormat format;
    // A single scanner serves the whole scan, so its file count and result describe the latest
    // file.
    ScanningList local(helperExecutable, control, limitPerFileMs);
    const int numFormats = 1;

    for (int i = 0; i < numFormats; ++i)
    {
        // The search is recursive, and an empty File() is passed as the crash-record file.
        juce::PluginDirectoryScanner files(local.list, format, searchPath, true, juce::File());
        for (;;)
        {
            const auto name = files.getNextPluginFileThatWillBeScanned();
            if (name.isEmpty())
                break;
            const auto base = getFileBaseName(name);

            bool more;
            // Excluded files are skipped without starting a child, and they are counted in neither
            // list.
            if (isExcludedPluginFile(base))
                more = files.skipNextFile();
            else
            {
                const float share = 100.0f / (float)numFormats;
                // For example, with one format and a progress of 0.37, share is 100 and percent is
                // (int)(0 + 37) = 37.
                const int percent = (int)((float)i * share + files.getProgress() * share);
                if (status)
                    status("Scanning " + juce::String(percent) + "%: " + base);

                // scanNextFile may not call the scanner at all (for example, for a file already in
                // the list); an unchanged count means the result byte still belongs to the
                // previous file and must not be read.
                const int examinedBefore = local.scanner->getFilesExamined();
                juce::String scannedName;
                // true means that a file already in the list is not scanned again.
                more = files.scanNextFile(true, scannedName);
                if (local.scanner->getFilesExamined() != examinedBefore)
                {
                    const char result = local.scanner->getResultByte();
                    // A library that is no plug-in ('3') is passed over without a word.
                    if (result == '0')
                    {
                        // A crash gets no reason; only a hang adds one.
                        crashedFiles.add(name);
                        if (local.scanner->hungAtLatestFile())
                            failureReasons[name] = "Hung when opening: " + whyHung();
                    }
                    else if (result == '1')
                    {
                        failedFiles.add(name);
                        if (local.scanner->getFailureReason().isNotEmpty())
                            failureReasons[name] = local.scanner->getFailureReason();
                    }
                }
                // Outcomes are read from the scanner, so the list's blacklist is emptied after
                // every file.
                local.list.clearBlacklistedFiles();
            }

            // Checked after every file, skipped ones included; a cancel empties all three outputs
            // and leaves target unchanged.
            if (control != nullptr && control->shouldCancel())
            {
                crashedFiles.clear();
                failedFiles.clear();
                failureReasons.clear();
                return {};
            }
            if (!more)
                break;
        }
    }

    // Both lists are sorted ignoring case.
    failedFiles.sort(true);
    crashedFiles.sort(true);
    for (const auto& description : local.list.getTypes())
        target.addType(description);
    return {};
}

juce::String getDefaultVstSearchPath()
{
    return VSTPluginFormat::getDefaultFolders().toString();
}

juce::String getFileBaseName(const juce::String& path)
{
    // Both kinds of separator count, so "C:\x\Foo.vst" and "/x/Foo.vst" both leave "Foo.vst".
    const int separator = juce::jmax(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    const auto name = path.substring(separator + 1);
    const int dot = name.lastIndexOfChar('.');
    // Requiring dot > 0 keeps a leading-dot name whole, so ".rc" stays ".rc" while "a.b.vst" gives
    // "a.b".
    return dot > 0 ? name.substring(0, dot) : name;
}

bool isExcludedPluginFile(const juce::String& baseName)
{
    const auto lowerName = baseName.toLowerCase();
    auto words = juce::StringArray::fromTokens(getProductName().toLowerCase(), " ", "");
    words.removeEmptyStrings();
    // The file counts as the product's own only when the product name has at least one word and
    // every word occurs in the lowered base name; an empty product name excludes nothing here.
    bool ownPlugin = !words.isEmpty();
    for (const auto& word : words)
        ownPlugin = ownPlugin && lowerName.contains(word);
    if (ownPlugin)
        return true;

    for (const auto* excluded : neverScanned)
        if (baseName.equalsIgnoreCase(excluded))
            return true;
    return false;
}
