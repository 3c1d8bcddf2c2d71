// Plug-ins that share a name (the variants of one plug-in in a suite) read apart in the effect list of
// both pages, and a choice the program does not find says so there, as the neighbour boxes read: a name too
// long for its box is shortened before what tells it from its namesakes, which stays readable.

#include "app/SettingsFile.h"
#include "support/DebiansPlugins.h"
#include "support/TestPaths.h"
#include "ui/main/AdvancedControlComponent.h"
#include "ui/main/LayoutLooks.h"
#include "ui/main/MainUiFixture.h"
#include "ui/main/SimpleControlComponent.h"
#include "ui/main/SimpleSection.h"
#include "ui/sections/OutputSectionComponent.h"
#include "ui/toolkit/TNLabel.h"
#include "ui/toolkit/TNList.h"
#include "ui/toolkit/TNLookAndFeel.h"

#include <tuple>

namespace
{
const juce::File lspFolder = debiansPluginFolder.getChildFile("lsp-plugins");

juce::String twin(const char* variant)
{
    return juce::String(TN_VST_FIXTURE_DIR) + "/fx_twin_" + variant + ".so";
}

juce::String lspCompressor(const char* variant)
{
    return lspFolder.getChildFile("sc-mb-compressor-" + juce::String(variant) + ".so").getFullPathName();
}

class SameNamedPluginsDisplay : public MainUiTest
{
protected:
    // A controller whose settings show these plug-in files, with the project naming the plug-in of the
    // file "chosen" (not among them) as the effect.
    void startWithChoiceNotFound(TonverraInterface::Shell shell, const juce::StringArray& files,
                                 const juce::String& chosen)
    {
        const auto found = describeKeepingLoaded(chosen);
        ASSERT_EQ(found.size(), 1);
        const auto choice = *found[0];
        juce::KnownPluginList shown;
        for (const auto& file : files)
            for (auto* d : describeKeepingLoaded(file))
                shown.addType(*d);
        startWithListed(shell, shown);
        controller().setProjectValue("effectplugin64", choice.name + " (VST)");
        controller().setProjectValue("effectpluginfile64", choice.fileOrIdentifier);
        controller().setProjectValue("effectpluginuid64", juce::String(choice.uniqueId));
        fixture->start(true);
    }

    // A controller whose settings show these plug-ins; started by the caller.
    void startWithListed(TonverraInterface::Shell shell, const juce::KnownPluginList& listed)
    {
        const auto xml = listed.createXml()->toString();
        fixture.reset();
        fixture = std::make_unique<ControllerFixture>(shell, 10,
                                                      [xml](const TemporaryHome& home)
                                                      {
                                                          juce::PropertySet settings;
                                                          settings.setValue("selectedplugins64", xml);
                                                          settings.setValue("updatecheck", false);
                                                          SettingsFile(home.settingsFile()).write(settings);
                                                      });
    }

    // The effect list of the page shown, its neighbour box and the section it is in.
    static std::tuple<TNList*, TNList*, juce::Component*> effectListOf(MainComponent& main)
    {
        if (auto* page = dynamic_cast<SimpleControlComponent*>(main.getCurrentPage()))
            return {page->effectList.get(), page->instrumentList.get(), page->outputSection.get()};
        if (auto* advanced = dynamic_cast<AdvancedControlComponent*>(main.getCurrentPage()))
            return {advanced->effectSection->pluginList.get(), advanced->effectSection->programList.get(),
                    advanced->effectSection.get()};
        return {};
    }

    // The chosen item as the box draws it.
    static juce::String shownTextOf(TNList& list)
    {
        for (auto* child : list.comboBox->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                if (auto* look = dynamic_cast<TNLookAndFeel*>(&label->getLookAndFeel()))
                    return look->getShownText(*label);
        return {};
    }

    static juce::StringArray itemsOf(TNList& list)
    {
        juce::StringArray texts;
        for (int i = 0; i < list.comboBox->getNumItems(); ++i)
            texts.add(list.comboBox->getItemText(i));
        return texts;
    }
};

TEST_F(SameNamedPluginsDisplay, VariantsReadApartAndAChoiceNotFoundIsNamedOnBothPages)
{
    // Debian's LSP set, when it is installed: its longest names; else two variants of a test plug-in.
    const bool lsp = juce::File(lspCompressor("stereo")).existsAsFile();
    const juce::StringArray shown = lsp ? juce::StringArray{twin("left"), twin("right"), lspCompressor("lr"),
                                                            lspCompressor("mono"), lspCompressor("ms")}
                                        : juce::StringArray{twin("left")};
    const auto chosen = lsp ? lspCompressor("stereo") : twin("right");
    const juce::String notFound =
        lsp ? "Not found: Sidechain Multiband Compressor (sc-mb-compressor-stereo.so)"
            : "Not found: TN Twin (fx_twin_right.so)";
    const juce::StringArray variants =
        lsp ? juce::StringArray{"Sidechain Multiband Compressor, LeftRight (VST)",
                                "Sidechain Multiband Compressor, MidSide (VST)",
                                "Sidechain Multiband Compressor, Mono (VST)", "TN Twin, Left (VST)",
                                "TN Twin, Right (VST)"}
            : juce::StringArray{"TN Twin (VST)"};

    for (const auto& flavour : {standaloneFlavour, pluginFlavour})
        for (const auto mode : {MainComponent::essentialMode, MainComponent::advancedMode})
        {
            const bool essentials = mode == MainComponent::essentialMode;
            const auto where = juce::String(flavour.name) + (essentials ? "-essentials" : "-advanced");
            SCOPED_TRACE(where);
            currentLayoutId = flavour.layout;
            startWithChoiceNotFound(flavour.shell, shown, chosen);
            auto main = makeMain(flavour.width, flavour.height);
            main->showPageMode(mode);
            pumpFor(20);
            const auto [list, neighbour, section] = effectListOf(*main);
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(controller().getHostedProcessor(false), nullptr);
            EXPECT_EQ(list->getText(), notFound);
            // Shortened where it must be, it keeps what tells it from its namesakes readable.
            EXPECT_TRUE(shownTextOf(*list).endsWith(notFound.fromLastOccurrenceOf(" (", true, false)))
                << shownTextOf(*list);
            EXPECT_EQ(comboReadsLike(*list->comboBox, *neighbour->comboBox), "")
                << list->getWidth() << " px for " << list->getText();
            const auto items = itemsOf(*list);
            for (const auto& variant : variants)
                EXPECT_TRUE(items.contains(variant)) << variant << " in " << items.joinIntoString(", ");

            for (float scale : {1.0f, 2.0f})
                writeSnapshot(snapshot(*section, scale),
                              "-" + where + "-not-found-" + juce::String((int)scale) + "x");
            if (!essentials)
            {
                // Photographed as soon as it shows: its window may close again when the display gives
                // another window the focus.
                list->comboBox->showPopup();
                juce::Component::SafePointer<juce::Component> menu;
                pumpUntil(
                    [&]
                    {
                        menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
                        return menu != nullptr && menu->isShowing();
                    },
                    5000);
                ASSERT_NE(menu, nullptr);
                for (float scale : {1.0f, 2.0f})
                    writeSnapshot(snapshot(*menu, scale),
                                  "-" + where + "-menu-" + juce::String((int)scale) + "x");
                juce::PopupMenu::dismissAllActiveMenus();
                pumpUntil(
                    [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; },
                    5000);
            }

            // Chosen, a variant reads apart from its namesakes in the box too.
            const auto longest = variants[0];
            list->setSelectedItemIndex(items.indexOf(longest), true);
            ASSERT_NE(controller().getHostedProcessor(false), nullptr);
            EXPECT_EQ(list->getText(), longest);
            EXPECT_TRUE(shownTextOf(*list).endsWith(longest.fromFirstOccurrenceOf(", ", true, false)))
                << shownTextOf(*list);
            EXPECT_EQ(comboReadsLike(*list->comboBox, *neighbour->comboBox), "") << list->getText();
            for (float scale : {1.0f, 2.0f})
                writeSnapshot(snapshot(*section, scale),
                              "-" + where + "-chosen-" + juce::String((int)scale) + "x");
            main.reset();
        }
}

// Whether a shown text could stand for an item, as a reader takes it: its runs between "..." appear in
// the item in their order, the first at the item's start unless the shown text starts with "...", the
// last at its end unless it ends with "..."; one shown whole stands for itself. The box's face shows capitals
// only: letter case tells nothing apart.
bool couldStandFor(const juce::String& shown, const juce::String& item)
{
    const auto text = item.toUpperCase();
    auto runs = juce::StringArray::fromTokens(shown.toUpperCase().replace("...", "\n"), "\n", {});
    if (runs.size() == 1)
        return text == runs[0];
    int at = 0;
    for (int r = 0; r < runs.size(); ++r)
    {
        const auto& run = runs[r];
        const bool first = r == 0, last = r == runs.size() - 1;
        if (first && !text.startsWith(run))
            return false;
        if (last)
            return text.length() - run.length() >= at && text.endsWith(run);
        const int found = first ? 0 : text.indexOf(at, run);
        if (found < 0)
            return false;
        at = found + run.length();
    }
    return true;
}

// Debian's LSP, DPF and ZynAddSubFX effects, and copies of each in a second folder: with a plug-in chosen
// (the box shares its row with "Show"), each item of the Amp/Effect box of either page, shown at the box's
// width, could stand for that item only, and fits the box.
TEST_F(SameNamedPluginsDisplay, EveryEffectOfDebiansPluginsAndTheirCopiesReadsApartInTheBox)
{
    if (!lspFolder.isDirectory())
        GTEST_SKIP() << "lsp-plugins-vst is not installed";
    juce::Array<juce::PluginDescription> effects;
    for (const auto& d : describeEveryPluginIn(debiansPluginFolder))
        if (!d.isInstrument)
            effects.add(d);

    for (const bool copies : {false, true})
        for (const auto& flavour : {standaloneFlavour, pluginFlavour})
            for (const auto mode : {MainComponent::essentialMode, MainComponent::advancedMode})
            {
                juce::KnownPluginList listed;
                for (const auto& d : effects)
                {
                    listed.addType(d);
                    auto copy = d;
                    copy.fileOrIdentifier = "/home/me/.vst/" + juce::File(d.fileOrIdentifier).getFileName();
                    if (copies)
                        listed.addType(copy);
                }
                const bool essentials = mode == MainComponent::essentialMode;
                const auto where = juce::String(flavour.name) + (essentials ? "-essentials" : "-advanced") +
                                   (copies ? "-copies" : "");
                SCOPED_TRACE(where);
                currentLayoutId = flavour.layout;
                startWithListed(flavour.shell, listed);
                fixture->start(true);
                auto main = makeMain(flavour.width, flavour.height);
                main->showPageMode(mode);
                pumpFor(20);
                const auto [list, neighbour, section] = effectListOf(*main);
                ASSERT_NE(list, nullptr);
                auto& box = *list->comboBox;
                ASSERT_GE(box.getNumItems(), listed.getNumTypes());
                // The longest name, from its own folder (its copy's file is not there to load).
                const auto isLongest = [](const juce::String& item)
                {
                    return item.startsWith("Sidechain Multiband Compressor, ") &&
                           (item.contains("LeftRight") || item.contains("-lr.so"));
                };
                for (int i = 0; i < box.getNumItems(); ++i)
                    if (const auto item = box.getItemText(i); isLongest(item) && !item.contains(".vst/"))
                        list->setSelectedItemIndex(i, true);
                ASSERT_NE(controller().getHostedProcessor(false), nullptr);
                pumpFor(20);
                juce::Label* label = nullptr;
                for (auto* child : box.getChildren())
                    if (auto* l = dynamic_cast<juce::Label*>(child))
                        label = l;
                ASSERT_NE(label, nullptr);
                auto& look = dynamic_cast<TNLookAndFeel&>(label->getLookAndFeel());
                const auto items = itemsOf(*list);
                juce::StringArray alike;
                for (int i = 0; i < box.getNumItems(); ++i)
                {
                    box.setSelectedId(box.getItemId(i), juce::dontSendNotification);
                    const auto item = box.getText(), shown = shownTextOf(*list);
                    EXPECT_TRUE(couldStandFor(shown, item)) << shown << " for " << item;
                    for (const auto& other : items)
                        if (other != item && couldStandFor(shown, other))
                        {
                            alike.add(item);
                            ADD_FAILURE() << shown << " stands for " << item << " and " << other;
                            break;
                        }
                    // As drawn: as narrow as the label lets it be, it fits the label.
                    const float squeeze =
                        std::min(label->getMinimumHorizontalScale(), TNLookAndFeel::tightestSqueeze);
                    const float room = (float)(label->getWidth() - label->getBorderSize().getLeftAndRight());
                    EXPECT_LE(look.getLabelFont(*label).getStringWidthFloat(shown) *
                                  (squeeze > 0.0f ? squeeze : 1.0f),
                              room + 1.0f)
                        << shown;
                }
                EXPECT_EQ(alike.size(), 0) << "of " << items.size() << " items at " << label->getWidth()
                                           << " px: " << alike.joinIntoString("; ");
                // Seen with the longest name (and its copy).
                int seen = 0;
                for (int i = 0; i < box.getNumItems(); ++i)
                    if (isLongest(box.getItemText(i)))
                    {
                        box.setSelectedId(box.getItemId(i), juce::dontSendNotification);
                        ++seen;
                        for (float scale : {1.0f, 2.0f})
                            writeSnapshot(snapshot(*section, scale), "-" + where + "-" + juce::String(seen) +
                                                                         "-" + juce::String((int)scale) +
                                                                         "x");
                    }
                EXPECT_EQ(seen, copies ? 2 : 1);
                main.reset();
            }
}
} // namespace
