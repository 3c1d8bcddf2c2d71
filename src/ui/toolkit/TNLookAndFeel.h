#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

class ResourceArchive;

// The edition's primary theme colour; dialog buttons, ticked tick boxes, the CPU meter and the text-editor
// highlight use it. Set by every TNLookAndFeel that is constructed.
extern juce::Colour accentColour;

// The program's appearance: embedded fonts, drawn buttons, thumbs and arrows recoloured by the edition's
// theme, and the program's colours for menus, combo boxes, tooltips, alerts and text editors.
//
// Threading: message thread only; the typefaces are loaded lazily on first request.
class TNLookAndFeel : public juce::LookAndFeel_V2
{
public:
    explicit TNLookAndFeel(ResourceArchive* resources);
    ~TNLookAndFeel() override;

    ResourceArchive* getResources() const { return resources; }

    // How strongly a button that cannot be pressed is drawn, image and caption alike.
    static constexpr float disabledOpacity = 0.4f;

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& font) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                     bool isEnabled, bool shouldDrawButtonAsHighlighted,
                     bool shouldDrawButtonAsDown) override;

    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSizeWithOptions(const juce::String& text, bool isSeparator, int standardHeight,
                                              int& idealWidth, int& idealHeight,
                                              const juce::PopupMenu::Options& options) override;
    void drawPopupMenuItemWithOptions(juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                      const juce::PopupMenu::Item& item,
                                      const juce::PopupMenu::Options& options) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox&) override;
    // Names a combo box whose items are file names or paths, which keep their letter case.
    static void markAsFileNames(juce::ComboBox& box);
    // Lets a combo box draw a chosen item that is too long for it up to this much narrower, on one line at
    // the size of the other boxes' items, before it cuts the item short.
    static void letSqueeze(juce::ComboBox& box, float minimumHorizontalScale);
    // How much narrower such a box draws an item that, shortened, would read like another item: as narrow
    // as its face still reads well.
    static constexpr float tightestSqueeze = 0.5f;
    // Tells a combo box how many characters at the end of each item (by id) tell it from its namesakes:
    // a chosen item too long for the box is shortened before that end, which stays readable.
    static void keepEndsReadable(juce::ComboBox& box, const std::map<int, int>& keptLengthById);
    juce::Label* createComboBoxTextBox(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    void drawLabel(juce::Graphics&, juce::Label&) override;
    // A label's text as it is drawn: shortened with "..." where it does not fit, what tells a combo box's
    // item from its namesakes kept readable.
    juce::String getShownText(juce::Label&);
    // A label's text is drawn in its face at the label's own height.
    juce::Font getLabelFont(juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                          juce::Slider&) override;
    int getSliderThumbRadius(juce::Slider&) override;
    // Where a linear slider's thumb is drawn for a position along its track, and the font of the value
    // shown on the thumb. Every value of the slider's range fits its thumb whole: a horizontal thumb
    // grows longer, a vertical one shows its value smaller.
    virtual juce::Rectangle<int> getThumbBounds(juce::Slider&, int x, int y, int width, int height,
                                                float sliderPos);
    virtual juce::Font getThumbFont(juce::Slider&);
    void drawRotarySlider(juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    void drawTableHeaderBackground(juce::Graphics&, juce::TableHeaderComponent&) override;

private:
    juce::Typeface::Ptr loadTypeface(const char* entryName);
    int getThumbLength(juce::Slider&);
    static void drawThumb(juce::Graphics&, juce::Drawable& thumb, juce::Rectangle<int> area);

    ResourceArchive* resources;
    std::unique_ptr<juce::Drawable> sliderThumbNormal, sliderThumbDisabled, buttonNormal, buttonGreenNormal,
        buttonDisabled, downArrowNormal, downArrowDown;
    juce::Typeface::Ptr bebasTypeface, sergoeTypeface;
    // Set while a menu of file names or paths is measured or drawn: getPopupMenuFont keeps their case.
    bool fileNameMenu = false;
};
