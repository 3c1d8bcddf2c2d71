/*
 * Shows one processor's parameters on a page of its own inside the main window. The constructor
 * builds the title, an optional description, a scrolling viewport around a VSTEditorViewport, an
 * optional program chooser and a Close button. resized stacks these inside a 10-pixel margin. A
 * program choice is passed on to the processor, and the parameter editor is then refreshed. Close
 * hands control back to MainComponent::closeEditorMode, which deletes this mode.
 */
#include "ui/main/AudioProcessorEditorMode2.h"

#include "app/TonverraInterface.h"
#include "ui/main/MainComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/params/VSTEditorViewport.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNList.h"

AudioProcessorEditorMode2::AudioProcessorEditorMode2(MainComponent* mainComponent, TonverraInterface* owner,
                                                     Parameterized::Ptr shown)
    : TNComponent(PanelServices::archiveOf(owner)), main(mainComponent), controller(owner),
      processor(std::move(shown))
{
    // The processor must be non-null; this is checked only in debug builds.
    jassert(processor != nullptr);
    setName(processor->getName());
    titleLabel.reset(addLabel(processor->getName()));

    const auto description = processor->getDescription();
    if (description.isNotEmpty())
    {
        descriptionLabel.reset(addLabel(description));
        descriptionLabel->setFont(sergoeFont(12.0f));
    }

    viewport = std::make_unique<juce::Viewport>();
    addAndMakeVisible(*viewport);
    parameterEditor = std::make_unique<VSTEditorViewport>(resources, processor, 900);
    // false means the viewport does not own the editor; parameterEditor does, which is why the
    // destructor detaches the viewport before deleting the editor.
    viewport->setViewedComponent(parameterEditor.get(), false);

    juce::StringArray programs;
    processor->getProgramNames(programs);
    if (!programs.isEmpty())
    {
        programLabel.reset(addLabel("Program"));
        programList.reset(addList(this, "Select a program"));
        // Item ids start at 1, so program index i gets id i + 1; listChanged reverses this.
        programList->addItemList(programs, 1);
        // false keeps the initial selection from reaching listChanged.
        programList->setSelectedItemIndex(processor->getCurrentProgram(), false);
    }

    closeButton.reset(addTextButton(this, "Close", "Back to main screen"));
}

AudioProcessorEditorMode2::~AudioProcessorEditorMode2()
{
    controller->log("Close AudioProcessorEditor Mode");
    // The processor reference is dropped first. The viewport is detached from the parameter editor
    // before the editor is deleted.
    processor = nullptr;
    closeButton.reset();
    programLabel.reset();
    programList.reset();
    viewport->setViewedComponent(nullptr, false);
    parameterEditor.reset();
    viewport.reset();
    descriptionLabel.reset();
    titleLabel.reset();
}

void AudioProcessorEditorMode2::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xffc8c8c8));
}

void AudioProcessorEditorMode2::resized()
{
    constexpr int minimumListWidth = 160;
    const int w = getWidth(), h = getHeight();
    // Everything keeps a 10-pixel margin inside the page, and the parameters end above "Close".
    titleLabel->setBounds(10, 10, w - 20, 50);
    if (descriptionLabel != nullptr)
        descriptionLabel->setBounds(10, titleLabel->getBottom(), w - 20, 16);
    closeButton->setBounds(10, h - 34, 100, 24);

    if (programLabel != nullptr)
    {
        // Beside the second parameter section; with fewer sections, beside "Close".
        const auto& sections = parameterEditor->getSections();
        const int x = sections.size() >= 2 ? sections[1]->getX() + 10 : closeButton->getRight() + 10;
        programLabel->setBounds(x, closeButton->getY(), 80, 24);
        const int listX = programLabel->getRight() + 10;
        // As wide as the parameters above it, but never too narrow to read and choose from.
        const int listWidth = juce::jmin(
            juce::jmax(parameterEditor->getWidth() - listX + 10, minimumListWidth), w - listX - 10);
        programList->setBounds(listX, closeButton->getY(), listWidth, 24);
    }

    const int top =
        (descriptionLabel != nullptr ? descriptionLabel->getBottom() : titleLabel->getBottom()) + 10;
    // The height is clamped at 0 so a very short page gives an empty viewport rather than a
    // negative size.
    viewport->setBounds(titleLabel->getX(), top, w - 2 * titleLabel->getX(),
                        juce::jmax(0, closeButton->getY() - 10 - top));
}

void AudioProcessorEditorMode2::buttonClicked(juce::Button* button)
{
    if (button == closeButton.get() && main != nullptr)
        main->closeEditorMode(); // deletes this mode: nothing may follow
}

void AudioProcessorEditorMode2::listChanged(TNList* list)
{
    if (list != programList.get())
        return;
    // Selected id minus 1 gives the program index.
    processor->setCurrentProgram(list->comboBox->getSelectedId() - 1);
    parameterEditor->refreshAll();
}
