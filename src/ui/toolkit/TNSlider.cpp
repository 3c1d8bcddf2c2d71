/*
 * Steps a framework slider with two arrow buttons: a click moves it one interval through
 * buttonClicked. A timer, started at construction with a period set by the slider's range, polls
 * the buttons and repeats the step while one is held. Values change with asynchronous
 * notification, so slider listeners hear of them later on the message thread.
 */
#include "ui/toolkit/TNSlider.h"

#include "ui/toolkit/TNSelectionList.h"

TNSlider::TNSlider(ResourceArchive* resources, double minimum, double maximum, double interval)
    : slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft)
{
    leftButton = makeArrowButton(resources, "lb", "leftarrow");
    rightButton = makeArrowButton(resources, "rb", "rightarrow");
    leftButton->addListener(this);
    rightButton->addListener(this);
    slider.setRange(minimum, maximum, interval);
    addAndMakeVisible(leftButton.get());
    addAndMakeVisible(rightButton.get());
    addAndMakeVisible(slider);
    startTimer(repeatPeriodFor(minimum, maximum, interval));
}

TNSlider::~TNSlider()
{
    stopTimer();
}

int TNSlider::repeatPeriodFor(double minimum, double maximum, double interval)
{
    // Example: range 0 ... 100 in steps of 1 gives 100 steps, capped at 30, so the timer fires
    // every 33 ms; a range of 5 steps gives 200 ms.
    const int steps = juce::jlimit(1, 30, (int)((maximum - minimum) / interval));
    return 1000 / steps;
}

void TNSlider::resized()
{
    const int h = getHeight();
    const auto arrow = leftButton->getNormalImage()->getDrawableBounds();
    const int buttonWidth = (int)(h * (arrow.getWidth() / arrow.getHeight()));
    const int gap = juce::roundToInt(0.1 * h);
    leftButton->setBounds(0, 0, buttonWidth, h);
    rightButton->setBounds(getWidth() - buttonWidth, 0, buttonWidth, h);
    slider.setBounds(buttonWidth + gap, 0, getWidth() - 2 * (buttonWidth + gap), h);
}

void TNSlider::step(float stepDirection)
{
    slider.setValue(slider.getValue() + stepDirection * slider.getInterval(), juce::sendNotificationAsync);
}

void TNSlider::buttonClicked(juce::Button* button)
{
    if (button == leftButton.get())
        step(-1.0f);
    else if (button == rightButton.get())
        step(1.0f);
}

void TNSlider::timerCallback()
{
    if (heldButton != nullptr && heldButton->isDown())
    {
        heldTime += getTimerInterval();
    }
    else
    {
        heldButton = nullptr;
        heldTime = 0;
        direction = 0.0f;
    }

    // A newly pressed arrow restarts the hold count, so pressing the other arrow does not inherit
    // the first one's time.
    if (leftButton->isDown() && heldButton != leftButton.get())
    {
        direction = -1.0f;
        heldTime = 0;
        heldButton = leftButton.get();
    }
    else if (rightButton->isDown() && heldButton != rightButton.get())
    {
        direction = 1.0f;
        heldTime = 0;
        heldButton = rightButton.get();
    }

    if (direction != 0.0f && heldTime > 250)
        step(direction);
}
