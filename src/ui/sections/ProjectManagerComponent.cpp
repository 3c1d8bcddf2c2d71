/*
 * A one-row band for choosing and managing projects: a list of project names, New, Save, Rename
 * and Delete buttons and a help button, all acting through the controller. Choosing in the list
 * saves the open project and then loads the chosen one; a failed load reports why and puts the
 * list back on the project that stayed open. Renaming swaps the list and buttons for a text editor
 * with OK and Cancel, which are created on Rename and destroyed when either finishes. After any
 * change that may switch the current project, showCurrentProject refills the list, redoes the
 * layout and asks the owning page to refresh its sections. The controller's projectLoaded notice
 * refills only the list.
 */
#include "ui/sections/ProjectManagerComponent.h"

#include "app/TonverraInterface.h"
#include "app/resources/ResourceArchive.h"
#include "core/UserFileName.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/PanelServices.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNList.h"

ProjectManagerComponent::ProjectManagerComponent(AdvancedControlComponent* p, TonverraInterface* c)
    : TNComponent(PanelServices::archiveOf(c)), controller(c), page(p)
{
    titleLabel.reset(addLabel("Project"));
    titleLabel->setColour(juce::Label::textColourId, juce::Colour(0xffeeeeee));
    projectList.reset(addList(this, "Select a project to use"));
    newButton.reset(addTextButton(this, "New", "Create a new project based upon the current settings."));
    saveButton.reset(addTextButton(this, "Save", "Save the current project"));
    renameButton.reset(addTextButton(this, "Rename", "Rename the current project"));
    deleteButton.reset(addTextButton(this, "Delete", "Delete the current project"));
    helpButton = std::make_unique<juce::DrawableButton>("helpbutton", juce::DrawableButton::ImageStretched);
    // The help button gets its images only with a resource archive; it still reacts to clicks
    // without them.
    if (resources != nullptr)
    {
        auto normal = resources->loadSVG("questionmarkbutton");
        auto over = resources->loadSVG("questionmarkbuttonover");
        helpButton->setImages(normal.get(), over.get(), normal.get());
    }
    helpButton->setTooltip("Project help");
    helpButton->addListener(this);
    addAndMakeVisible(helpButton.get());
    // layoutSection keeps this width but sets the height to 30.
    setSize(600, 20);
    layoutSection(300, 400);
    refreshList();
    controller->addObserver(this);
}

ProjectManagerComponent::~ProjectManagerComponent()
{
    // Removed so the controller keeps no pointer to this after destruction.
    controller->removeObserver(this);
}

void ProjectManagerComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff303030));
}

void ProjectManagerComponent::refreshList()
{
    // The list shows the project that is open, also one whose file is not there (yet), and choosing
    // in it is the user's alone: nothing here loads a project.
    const auto current = controller->getCurrentProjectName();
    auto names = controller->getProjectNames();
    // The current name is added if no stored project has it, then empty names are dropped, so an
    // empty current name is never listed. The rest is sorted ignoring case.
    names.addIfNotAlreadyThere(current);
    names.removeEmptyStrings();
    names.sort(true);
    projectList->comboBox->clear(juce::dontSendNotification);
    projectList->selectionList->clear();
    // Ids start at 1, so a name's id is its sorted index plus one.
    projectList->addItemList(names, 1);
    projectList->setSelectedItemIndex(names.indexOf(current), false);
    // The same Default test appears in layoutSection, which sets these buttons again.
    const bool isDefault = current == "Default";
    renameButton->setVisible(!isRenaming() && !isDefault);
    deleteButton->setVisible(!isRenaming() && !isDefault);
}

void ProjectManagerComponent::showCurrentProject()
{
    refreshList();
    relayout();
    refreshSections();
}

void ProjectManagerComponent::refreshSections()
{
    // The page is optional; without one only this band is updated.
    if (page != nullptr)
        page->refreshSections();
}

void ProjectManagerComponent::listChanged(TNList*)
{
    const auto name = projectList->getText();
    // Saved before switching, so changes to the open project are kept.
    controller->saveProject();
    if (controller->loadProject(name, true))
    {
        relayout();
        refreshSections();
        return;
    }
    PanelServices::showMessage(
        "Error", "Project " + name + " could not be loaded: " + controller->whyProjectCannotOpen(name), this);
    refreshList(); // the project that stays open
}

void ProjectManagerComponent::buttonClicked(juce::Button* button)
{
    if (button == newButton.get())
    {
        // Tries "My Project 1" up to "My Project 500" and stops at the first name the controller
        // creates. If all 500 are taken, nothing is created and nothing is shown.
        for (int i = 1; i <= 500; ++i)
        {
            const auto name = "My Project " + juce::String(i);
            if (controller->createProject(name, true))
            {
                controller->loadProject(name, true);
                // showCurrentProject then refills the list from whichever project is current.
                showCurrentProject();
                return;
            }
            // Only a taken name is worth passing over: a folder that took no file takes no other name.
            if (!controller->isProjectNameTaken(name))
                return;
        }
    }
    else if (button == saveButton.get())
        controller->saveProject();
    else if (button == renameButton.get())
    {
        // The editor and its OK and Cancel buttons exist only while renaming; relayout hides the
        // list and the other buttons because isRenaming is now true.
        nameEditor.reset(new juce::TextEditor());
        nameEditor->setFont(sergoeFont(18.0f));
        nameEditor->setText(controller->getCurrentProjectName());
        addAndMakeVisible(nameEditor.get());
        nameEditor->grabKeyboardFocus();
        nameEditor->addListener(this);
        okButton.reset(addTextButton(this, "OK", "Rename"));
        cancelButton.reset(addTextButton(this, "Cancel", "Cancel rename"));
        relayout();
    }
    else if (button == okButton.get() || button == cancelButton.get())
    {
        // Taken as typed, with no trimming, so leading or trailing spaces are part of the new
        // name.
        const auto text = nameEditor->getText();
        const auto current = controller->getCurrentProjectName();
        // Cancel, or OK with the name unchanged, only closes the editor.
        if (button == okButton.get() && text != current)
        {
            // A name that would leave the project folder is refused before anything is renamed.
            if (!TonverraInterface::isValidProjectName(text))
            {
                const auto why = UserFileName::whyRefused(text);
                PanelServices::showMessage("Error",
                                           "A project cannot be named " + text.quoted() +
                                               (why.isNotEmpty() ? ": " + why : juce::String()) + ".",
                                           this);
                return;
            }
            // As with a refused name, a failed rename leaves the editor open for another try.
            if (!controller->renameProject(current, text))
            {
                PanelServices::showMessage(
                    "Error", "There is already a project named " + text + ". Please select a different name",
                    this);
                return;
            }
        }
        // Destroying the editor ends renaming, so the next layout brings back the list and
        // buttons.
        nameEditor.reset();
        okButton.reset();
        cancelButton.reset();
        showCurrentProject(); // a renamed project is still the current one
    }
    else if (button == deleteButton.get())
        PanelServices::askOkCancel(
            this, 0, "Delete project",
            "Are you sure you want to delete " + controller->getCurrentProjectName() + "?", this);
    else if (button == helpButton.get())
        PanelServices::openHelp(*this, "Project help", {24});
}

bool ProjectManagerComponent::dialogButtonClicked(int dialogId, int buttonIndex, bool&)
{
    // Only button index 0 of dialog 0, the delete question, acts; any other answer changes
    // nothing.
    if (dialogId == 0 && buttonIndex == 0)
    {
        // The name is read when the answer comes, not when the question was asked.
        const auto name = controller->getCurrentProjectName();
        if (!controller->deleteProject(name))
            PanelServices::showMessage("Error", "Could not delete project " + name, this);
        // Refreshed whether or not the delete worked, so the band and page show whichever project
        // is current afterwards.
        showCurrentProject();
    }
    return true;
}

void ProjectManagerComponent::textEditorReturnKeyPressed(juce::TextEditor&)
{
    // Return in the name editor acts as OK.
    buttonClicked(okButton.get());
}

void ProjectManagerComponent::projectLoaded()
{
    // A project loaded elsewhere moves the list's selection; the layout and page are left as they
    // are.
    refreshList();
}

void ProjectManagerComponent::layoutSection(int width, int x)
{
    // Stored so relayout can repeat this layout when renaming starts or ends.
    layoutWidth = width;
    buttonX = x;
    // The label column is 45% of the width after 8 pixels, and the control takes the rest less 12.
    // Example: width 300 gives e = 131 and a 157-pixel control at x 135.
    const int e = juce::roundToInt(0.45 * (width - 8));
    const int controlWidth = width - e - 12;
    // The help button follows the title's text, so the two never run into each other.
    const auto border = titleLabel->getBorderSize();
    const int titleWidth = juce::roundToInt(titleLabel->getLookAndFeel()
                                                .getLabelFont(*titleLabel)
                                                .getStringWidthFloat(titleLabel->getText())) +
                           border.getLeftAndRight() + 1;
    // The title is capped at e - 18, so the 14-pixel help button and its 2-pixel gap still end
    // before the control at 4 + e.
    titleLabel->setBounds(4, 4, juce::jmin(titleWidth, e - 18), 22);
    helpButton->setBounds(titleLabel->getRight() + 2, titleLabel->getY() + 4, 14, 14);
    const bool renaming = isRenaming();
    const bool isDefault = controller->getCurrentProjectName() == "Default";
    // Only the visible one of editor and list is placed; the other keeps its old bounds while
    // hidden.
    if (renaming)
        nameEditor->setBounds(4 + e, 4, controlWidth, 22);
    else
        projectList->setBounds(4 + e, 4, controlWidth, 22);
    projectList->setVisible(!renaming);
    newButton->setVisible(!renaming);
    saveButton->setVisible(!renaming);
    renameButton->setVisible(!renaming && !isDefault);
    deleteButton->setVisible(!renaming && !isDefault);
    if (renaming)
    {
        // OK and Cancel take the start of the button row, where New and Save are hidden during
        // renaming.
        okButton->setBounds(buttonX + 4, 4, 50, 22);
        cancelButton->setBounds(okButton->getRight() + 4, 4, 50, 22);
    }
    // All four buttons are placed 54 pixels apart from buttonX + 4, hidden ones too, so Rename and
    // Delete keep their places when shown again.
    int bx = buttonX + 4;
    for (auto* b : {newButton.get(), saveButton.get(), renameButton.get(), deleteButton.get()})
    {
        b->setBounds(bx, 4, 50, 22);
        bx = b->getRight() + 4;
    }
    // Keeps the current width and fixes the band's height at 30.
    setSize(getWidth(), 30);
    // Help target 24, the one helpButton opens, spans from the title to the Delete button.
    PanelServices::registerTarget(24, titleLabel.get(), deleteButton.get());
}
