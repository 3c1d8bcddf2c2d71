/*
 * Builds VSTEditorViewport over a fake parameter object and over a Lua script processor. It checks
 * how groups become sections, how parameter kinds become widgets, and how widgets read and write
 * values and texts. FakeParameterized keeps its parameters in a vector indexed in the order they
 * are added, keeps its groups in a map keyed by number, and logs every value and text write. From
 * that log the tests can tell whether the editor wrote anything at all. The editor is given a
 * maximum width, and its sections flow left to right and wrap at that width. File browsers are
 * driven by setting their editor's text and pumping the message loop, then reading the list's
 * entries.
 */
#include "ui/params/VSTEditorViewport.h"
#include "ui/params/ParameterFileBrowser.h"
#include "ui/params/ParameterSlider.h"
#include "ui/params/ParameterTextLabel.h"

#include "scripting/LuaMidiProcessor.h"
#include "ui/toolkit/ToolkitFixture.h"

#include <map>

namespace
{
// Parameters in display groups, with their own values, texts and a record of every write.
class FakeParameterized : public Parameterized
{
public:
    // The defaults describe a numeric knob from 0 to 10 in steps of 1, starting at 0.
    struct Parameter
    {
        juce::String name;
        int kind = numericParameter;
        double minimum = 0.0, maximum = 10.0, step = 1.0;
        double value = 0.0;
        juce::String text; // of a text or file parameter
    };

    // Maps a group number to the indices of its parameters. A group mapped to an empty vector
    // answers true with no indices.
    std::map<int, std::vector<int>> groups;
    std::vector<Parameter> parameters;
    std::vector<std::pair<int, double>> valueWrites;
    std::vector<std::pair<int, juce::String>> textWrites;
    // When set, every group answers true and no indices are filled in, so an editor that asks
    // group after group would never meet a missing one.
    bool endlessGroups = false;

    // Returns the new parameter's index, which is the index the editor uses for every get and set.
    int add(Parameter parameter, int group)
    {
        parameters.push_back(std::move(parameter));
        groups[group].push_back((int)parameters.size() - 1);
        return (int)parameters.size() - 1;
    }

    bool getParameterIndicesInGroup(int group, std::vector<int>& indices) override
    {
        if (endlessGroups)
            return true;
        const auto it = groups.find(group);
        // An unknown group answers false; the editor stops at the first group that does.
        if (it == groups.end())
            return false;
        indices = it->second;
        return true;
    }
    juce::String getParameterName(int i) override { return parameters[(size_t)i].name; }
    double getParameterValue(int i) override { return parameters[(size_t)i].value; }
    int getParameterKind(int i) override { return parameters[(size_t)i].kind; }
    void getParameterRange(int i, double& min, double& max, double& step) override
    {
        min = parameters[(size_t)i].minimum;
        max = parameters[(size_t)i].maximum;
        step = parameters[(size_t)i].step;
    }
    juce::String getParameterText(int i) override
    {
        const auto& p = parameters[(size_t)i];
        // A numeric value is shown with two decimals and " dB", so 3.0 gives "3.00 dB". Every
        // other kind returns its stored text.
        return p.kind == numericParameter ? juce::String(p.value, 2) + " dB" : p.text;
    }
    void setParameterValue(int i, double value) override
    {
        // Each write is logged before it is stored, so the tests can count writes, including ones
        // that leave the value unchanged.
        valueWrites.push_back({i, value});
        parameters[(size_t)i].value = value;
    }
    void setParameterText(int i, const juce::String& text) override
    {
        textWrites.push_back({i, text});
        parameters[(size_t)i].text = text;
    }
};

// A numeric parameter with the default range and step, at the given value.
FakeParameterized::Parameter knob(const juce::String& name, double value = 0.0)
{
    FakeParameterized::Parameter p;
    p.name = name;
    p.value = value;
    return p;
}

FakeParameterized::Parameter fileParameter(const juce::String& name, const juce::String& text = {})
{
    FakeParameterized::Parameter p;
    p.name = name;
    p.kind = Parameterized::fileParameter;
    p.text = text;
    return p;
}

// Creates a fresh, not yet existing child of the temp directory on construction and deletes it
// with all its contents on destruction.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory)
                     .getNonexistentChildFile("tn-params-", ""))
    {
        folder.createDirectory();
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }
    juce::File folder;
};

// The list's entries in sorted order, joined by "|".
juce::String itemsOf(TNList& list)
{
    juce::StringArray items;
    for (int i = 0; i < list.comboBox->getNumItems(); ++i)
        items.add(list.comboBox->getItemText(i));
    // Sorted ignoring case, so the expected strings do not depend on the order in which the list
    // was filled.
    items.sort(true);
    return items.joinIntoString("|");
}
} // namespace

class VSTEditorViewportTest : public ToolkitTest
{
protected:
    juce::ReferenceCountedObjectPtr<FakeParameterized> object{new FakeParameterized()};
};

TEST_F(VSTEditorViewportTest, SectionsFlowAndWrapAtTheMaximumWidth)
{
    struct Case
    {
        const char* name;
        // -1 stands for an empty group.
        std::vector<int> groupSizes; // -1: a group that answers true without indices
        std::vector<juce::Rectangle<int>> sections;
        juce::Point<int> size;
    };
    // The maximum width is 600, and knobs are 100 wide. Two groups of three: the second section
    // would end at 310 + 300 = 610, so it wraps to y = 94 + 10 = 104. Seven knobs overflow the
    // width but still stay in one section. The size adds a 10-pixel margin to the sections'
    // extent. An empty group gives a 0×0 section, and the next section still starts 10 pixels to
    // its right.
    const Case cases[] = {
        {"no groups", {}, {}, {0, 0}},
        {"two groups of three", {3, 3}, {{0, 0, 300, 94}, {0, 104, 300, 94}}, {310, 208}},
        {"one group of seven", {7}, {{0, 0, 700, 94}}, {710, 104}},
        {"two that fit a line", {2, 3}, {{0, 0, 200, 94}, {210, 0, 300, 94}}, {520, 104}},
        {"an empty group", {-1, 2}, {{0, 0, 0, 0}, {10, 0, 200, 94}}, {220, 104}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ReferenceCountedObjectPtr<FakeParameterized> fake(new FakeParameterized());
        for (int group = 0; group < (int)c.groupSizes.size(); ++group)
        {
            // Stored as an empty vector so that the group answers true without indices.
            if (c.groupSizes[(size_t)group] < 0)
                fake->groups[group] = {};
            for (int i = 0; i < c.groupSizes[(size_t)group]; ++i)
                fake->add(knob("k"), group);
        }
        VSTEditorViewport editor(&archive, fake, 600);
        ASSERT_EQ(editor.getSections().size(), c.sections.size());
        for (size_t i = 0; i < c.sections.size(); ++i)
            EXPECT_EQ(editor.getSections()[i]->getBounds(), c.sections[i]);
        EXPECT_EQ(editor.getWidth(), c.size.x);
        EXPECT_EQ(editor.getHeight(), c.size.y);
    }
}

TEST_F(VSTEditorViewportTest, GroupsEndAtTheFirstMissingOneAndTheLoopIsBounded)
{
    object->add(knob("a"), 0);
    object->add(knob("b"), 2);
    {
        VSTEditorViewport editor(&archive, object, 600);
        // Group 1 is missing, so group 2 is never reached.
        EXPECT_EQ(editor.getSections().size(), 1u) << "group 2 after the gap is not shown";
    }
    // An object that answers true for every group still gives an editor.
    juce::ReferenceCountedObjectPtr<FakeParameterized> endless(new FakeParameterized());
    endless->endlessGroups = true;
    VSTEditorViewport editor(&archive, endless, 600);
    // The number of sections is capped at maximumGroups.
    EXPECT_EQ((int)editor.getSections().size(), VSTEditorViewport::maximumGroups);
}

TEST_F(VSTEditorViewportTest, WidgetsFollowTheKindsAndShowTheObjectsTexts)
{
    object->add(knob("Output_Gain", 3.0), 0);
    FakeParameterized::Parameter text;
    text.name = "About";
    text.kind = Parameterized::textParameter;
    text.text = "Plays every note an octave lower";
    object->add(text, 0);
    object->add(fileParameter("Sample_File"), 0);
    auto odd = knob("Odd");
    // A kind no branch knows.
    odd.kind = 7;
    object->add(odd, 0);

    VSTEditorViewport editor(&archive, object, 900);
    const auto& widgets = editor.getSections()[0]->getWidgets();
    ASSERT_EQ(widgets.size(), 4u);
    auto* slider = dynamic_cast<ParameterSlider*>(widgets[0].get());
    ASSERT_NE(slider, nullptr);
    EXPECT_NE(dynamic_cast<ParameterTextLabel*>(widgets[1].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParameterFileBrowser*>(widgets[2].get()), nullptr);
    EXPECT_NE(dynamic_cast<ParameterSlider*>(widgets[3].get()), nullptr) << "an unknown kind is a knob";
    // Widgets start 6 pixels down and are 82 tall inside a 94-pixel section. Text and file widgets
    // are 300 wide and knobs 100 wide, so the section is 800 wide even though the editor's maximum
    // is 900.
    EXPECT_EQ(widgets[0]->getBounds(), juce::Rectangle<int>(0, 6, 100, 82));
    EXPECT_EQ(widgets[1]->getBounds(), juce::Rectangle<int>(100, 6, 300, 82));
    EXPECT_EQ(widgets[2]->getBounds(), juce::Rectangle<int>(400, 6, 300, 82));
    EXPECT_EQ(editor.getSections()[0]->getBounds(), juce::Rectangle<int>(0, 0, 800, 94));

    // Underscores in the name are shown as spaces.
    EXPECT_EQ(slider->getNameLabel().getText(), "Output Gain");
    EXPECT_EQ(slider->getValueLabel().getText(), "3.00 dB");
    EXPECT_EQ(slider->getSlider().getMinimum(), 0.0);
    EXPECT_EQ(slider->getSlider().getMaximum(), 10.0);
    EXPECT_EQ(slider->getSlider().getInterval(), 1.0);
    EXPECT_EQ(slider->getSlider().getValue(), 3.0);
    // The 50-pixel dial is centred in the 100-pixel knob: 25 + 50 + 25.
    EXPECT_EQ(slider->getSlider().getBounds(), juce::Rectangle<int>(25, 17, 50, 50));

    // A synchronous notification makes the write back and the label update happen before the next
    // line.
    slider->getSlider().setValue(7.0, juce::sendNotificationSync); // as a drag would
    EXPECT_EQ(object->parameters[0].value, 7.0);
    EXPECT_EQ(slider->getValueLabel().getText(), "7.00 dB");

    snapshot(editor);
    // Rendered on a light grey background.
    writeSnapshot(snapshot(editor, 1.0f, juce::Colour(0xffc8c8c8)));
}

// The knob snaps values to its range and step; only a value the object does not hold yet is written.
TEST_F(VSTEditorViewportTest, KnobsWriteBackOnlyWhenTheSnappedValueDiffers)
{
    struct Case
    {
        const char* name;
        double value;
        std::vector<double> writes;
    };
    // Range 0 to 10, step 1. A value of 5.4 snaps to 5 and 12 clamps to 10, and each is written
    // once; values already on a step write nothing.
    const Case cases[] = {
        {"the knob's own start", 0.0, {}},
        {"on a step", 5.0, {}},
        {"between steps", 5.4, {5.0}},
        {"above the range", 12.0, {10.0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ReferenceCountedObjectPtr<FakeParameterized> fake(new FakeParameterized());
        fake->add(knob("k", c.value), 0);
        VSTEditorViewport editor(&archive, fake, 600);
        std::vector<double> writes;
        // Only the writes made while the editor was being built, since nothing else touches the
        // object here.
        for (auto& write : fake->valueWrites)
            writes.push_back(write.second);
        EXPECT_EQ(writes, c.writes);
    }
}

TEST_F(VSTEditorViewportTest, RefreshAllReadsKnobsAndFileBrowsersAgain)
{
    TemporaryFolder temp;
    object->add(knob("k", 2.0), 0);
    object->add(fileParameter("f", "relative.wav"), 1);
    VSTEditorViewport editor(&archive, object, 600);
    pumpFor(20);
    auto* slider = dynamic_cast<ParameterSlider*>(editor.getSections()[0]->getWidgets()[0].get());
    auto* browser = dynamic_cast<ParameterFileBrowser*>(editor.getSections()[1]->getWidgets()[0].get());
    // Changes the object behind the editor's back; the log is cleared so that only refreshAll's
    // writes remain.
    object->parameters[0].value = 6.0;
    object->parameters[1].text = temp.folder.getFullPathName();
    object->valueWrites.clear();
    editor.refreshAll();
    pumpFor(20);
    EXPECT_EQ(slider->getSlider().getValue(), 6.0);
    EXPECT_EQ(slider->getValueLabel().getText(), "6.00 dB");
    // 6 lies on a step, so reading it back must not write it again.
    EXPECT_TRUE(object->valueWrites.empty()) << "the knob took the object's own value";
    EXPECT_EQ(browser->getEditor().getText(), temp.folder.getFullPathName());
}

TEST_F(VSTEditorViewportTest, FileBrowserListsTheFolderOfALinuxPath)
{
    TemporaryFolder temp;
    const auto samples = temp.folder.getChildFile("Samples");
    samples.createDirectory();
    samples.getChildFile("kick.wav").create();
    samples.getChildFile("Snare.wav").create();
    samples.getChildFile(".hidden").create();
    samples.getChildFile("Loops").createDirectory();
    samples.getChildFile("Loops").getChildFile("groove.ogg").create();

    object->add(fileParameter("Sample"), 0);
    VSTEditorViewport editor(&archive, object, 600);
    auto* browser = dynamic_cast<ParameterFileBrowser*>(editor.getSections()[0]->getWidgets()[0].get());
    ASSERT_NE(browser, nullptr);
    auto& list = browser->getList();
    const juce::String entries = ".hidden|kick.wav|Loops|Snare.wav";
    auto type = [&](const juce::String& text)
    {
        // Passing true sends the change notification, as typing would.
        browser->getEditor().setText(text, true);
        pumpFor(20);
    };

    // A folder path lists that folder's own entries.
    type(samples.getFullPathName());
    EXPECT_EQ(itemsOf(list), entries) << "files and folders, hidden ones included";
    EXPECT_EQ(list.comboBox->getSelectedId(), 0) << "a folder selects none of its entries";
    // Every typed text reaches the parameter, even a folder path.
    EXPECT_EQ(object->textWrites.back().second, samples.getFullPathName());

    // A file path lists the file's folder and selects the file.
    type(samples.getChildFile("Snare.wav").getFullPathName());
    EXPECT_EQ(itemsOf(list), entries);
    EXPECT_EQ(list.getText(), "Snare.wav");

    // No file has this exact name, so the list empties.
    type(samples.getChildFile("snare.wav").getFullPathName());
    EXPECT_EQ(itemsOf(list), "") << "no such file: letter case counts on Linux";

    type(samples.getChildFile("kick.wav").getFullPathName());
    type("kick.wav");
    EXPECT_EQ(itemsOf(list), entries) << "a relative name leaves the list";
    EXPECT_EQ(object->textWrites.back().second, "kick.wav") << "but the parameter takes the text";

    // A path inside a folder that does not exist also empties the list.
    type(temp.folder.getChildFile("missing/none.wav").getFullPathName());
    EXPECT_EQ(itemsOf(list), "");

    // Choosing in the list: a folder descends, a file beside the current one moves to it.
    type(samples.getFullPathName());
    // Selecting a folder entry with notification replaces the text with the folder's path and
    // lists that folder.
    for (int i = 0; i < list.comboBox->getNumItems(); ++i)
        if (list.comboBox->getItemText(i) == "Loops")
            list.setSelectedItemIndex(i, true);
    pumpFor(20);
    EXPECT_EQ(browser->getEditor().getText(), samples.getChildFile("Loops").getFullPathName());
    EXPECT_EQ(itemsOf(list), "groove.ogg");

    // Selecting a file beside the current one replaces the text with that file's path.
    type(samples.getChildFile("kick.wav").getFullPathName());
    for (int i = 0; i < list.comboBox->getNumItems(); ++i)
        if (list.comboBox->getItemText(i) == "Snare.wav")
            list.setSelectedItemIndex(i, true);
    pumpFor(20);
    EXPECT_EQ(browser->getEditor().getText(), samples.getChildFile("Snare.wav").getFullPathName());
    EXPECT_EQ(list.getText(), "Snare.wav");
}

TEST_F(VSTEditorViewportTest, EditorOverANotewrightScript)
{
    TemporaryFolder temp;
    const auto script = temp.folder.getChildFile("Editor Test.lua");
    // OnStart declares the widgets, each with a group number, and the globals after it give the
    // starting values. Parameters are numbered in declaration order, 0 to 5, from the text through
    // to the voicing list.
    script.replaceWithText("function OnStart()\n"
                           "    Text(0, 'Shifts every note and doubles it an octave up')\n"
                           "    Knob('shift_amount', 1, -12, 12, 1)\n"
                           "    List('scale', 1, 'Major', 'Minor', 'Dorian')\n"
                           "    Knob('mix', 1, 0, 1, 0.25)\n"
                           "    File('sample_file', 2)\n"
                           "    List('voicing', 3, 'Close')\n"
                           "end\n"
                           "shift_amount = 3\n"
                           "scale = 2\n"
                           "mix = 0.3\n"
                           "sample_file = ''\n");
    juce::String error;
    // A failed load can return a processor and still report an error, so both checks are made.
    auto processor = LuaMidiProcessor::create(script, temp.folder, error);
    ASSERT_NE(processor, nullptr) << error;
    ASSERT_TRUE(error.isEmpty()) << error;

    // Recorded before the editor takes its own reference, for comparison after the editor is gone.
    const int references = processor->getReferenceCount();
    auto editor = std::make_unique<VSTEditorViewport>(&archive, processor.get(), 600);
    const auto& sections = editor->getSections();
    // Groups 0 to 3 each give one section: the text, three knobs, the file, and the voicing list.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_NE(dynamic_cast<ParameterTextLabel*>(sections[0]->getWidgets()[0].get()), nullptr);
    ASSERT_EQ(sections[1]->getWidgets().size(), 3u);
    auto* shift = dynamic_cast<ParameterSlider*>(sections[1]->getWidgets()[0].get());
    auto* scale = dynamic_cast<ParameterSlider*>(sections[1]->getWidgets()[1].get());
    auto* mix = dynamic_cast<ParameterSlider*>(sections[1]->getWidgets()[2].get());
    ASSERT_TRUE(shift != nullptr && scale != nullptr && mix != nullptr);
    EXPECT_NE(dynamic_cast<ParameterFileBrowser*>(sections[2]->getWidgets()[0].get()), nullptr);

    EXPECT_EQ(shift->getNameLabel().getText(), "shift amount");
    EXPECT_EQ(shift->getSlider().getMinimum(), -12.0);
    EXPECT_EQ(shift->getSlider().getValue(), 3.0);
    EXPECT_EQ(scale->getSlider().getMaximum(), 3.0) << "a list runs from 1 to its item count";
    EXPECT_EQ(scale->getSlider().getValue(), 2.0);
    // 0.3 is not on the 0.25 step, so it snaps to 0.25.
    EXPECT_EQ(mix->getSlider().getValue(), 0.25) << "snapped to the step";
    EXPECT_EQ(processor->getParameterValue(3), 0.25) << "and written back";

    shift->getSlider().setValue(-5.0, juce::sendNotificationSync);
    EXPECT_EQ(processor->getParameterValue(1), -5.0) << "the script global follows the knob";
    EXPECT_EQ(shift->getValueLabel().getText(), processor->getParameterText(1));

    auto* browser = dynamic_cast<ParameterFileBrowser*>(sections[2]->getWidgets()[0].get());
    // The script's own path serves as an existing file, so the list shows its folder and selects
    // it.
    browser->getEditor().setText(script.getFullPathName(), true);
    pumpFor(20);
    EXPECT_EQ(processor->getParameterText(4), script.getFullPathName());
    EXPECT_EQ(browser->getList().getText(), "Editor Test.lua");

    // A list of one item is a knob with no travel: it shows its only value.
    auto* voicing = dynamic_cast<ParameterSlider*>(sections[3]->getWidgets()[0].get());
    ASSERT_NE(voicing, nullptr);
    EXPECT_EQ(voicing->getSlider().getValue(), 1.0);

    auto image = snapshot(*editor, 1.0f, juce::Colour(0xffc8c8c8));
    writeSnapshot(image);
    editor.reset();
    EXPECT_EQ(processor->getReferenceCount(), references) << "the editor let go of the processor";
}
