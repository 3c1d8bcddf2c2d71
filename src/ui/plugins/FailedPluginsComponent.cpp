#include "ui/plugins/FailedPluginsComponent.h"

#include "core/ProductInfo.h"
#include "ui/toolkit/TNFonts.h"
#include "ui/toolkit/TNLookAndFeel.h"

namespace
{
// The explanation wraps onto the lines its height holds, so that a long file name never cuts the
// reason short.
class ExplanationLabel : public juce::Label
{
public:
    void paint(juce::Graphics& g) override
    {
        const auto font = getFont();
        g.setFont(font);
        g.setColour(findColour(textColourId));
        const int lines = juce::jmax(1, (int)((float)getHeight() / font.getHeight()));
        g.drawFittedText(getText(), getLocalBounds(), juce::Justification::centredLeft, lines, 1.0f);
    }
};

// Four lines: a file name and the reason the system gave.
constexpr int explanationHeight = 92;
} // namespace

FailedPluginsComponent::FailedPluginsListModel::FailedPluginsListModel(const juce::StringArray& failedFiles,
                                                                       const juce::StringArray& crashedFiles,
                                                                       const PluginFailureReasons& why,
                                                                       juce::Label* label)
    : failed(failedFiles), crashed(crashedFiles), reasons(why), explanation(label)
{
}

juce::String FailedPluginsComponent::FailedPluginsListModel::explain(int row) const
{
    const bool isFailed = row < failed.size();
    const auto entry = isFailed ? failed[row] : crashed[row - failed.size()];
    // An absolute path is named by its file; anything else is shown whole.
    const auto name = juce::File::isAbsolutePath(entry) ? juce::File(entry).getFileName() : entry;
    const auto reason = reasons.find(entry);
    if (!isFailed) // one that hung has its own reason
        return name + ": " +
               (reason != reasons.end() ? reason->second : juce::String("Crashed when opening"));
    return name + ": Failed to load or Unsupported plugin format or not " + getWordSizeText() +
           (reason != reasons.end() ? ": " + reason->second : juce::String());
}

void FailedPluginsComponent::FailedPluginsListModel::paintListBoxItem(int row, juce::Graphics& g, int width,
                                                                      int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;
    g.fillAll(selected ? accentColour : juce::Colour(0x00ffffff));
    g.setFont(juce::Font("sergoe", "Regular", 18.0f));
    g.setColour(selected ? juce::Colours::white : juce::Colour(0xff555555));
    // A long path is drawn a little narrower rather than cut.
    g.drawFittedText(row < failed.size() ? failed[row] : crashed[row - failed.size()], 0, 0, width, height,
                     juce::Justification::centredLeft, 1, 0.75f);
    if (selected && explanation != nullptr)
        explanation->setText(explain(row), juce::dontSendNotification);
}

FailedPluginsComponent::FailedPluginsComponent(ResourceArchive* archive, const juce::StringArray& failed,
                                               const juce::StringArray& crashed,
                                               const PluginFailureReasons& reasons)
    : TNComponent(archive)
{
    explanation = std::make_unique<ExplanationLabel>();
    // In the running-text face: the title face has capitals only, and a file name's case is part of it.
    explanation->setFont(sergoeFont(20.0f));
    explanation->setColour(juce::Label::textColourId, accentColour);
    addAndMakeVisible(explanation.get());
    model = std::make_unique<FailedPluginsListModel>(failed, crashed, reasons, explanation.get());
    list = std::make_unique<juce::ListBox>("failed", model.get());
    list->setColour(juce::ListBox::backgroundColourId, juce::Colours::white);
    addAndMakeVisible(list.get());
    list->updateContent();
    list->selectRow(0);
    // The first row is selected: say at once what became of it.
    if (model->getNumRows() > 0)
        explanation->setText(model->explain(0), juce::dontSendNotification);
    closeButton.reset(addTextButton(this, "Close", "Close"));
    setSize(600, 400);
}

FailedPluginsComponent::~FailedPluginsComponent()
{
    list->setModel(nullptr);
}

void FailedPluginsComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    list->setBounds(5, 0, w - 10, h - 37 - explanationHeight - 5);
    explanation->setBounds(5, h - 32 - explanationHeight, w - 10, explanationHeight);
    closeButton->setBounds((w - 100) / 2, h - 27, 100, 22);
}

void FailedPluginsComponent::buttonClicked(juce::Button* button)
{
    if (button == closeButton.get())
        delete this;
}
