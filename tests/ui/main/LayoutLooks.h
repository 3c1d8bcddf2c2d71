#pragma once

// Looks at the main component in both flavours, at the window layout each uses, with the layout check;
// each look's findings are gathered, and snapshots of the looks go to build/artefacts/screens/ at 1x and
// 2x.

#include "ui/main/MainUiFixture.h"

#include "support/LayoutCheck.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/SimpleControlComponent.h"

struct Flavour
{
    const char* name;
    TonverraInterface::Shell shell;
    int layout, width, height;
};

inline void PrintTo(const Flavour& flavour, std::ostream* out)
{
    *out << flavour.name;
}

inline const Flavour standaloneFlavour{"standalone", TonverraInterface::Shell::standalone, 1, 960, 690};
inline const Flavour pluginFlavour{"plugin", TonverraInterface::Shell::plugin, 2, 960, 562};

class LayoutLooks : public MainUiTest, public ::testing::WithParamInterface<Flavour>
{
protected:
    void SetUp() override
    {
        MainUiTest::SetUp();
        currentLayoutId = GetParam().layout;
        start(GetParam().shell);
        // The window's content is the main component, as in both shells.
        window = std::make_unique<juce::Component>();
        window->setSize(GetParam().width, GetParam().height);
        main = makeMain(GetParam().width, GetParam().height);
        window->addAndMakeVisible(main.get());
        pumpFor(50);
    }

    void TearDown() override
    {
        main.reset();
        window.reset();
        MainUiTest::TearDown();
    }

    // Lets asynchronous first values and first timer ticks arrive, then looks; snapshots at 1x and 2x
    // when asked.
    void look(const juce::String& what, bool snapshots = true)
    {
        main->resized();
        pumpFor(60);
        check.look(juce::String(GetParam().name) + " " + what, *main);
        if (snapshots)
        {
            writeSnapshot(snapshot(*main), "." + what.replaceCharacter(' ', '-') + "@1x");
            writeSnapshot(snapshot(*main, 2.0f), "." + what.replaceCharacter(' ', '-') + "@2x");
        }
    }

    void expectNoFindings()
    {
        const auto found = check.all();
        EXPECT_TRUE(found.empty()) << LayoutCheck::describe(found);
    }

    SimpleControlComponent& essential()
    {
        main->showPageMode(MainComponent::essentialMode);
        auto* page = dynamic_cast<SimpleControlComponent*>(main->getCurrentPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    AdvancedControlComponent& advanced()
    {
        main->showPageMode(MainComponent::advancedMode);
        auto* page = dynamic_cast<AdvancedControlComponent*>(main->getCurrentPage());
        EXPECT_NE(page, nullptr);
        return *page;
    }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<MainComponent> main;
    LayoutCheck check;
};

inline std::string flavourName(const ::testing::TestParamInfo<Flavour>& info)
{
    return info.param.name;
}
