/*
 * Implements the VST 2 plug-in format for Linux .so libraries. It finds the search folders, lists
 * candidate files, and turns a file into plug-in descriptions or a running instance.
 * findAllTypesForFile loads the module and opens its main effect. A plain effect is described
 * alone; for a shell, the sub-plug-in ids and names are collected first, and each sub-plug-in is
 * then opened and described. createPluginInstance reopens the effect a description names, rebuilds
 * its description, sets the initial rate and block size, and hands a VSTPluginInstance to the
 * callback.
 */
#include "hosting/vst2/VSTPluginFormat.h"

#include "hosting/vst2/VSTEffect.h"
#include "hosting/vst2/VSTPluginInstance.h"

#include "core/Utf8.h"

#include <cstring>

namespace
{
// A shell that keeps answering is cut off here.
constexpr int maxShellPlugins = 1024;

// Looks the category number up by index, so 10 gives "Shell". A negative or out-of-range number
// gives an empty string, the same as index 0.
juce::String categoryName(int category)
{
    static const char* const names[] = {
        "",       "Effect",   "Synth",       "Analysis", "Mastering", "Spacializer",
        "Reverb", "Surround", "Restoration", "Offline",  "Shell",     "Generator"};
    return category >= 0 && category < (int)juce::numElementsInArray(names) ? names[category] : "";
}

// A shellId of 0 means a plain effect: its record's uniqueID is used and no shared container is
// marked. Otherwise shellId and shellName come from the shell's listing.
juce::PluginDescription describe(const VSTEffect& effect, const juce::File& file, int shellId,
                                 const juce::String& shellName)
{
    juce::PluginDescription d;
    const AEffect& record = *effect.get();

    d.name = shellName.isNotEmpty() ? shellName : effect.getText(effGetEffectName);
    const auto product = effect.getText(effGetProductString);
    // The name falls back from the shell's name to the effect name, then the product string, then
    // the file name. A "/x/Foo.so" that reports no texts is named "Foo".
    if (d.name.isEmpty())
        d.name = product.isNotEmpty() ? product : file.getFileNameWithoutExtension();
    d.descriptiveName = product.isNotEmpty() ? product : d.name;
    d.pluginFormatName = VSTPluginFormat::getFormatName();
    d.category = categoryName(effect.getCategory());
    d.manufacturerName = effect.getText(effGetVendorString);
    const auto version = effect.dispatch(effGetVendorVersion);
    // A version of 0 or below is left empty rather than shown as "0".
    d.version = version > 0 ? juce::String((juce::int64)version) : juce::String();
    d.fileOrIdentifier = file.getFullPathName();
    d.lastFileModTime = file.getLastModificationTime();
    d.lastInfoUpdateTime = juce::Time::getCurrentTime();
    d.uniqueId = d.deprecatedUid = shellId != 0 ? shellId : record.uniqueID;
    d.isInstrument = effect.isSynth();
    // Negative channel counts in the record are clamped to 0.
    d.numInputChannels = juce::jmax(0, (int)record.numInputs);
    d.numOutputChannels = juce::jmax(0, (int)record.numOutputs);
    d.hasSharedContainer = shellId != 0;
    return d;
}
} // namespace

juce::FileSearchPath VSTPluginFormat::getDefaultFolders()
{
    juce::FileSearchPath path;
    // When VST_PATH is set, only its absolute entries are used, and the built-in folders are not
    // added. If every entry is relative, the path is empty.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable("VST_PATH", {});
    if (fromEnvironment.isNotEmpty())
    {
        for (const auto& folder : juce::StringArray::fromTokens(fromEnvironment, ":", ""))
            if (folder.isNotEmpty() && juce::File::isAbsolutePath(folder))
                path.add(juce::File(folder));
        return path;
    }

    // Otherwise, only those usual folders that exist are added, per-user ones first.
    for (const auto* folder : {"~/.vst", "~/.lxvst", "/usr/local/lib/vst", "/usr/local/lib/lxvst",
                               "/usr/lib/vst", "/usr/lib/lxvst"})
    {
        const juce::File dir(folder);
        if (dir.isDirectory())
            path.add(dir);
    }
    return path;
}

bool VSTPluginFormat::fileMightContainThisPluginType(const juce::String& fileOrIdentifier)
{
    // A relative identifier is refused before the file system is touched.
    if (!juce::File::isAbsolutePath(fileOrIdentifier))
        return false;
    const juce::File file(fileOrIdentifier);
    return file.existsAsFile() && file.hasFileExtension(".so");
}

juce::String VSTPluginFormat::getNameOfPluginFromIdentifier(const juce::String& fileOrIdentifier)
{
    // A VST plug-in is named by its file's full path, as the directory scanner hands it on.
    return fileOrIdentifier;
}

bool VSTPluginFormat::pluginNeedsRescanning(const juce::PluginDescription& description)
{
    // A relative identifier cannot be checked, so it is always rescanned. Any change in
    // modification time also triggers a rescan.
    if (!juce::File::isAbsolutePath(description.fileOrIdentifier))
        return true;
    return juce::File(description.fileOrIdentifier).getLastModificationTime() != description.lastFileModTime;
}

bool VSTPluginFormat::doesPluginStillExist(const juce::PluginDescription& description)
{
    // This is the same test as the file filter, so a file that is no longer a .so counts as gone.
    return fileMightContainThisPluginType(description.fileOrIdentifier);
}

juce::StringArray VSTPluginFormat::searchPathsForPlugins(const juce::FileSearchPath& directoriesToSearch,
                                                         bool recursive, bool)
{
    juce::StringArray results;
    for (int i = 0; i < directoriesToSearch.getNumPaths(); ++i)
    {
        // Files are sorted within each folder for a stable order. addIfNotAlreadyThere drops a
        // path that is reached again through overlapping folders.
        auto files = directoriesToSearch[i].findChildFiles(juce::File::findFiles, recursive, "*.so");
        files.sort();
        // A path that is not UTF-8 cannot be stored and read back as the same path: such files are not
        // offered (a cleaned path would name another file).
        for (const auto& file : files)
        {
            const auto path = file.getFullPathName();
            if (isWellFormedUtf8(path.toRawUTF8(), std::strlen(path.toRawUTF8())))
                results.addIfNotAlreadyThere(path);
        }
    }
    return results;
}

void VSTPluginFormat::findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results,
                                          const juce::String& fileOrIdentifier)
{
    juce::String ignored;
    findAllTypesForFile(results, fileOrIdentifier, ignored);
}

void VSTPluginFormat::findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results,
                                          const juce::String& fileOrIdentifier, juce::String& error)
{
    // Only this refusal sets error here; load and open are handed error to report their own
    // failures.
    if (!fileMightContainThisPluginType(fileOrIdentifier))
    {
        error = getRefusedFileReason();
        return;
    }

    const juce::File file(fileOrIdentifier);
    auto module = VSTModule::load(file, error);
    if (module == nullptr)
        return;

    // An id of 0 opens the library's own effect, as createPluginInstance does for a plain effect.
    auto main = VSTEffect::open(module, 0, error);
    if (main == nullptr)
        return;

    if (main->getCategory() != kPlugCategShell)
    {
        results.add(new juce::PluginDescription(describe(*main, file, 0, {})));
        return;
    }

    // A shell names its sub-plug-ins one by one; each is then created to be described.
    juce::Array<std::pair<int, juce::String>> subPlugins;
    for (int i = 0; i < maxShellPlugins; ++i)
    {
        char name[512] = {};
        // An id of 0 ends the listing, and maxShellPlugins caps a shell that never does. Every id
        // is collected before any sub-plug-in is opened.
        const auto id = (int)main->dispatch(effShellGetNextPlugin, 0, 0, name);
        if (id == 0)
            break;
        // Forces a terminator in case the plug-in filled all 512 bytes.
        name[sizeof(name) - 1] = 0;
        subPlugins.add({id, stringOfUncheckedUtf8(name, std::strlen(name)).trim()});
    }

    // A sub-plug-in that fails to open is skipped, and its error is left in error, while the
    // others are still described.
    for (const auto& [id, name] : subPlugins)
        if (auto sub = VSTEffect::open(module, id, error))
            results.add(new juce::PluginDescription(describe(*sub, file, id, name)));
    if (subPlugins.isEmpty())
        error = "the shell plug-in names no plug-ins";
}

void VSTPluginFormat::createPluginInstance(const juce::PluginDescription& description,
                                           double initialSampleRate, int initialBufferSize,
                                           PluginCreationCallback callback)
{
    juce::String error;
    // A relative identifier becomes an empty path, which then fails the file check below.
    const juce::File file(juce::File::isAbsolutePath(description.fileOrIdentifier)
                              ? description.fileOrIdentifier
                              : juce::String());
    if (description.pluginFormatName != getFormatName() ||
        !fileMightContainThisPluginType(file.getFullPathName()))
    {
        callback(nullptr, "Not a VST plug-in file");
        return;
    }

    auto module = VSTModule::load(file, error);
    // For a shell entry, the stored uniqueId selects the sub-plug-in; 0 selects a plain effect.
    auto effect =
        module != nullptr
            ? VSTEffect::open(module, description.hasSharedContainer ? description.uniqueId : 0, error)
            : nullptr;
    if (effect == nullptr)
    {
        callback(nullptr, error);
        return;
    }

    auto described = describe(*effect, file, description.hasSharedContainer ? description.uniqueId : 0, {});
    // The shell's listed name is not passed to describe here, so the stored name is kept for a
    // sub-plug-in.
    if (description.hasSharedContainer && description.name.isNotEmpty())
        described.name = description.name;

    effect->dispatch(effSetSampleRate, 0, 0, nullptr, (float)initialSampleRate);
    // The block size is at least 1, so a requested size of 0 is sent as 1.
    effect->dispatch(effSetBlockSize, 0, juce::jmax(1, initialBufferSize));

    auto instance = std::make_unique<VSTPluginInstance>(std::move(effect), described);
    instance->setRateAndBufferSizeDetails(initialSampleRate, initialBufferSize);
    // The callback takes ownership of the instance, with an empty error.
    callback(std::move(instance), {});
}
