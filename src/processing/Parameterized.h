#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A reference-counted object with a name, programs and parameters. Every operation has a
// harmless default so that a derived class overrides only what it offers.
//
// Threading: the reference count is atomic, so pointers may be copied on any thread; the
// parameter operations belong to whichever thread the derived class documents.
class Parameterized : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Parameterized>;

    /** Parameter kinds answered by getParameterKind. */
    enum ParameterKind
    {
        numericParameter = 0, // a knob, or a list when it has item texts
        textParameter = 1,
        fileParameter = 2
    };

    ~Parameterized() override = default;

    virtual juce::String getName() { return {}; }
    virtual juce::String getDescription() { return {}; }

    virtual int getNumPrograms() { return 0; }
    virtual void getProgramNames(juce::StringArray& names) {}
    virtual juce::String getProgramName(int index) { return {}; }
    virtual int getCurrentProgram() { return 0; }
    virtual void setCurrentProgram(int index) {}

    /** Fills indices with the parameters of a display group; false when there are no groups. */
    virtual bool getParameterIndicesInGroup(int group, std::vector<int>& indices) { return false; }
    virtual void getParameterNames(juce::StringArray& names) {}
    virtual juce::String getParameterName(int index) { return {}; }
    virtual double getParameterValue(int index) { return 0.0; }
    virtual int getParameterKind(int index) { return numericParameter; }
    /** Leaves the outputs untouched when the parameter has no range of its own. */
    virtual void getParameterRange(int index, double& min, double& max, double& step) {}
    virtual juce::String getParameterText(int index) { return {}; }
    virtual juce::String getParameterLabel(int index) { return {}; }
    virtual void setParameterValue(int index, double value) {}
    virtual void setParameterText(int index, const juce::String& text) {}
};
