// A recognition preset file: read by the preset manager from the user's preset folder, selected, and applied
// to a running recogniser that then hears a phrase. Whatever a file holds, the text a read preset writes
// must read back to a preset that writes the same text.

#include "../FuzzTarget.h"
#include "../RecogniserRun.h"
#include "recognition/RecognitionPresetManager.h"
#include "recognition/RecognitionPresetOwner.h"

namespace
{
constexpr int guitar = 10;
const char* const fileName = "Fuzzed";

// The controller's part: a user folder of its own and the setters reaching the recogniser.
class Owner : public RecognitionPresetOwner
{
public:
    explicit Owner(GuitarRecognitionProcessor4& recogniserToDrive) : recogniser(recogniserToDrive) {}

    int getProductKind() override { return guitar; }
    juce::File getUserFolder(const juce::String& subfolder) override
    {
        auto folder = subfolder.isEmpty() ? userFolder : userFolder.getChildFile(subfolder);
        folder.createDirectory();
        return folder;
    }
    juce::String getProjectValue(const juce::String&, const juce::String&) override { return fileName; }
    void setProjectValue(const juce::String&, const juce::var&) override {}
    int getLowestNote() override { return lowestNote; }
    void setLowestNote(int note) override
    {
        lowestNote = note;
        recogniser.setLowestNote(note);
    }
    void setRecognitionWindowLevel(int level) override { recogniser.setSpectrumMode(level); }
    void setSensitivity(float value) override { recogniser.setSensitivity(value); }
    void setNoteSensitivity(int note, float value) override { recogniser.setNoteSensitivity(note, value); }
    void notifyControlChanged(int) override {}
    void schedulePresetWrites(int) override {} // a manager writes what waits when it ends
    void presetFileNotWritten(const juce::String&, const juce::File&, const juce::String&) override {}
    void presetFileNote(const juce::String&) override {}

    const juce::File userFolder = fuzzScratchFolder();

private:
    GuitarRecognitionProcessor4& recogniser;
    int lowestNote = 40;
};

} // namespace

// Where the manager keeps the fuzzed preset: learnt once by letting it save one.
const juce::File& presetFile(Owner& owner)
{
    static const juce::File file = [&]
    {
        RecognitionPreset preset;
        preset.name = fileName;
        RecognitionPresetManager manager(owner);
        manager.savePresetFile(preset);
        const auto found =
            owner.userFolder.findChildFiles(juce::File::findFiles, true, juce::String(fileName) + ".*");
        if (found.size() != 1)
            fuzzFault("the preset manager wrote no preset file");
        return found.getFirst();
    }();
    return file;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::String text = fuzzFileText(data, size);
    const auto written = RecognitionPreset::fromString(false, nullptr, fileName, text).toString();
    if (RecognitionPreset::fromString(false, nullptr, fileName, written).toString() != written)
        fuzzFault("a preset's own text reads back to a preset that writes another text");

    GuitarRecognitionProcessor4 recogniser(guitar, 44100);
    Owner owner(recogniser);
    if (!presetFile(owner).replaceWithData(data, size))
        fuzzFault("the preset file could not be written");
    {
        RecognitionPresetManager manager(owner);
        manager.loadPresets();
        playPhrase(recogniser);
    }
    return 0;
}

std::vector<juce::MemoryBlock> fuzzSeeds()
{
    std::vector<juce::MemoryBlock> seeds;
    RecognitionPreset preset;
    preset.setDefaults();
    preset.noteSensitivityEnabled[40] = preset.noteSensitivityEnabled[52] = true;
    for (const auto& text :
         {preset.toString(), juce::String("1;0;2;0.5;") + juce::String::repeatedString("0.7;", 47) + "0.9"})
        seeds.emplace_back(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return seeds;
}
