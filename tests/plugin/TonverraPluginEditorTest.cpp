// The plug-in's editor as the framework builds it, two instances in one host process.

#include "PluginHome.h"
#include "plugin/SKPlugin.h"
#include "ui/dialogs/Dialogs.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
bool programLookIsTheDefault()
{
    return dynamic_cast<TNLookAndFeel*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr;
}

// The dialogs of an editor need the program's look as the framework default: they take the resources
// they draw with from it.
TEST(TonverraPluginEditor, ClosingOneOfTwoEditorsLeavesTheOtherItsLookAndItsDialogs)
{
    PluginHome home;
    SKPlugin first, second;
    std::unique_ptr<juce::AudioProcessorEditor> firstEditor(first.createEditorIfNeeded());
    std::unique_ptr<juce::AudioProcessorEditor> secondEditor(second.createEditorIfNeeded());
    ASSERT_NE(firstEditor, nullptr);
    ASSERT_NE(secondEditor, nullptr);

    // The newer editor closes first.
    second.editorBeingDeleted(secondEditor.get());
    secondEditor.reset();
    EXPECT_TRUE(programLookIsTheDefault());
    auto* content = firstEditor->getChildComponent(0);
    ASSERT_NE(content, nullptr);
    EXPECT_NE(showMessageDialog("Title", "Message", content), nullptr);

    first.editorBeingDeleted(firstEditor.get());
    firstEditor.reset();
    EXPECT_FALSE(programLookIsTheDefault());
}
} // namespace
