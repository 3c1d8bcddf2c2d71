#include "hosting/PluginManager.h"

#include "core/OutsideXml.h"
#include "engine/TactusEngine.h"
#include "engine/TactusPlayer.h"
#include "hosting/PluginChoiceModel.h"
#include "hosting/PluginIdentity.h"
#include "hosting/PluginRestoreGuard.h"
#include "hosting/PluginTwins.h"
#include "hosting/VSTHost.h"
#include "hosting/WordSize.h"
#include "hosting/vst2/VSTPluginInstance.h"
#include "instruments/DirectEffectPlugin.h"
#include "instruments/TestPianoPlugin.h"
#include "instruments/engines/SynthPlugins.h"

#include <algorithm>

namespace
{
// A stored state is applied only when its byte count fits the encoded data that follows it, so a
// damaged or edited project never makes the plug-in read a block of the wrong size.
bool decodeState(const juce::String& text, juce::MemoryBlock& block)
{
    const int dot = text.indexOfChar('.');
    if (dot <= 0 || !text.substring(0, dot).containsOnly("0123456789"))
        return false;
    const auto declared = text.substring(0, dot).getLargeIntValue();
    const auto encodedBytes = (juce::int64)(text.length() - dot - 1) * 6 / 8;
    if (declared <= 0 || declared > encodedBytes)
        return false;
    return block.fromBase64Encoding(text);
}

// What tells a hosted plug-in's state from its namesakes': its unique id. Built-ins have no namesakes.
juce::String stateIdOf(juce::AudioPluginInstance& instance)
{
    auto* hosted = dynamic_cast<VSTPluginInstance*>(&instance);
    return hosted != nullptr ? juce::String(hosted->getPluginDescription().uniqueId) : juce::String();
}

// The slot of a hosted plug-in's library, by which a crash in its code or its calls is told to be its.
int codeOf(juce::AudioPluginInstance& instance)
{
    auto* hosted = dynamic_cast<VSTPluginInstance*>(&instance);
    return hosted != nullptr ? hosted->getEffect().getCodeSlot() : -1;
}
} // namespace

PluginManager::PluginManager(PluginManagerOwner& slotOwner, bool instrument)
    : owner(slotOwner), isInstrument(instrument), kindWord(instrument ? "instrument" : "effect"),
      keySuffix(getWordSizeDigits())
{
    if (isInstrument)
    {
        builtins.add(new TestPianoPlugin());
        builtins.add(new EPianoSynthPlugin());
        builtins.add(new PianoSynthPlugin());
        builtins.add(new JX10SynthPlugin());
        builtins.add(new DX10SynthPlugin());
    }
    else
        builtins.add(new DirectEffectPlugin());
    startTimer(500);
}

PluginManager::~PluginManager()
{
    // No state is asked for here: whoever keeps it (a project save, the host's state) asked already, and
    // a plug-in whose state call is slow would make every quit pay for it twice.
    stopTimer();
    if (auto* host = getHost())
        host->close();
    owner.slotHolds(isInstrument, {});
    builtins.clear(); // last first
}

VSTHost* PluginManager::getHost()
{
    auto* engine = owner.getEngine();
    auto* player = engine != nullptr ? engine->getPlayer() : nullptr;
    return player != nullptr ? &player->getHost(isInstrument) : nullptr;
}

void PluginManager::reloadPlugins()
{
    juce::KnownPluginList shown;
    if (const auto xml = parseOutsideXml(owner.getGlobalSettings().getValue("selectedplugins" + keySuffix)))
        shown.recreateFromXml(*xml);
    juce::Array<juce::PluginDescription> ofKind;
    for (const auto& description : shown.getTypes())
        if (description.isInstrument == isInstrument)
            ofKind.add(description);
    // Alphabetically, and plug-ins of one name by their descriptive names, then files: the order in which
    // the list tells them apart, and the first of a name is the same at every start.
    std::stable_sort(
        ofKind.begin(), ofKind.end(),
        [](const juce::PluginDescription& a, const juce::PluginDescription& b)
        {
            const auto byName = a.name.compareNatural(b.name, false);
            if (byName != 0)
                return byName < 0;
            const auto byDescription = a.descriptiveName.compareNatural(b.descriptiveName, false);
            return byDescription != 0 ? byDescription < 0 : a.fileOrIdentifier < b.fileOrIdentifier;
        });
    plugins.clear();
    for (int i = ofKind.size(); --i >= 0;) // the framework's list puts each new description first
        plugins.addType(ofKind[i]);

    const auto fallback = isInstrument ? builtins.getFirst()->getIdentifier() : juce::String();
    const auto identifier = owner.getProjectValue(makeKey("plugin"), fallback);
    notFound = false;
    if (identifier.isEmpty())
    {
        unload();
        return;
    }
    if (isCurrentIdentifier(identifier))
        return;
    const auto builtin = std::find_if(builtins.begin(), builtins.end(),
                                      [&](BuiltinPlugin* b) { return b->getIdentifier() == identifier; });
    if (builtin == builtins.end() && owner.getRestoreGuard().isLeftOut(getChoiceRecord()))
    {
        // It ended a run, or runs ended for a cause nothing could name: the project comes up without it,
        // keeping its choice and state for the day the user chooses it again. Said once: the pages reload
        // the slot as they show.
        if (identifier != loggedLeftOut)
            owner.log("Left out " + kindWord + ": " + identifier);
        loggedLeftOut = identifier;
        return;
    }
    loggedLeftOut.clear();

    if (builtin != builtins.end())
    {
        loadBuiltin(**builtin);
        return;
    }
    const int found = findChoice();
    notFound = found < 0;
    if (!notFound)
    {
        loggedNotFound.clear();
        loadPlugin(plugins.getTypes()[found]);
        return;
    }
    // Nothing else is loaded in its place: the choice stays for the day the plug-in is back.
    const auto file = getChoiceFile();
    const auto told = identifier + (file.isNotEmpty() ? " from " + file : juce::String());
    if (told != loggedNotFound)
        owner.log("Not found " + kindWord + ": " + told);
    loggedNotFound = told;
}

int PluginManager::findChoice()
{
    const auto identifier = getCurrentIdentifier();
    const auto file = getChoiceFile();
    const auto uid = owner.getProjectValue(makeKey("pluginuid"), {});
    const auto listed = plugins.getTypes();
    const auto firstWhere = [&](auto matches)
    {
        for (int i = 0; i < listed.size(); ++i)
            if (getPluginIdentifier(listed[i]) == identifier && matches(listed[i]))
                return i;
        return -1;
    };
    // An older project names the plug-in alone: the first of that name is the best guess.
    if (file.isEmpty())
        return firstWhere([](const juce::PluginDescription&) { return true; });
    const auto sameId = [&](const juce::PluginDescription& d)
    {
        return juce::String(d.uniqueId) == uid;
    };
    const int exact =
        firstWhere([&](const juce::PluginDescription& d) { return d.fileOrIdentifier == file && sameId(d); });
    if (exact >= 0 || uid.getIntValue() == 0)
        return exact;
    return firstWhere(sameId);
}

juce::String PluginManager::getChoiceFile()
{
    return owner.getProjectValue(makeKey("pluginfile"), {});
}

juce::String PluginManager::loadPlugin(const juce::PluginDescription& description)
{
    auto& guard = owner.getRestoreGuard();
    const auto record = getRecord(description);
    // The state kept for a left-out choice is that plug-in's: it goes back into it, never into a namesake.
    bool takesStoredState = true;
    if (isLeftOut())
    {
        const auto choice = getChoiceRecord();
        const int found = findChoice();
        takesStoredState = PluginIdentity::isSame(choice, record) ||
                           (found >= 0 && getRecord(plugins.getTypes()[found]) == record);
        if (takesStoredState)
            guard.letIn(choice);
    }
    guard.letIn(record);
    unload();
    owner.loading(record);
    juce::String ignored;
    auto* engine = owner.getEngine();
    // A crash from the first instruction of its load on (its library's constructors, its entry point, its
    // opening, its sample rate and block size) is blamed on it.
    guard.opening(record);
    auto* instance = engine != nullptr ? engine->createPluginInstance(description, ignored) : nullptr;
    guard.opening({});
    if (instance == nullptr)
        return "Could not create plugin instance";
    auto processor = VSTHostProcessor::create(instance, false, true);
    if (processor == nullptr)
        return "Could not create plugin processor";
    return install(processor, getPluginIdentifier(description), &description, takesStoredState);
}

juce::String PluginManager::loadBuiltin(BuiltinPlugin& builtin)
{
    unload();
    auto processor = builtin.createProcessor();
    if (processor == nullptr)
        return "Could not create plugin processor";
    return install(processor, builtin.getIdentifier(), nullptr, true);
}

juce::String PluginManager::install(VSTHostProcessor::Ptr processor, const juce::String& identifier,
                                    const juce::PluginDescription* hosted, bool takesStoredState)
{
    auto* host = getHost();
    if (host == nullptr)
        return "Could not create plugin processor";
    owner.log("Loaded " + kindWord + ": " + identifier);
    // From now on a crash in its code, wherever and whenever it comes, is blamed on it.
    if (auto* instance = processor->getPluginInstance(); instance != nullptr && !processor->isBuiltIn())
        owner.getRestoreGuard().hosting(getRecord(*instance), codeOf(*instance));
    // As hosts do: the state goes in before the plug-in is resumed and played. A resumed plug-in may
    // run threads of its own, and the audio thread must never find it half restored.
    if (takesStoredState)
        restoreStateOf(*processor);
    if (auto* engine = owner.getEngine())
        processor->prepareAhead(engine->getSampleRate(), engine->getBlockSize());
    host->setProcessor(processor, owner.getPitchBendRange());
    storeChoice(identifier, hosted);
    // Our own instruments never hold a quit up; an outside plug-in may, and then its state is lost.
    owner.slotHolds(isInstrument, processor->isBuiltIn() ? juce::String() : identifier);
    return {};
}

void PluginManager::unload()
{
    auto processor = getCurrentProcessor();
    if (processor == nullptr)
    {
        // A choice that was not found goes when the user chooses another (or none).
        if (isNotFound())
            storeChoice({}, nullptr);
        return;
    }
    if (auto* instance = processor->getPluginInstance())
        saveStateOf(*instance, PluginManagerOwner::StateAsked::atChange);
    storeChoice({}, nullptr);
    owner.slotHolds(isInstrument, {});
    getHost()->close();
}

void PluginManager::saveState()
{
    if (auto processor = getCurrentProcessor())
        if (auto* instance = processor->getPluginInstance())
            saveStateOf(*instance, PluginManagerOwner::StateAsked::forSave);
}

void PluginManager::restoreState()
{
    if (auto processor = getCurrentProcessor())
        restoreStateOf(*processor);
}

void PluginManager::saveStateOf(juce::AudioPluginInstance& instance, PluginManagerOwner::StateAsked when)
{
    juce::MemoryBlock block;
    auto* hosted = dynamic_cast<VSTPluginInstance*>(&instance);
    if (hosted != nullptr && !hosted->readState(block))
    {
        // The project keeps the slot's state as it is, and the save of everything else goes on.
        owner.stateUnreadable(getChoiceName(), stateHeldOf(instance), when);
        owner.stateTaken(isInstrument);
        return;
    }
    if (hosted == nullptr)
        instance.getStateInformation(block);
    const bool hasState = block.getSize() > 0;
    const auto state = hasState ? block.toBase64Encoding() : juce::String();
    owner.setProjectValue(makeKey("statename"), hasState ? instance.getName() : juce::String());
    owner.setProjectValue(makeKey("stateuid"), hasState ? stateIdOf(instance) : juce::String());
    owner.setProjectValue(makeKey("state"), state);
    // Shared with the project's value, not copied, for as long as the project holds it.
    stateTakenAtChange = when == PluginManagerOwner::StateAsked::atChange ? state : juce::String();
    owner.stateTaken(isInstrument);
    owner.setProjectValue(makeKey("programname"), hasState ? getCurrentProgramName() : juce::String());
}

bool PluginManager::holdsStateOf(juce::AudioPluginInstance& instance)
{
    const auto stateName = owner.getProjectValue(makeKey("statename"), {});
    if (stateName.isEmpty() || stateName != instance.getName())
        return false;
    // A plug-in of the same name is another one when its unique id differs (older projects hold none).
    const auto stateId = owner.getProjectValue(makeKey("stateuid"), {});
    if (stateId.isNotEmpty() && stateId != stateIdOf(instance))
        return false;
    return owner.getProjectValue(makeKey("state"), {}).isNotEmpty();
}

PluginManagerOwner::StateHeld PluginManager::stateHeldOf(juce::AudioPluginInstance& instance)
{
    using Held = PluginManagerOwner::StateHeld;
    if (!holdsStateOf(instance))
        return Held::none;
    // A state a change took is kept until the slot's next state replaces it; the project may have saved it
    // since, or loaded another.
    if (stateTakenAtChange.isNotEmpty() && owner.getProjectValue(makeKey("state"), {}) == stateTakenAtChange)
        return Held::takenAtChange;
    stateTakenAtChange = {};
    return Held::savedLast;
}

void PluginManager::restoreStateOf(VSTHostProcessor& processor)
{
    auto* instance = processor.getPluginInstance();
    if (instance == nullptr || !holdsStateOf(*instance))
        return;
    const auto state = owner.getProjectValue(makeKey("state"), {});

    juce::MemoryBlock block;
    const auto handOver = [&]
    {
        instance->setStateInformation(block.getData(), (int)block.getSize());
    };
    if (decodeState(state, block))
    {
        // Our own instruments cannot take the program down; an outside plug-in may.
        if (processor.isBuiltIn())
            handOver();
        else
            owner.getRestoreGuard().restore(getRecord(*instance), codeOf(*instance), handOver);
    }
    selectProgram(processor, owner.getProjectValue(makeKey("programname"), {}));
}

VSTHostProcessor::Ptr PluginManager::getCurrentProcessor()
{
    auto* host = getHost();
    return host != nullptr ? host->getProcessor() : nullptr;
}

juce::String PluginManager::getCurrentIdentifier()
{
    return owner.getProjectValue(makeKey("plugin"), {});
}

bool PluginManager::isCurrentIdentifier(const juce::String& identifier)
{
    return identifier == getCurrentIdentifier() && getCurrentProcessor() != nullptr;
}

bool PluginManager::isCurrentPlugin(const juce::PluginDescription& description)
{
    if (!isCurrentIdentifier(getPluginIdentifier(description)))
        return false;
    // Its namesakes are other plug-ins: the hosted one is this one only by its file and unique id.
    auto* hosted = dynamic_cast<VSTPluginInstance*>(getCurrentProcessor()->getPluginInstance());
    if (hosted == nullptr)
        return false;
    const auto hostedDescription = hosted->getPluginDescription();
    return hostedDescription.fileOrIdentifier == description.fileOrIdentifier &&
           hostedDescription.uniqueId == description.uniqueId;
}

bool PluginManager::isCurrentBuiltin(BuiltinPlugin& builtin)
{
    return isCurrentIdentifier(builtin.getIdentifier());
}

bool PluginManager::isLeftOut()
{
    return getCurrentIdentifier().isNotEmpty() && getCurrentProcessor() == nullptr &&
           owner.getRestoreGuard().isLeftOut(getChoiceRecord());
}

juce::String PluginManager::getChoiceName()
{
    const int found = findChoice();
    if (found < 0)
        return getCurrentIdentifier();
    const auto listed = plugins.getTypes();
    return PluginChoiceModel::getItemText(listed[found], PluginTwins::distinctionOf(listed[found], listed));
}

juce::String PluginManager::getRecord(const juce::PluginDescription& description) const
{
    const auto listed = plugins.getTypes();
    return PluginIdentity{
        getPluginIdentifier(description), description.fileOrIdentifier, juce::String(description.uniqueId),
        PluginChoiceModel::getItemText(description, PluginTwins::distinctionOf(description, listed))}
        .toRecord();
}

juce::String PluginManager::getRecord(juce::AudioPluginInstance& instance) const
{
    auto* hosted = dynamic_cast<VSTPluginInstance*>(&instance);
    return hosted != nullptr ? getRecord(hosted->getPluginDescription()) : instance.getName();
}

juce::String PluginManager::getChoiceRecord()
{
    const auto file = getChoiceFile();
    if (file.isNotEmpty())
        return PluginIdentity{
            getCurrentIdentifier(), file, owner.getProjectValue(makeKey("pluginuid"), {}), {}}
            .toRecord();
    // An older project names the plug-in alone: it is the one of that name it loads.
    const int found = findChoice();
    return found >= 0 ? getRecord(plugins.getTypes()[found]) : getCurrentIdentifier();
}

bool PluginManager::isNotFound()
{
    return notFound && getCurrentIdentifier().isNotEmpty() && getCurrentProcessor() == nullptr;
}

bool PluginManager::isShowable()
{
    auto processor = getCurrentProcessor();
    return processor != nullptr && processor->isShowable();
}

juce::String PluginManager::getCurrentProgramName()
{
    auto processor = getCurrentProcessor();
    if (processor == nullptr)
        return {};
    const int program = processor->getCurrentProgram();
    return program >= 0 ? processor->getPluginProgramName(program) : juce::String();
}

void PluginManager::selectProgramByName(const juce::String& name)
{
    if (auto processor = getCurrentProcessor())
        selectProgram(*processor, name);
}

void PluginManager::selectProgram(VSTHostProcessor& processor, const juce::String& name)
{
    juce::StringArray names;
    processor.getProgramNames(names);
    if (names.isEmpty())
        return;
    processor.setCurrentProgram(juce::jmax(0, names.indexOf(name)));
}

juce::String PluginManager::getPluginIdentifier(const juce::PluginDescription& description)
{
    return description.name + " (" + description.pluginFormatName + ")";
}

void PluginManager::storeChoice(const juce::String& identifier, const juce::PluginDescription* hosted)
{
    notFound = false;
    owner.setProjectValue(makeKey("plugin"), identifier);
    owner.setProjectValue(makeKey("pluginfile"),
                          hosted != nullptr ? hosted->fileOrIdentifier : juce::String());
    owner.setProjectValue(makeKey("pluginuid"),
                          hosted != nullptr ? juce::String(hosted->uniqueId) : juce::String());
}

void PluginManager::timerCallback()
{
    auto processor = getCurrentProcessor();
    auto* instance = processor != nullptr ? processor->getPluginInstance() : nullptr;
    if (instance == nullptr)
        return;
    const int program = instance->getCurrentProgram();
    if (program < 0)
        return;
    const auto name = instance->getProgramName(program);
    if (name == lastProgramName)
        return;

    // An observer may remove itself while it is told.
    const auto toTell = observers;
    for (auto* observer : toTell)
        if (observers.count(observer) != 0)
            observer->programChanged();
    lastProgramName = name;
}
