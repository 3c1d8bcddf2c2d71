#pragma once

#include "ui/toolkit/TNComponent.h"

#include <memory>
#include <set>
#include <vector>

class QVLogoComponent;
class ScalableSVG;
class TNCPUUsageCompoenent;
class TNSwitchButton;
class TNUpdateChecker;
class TonverraInterface;
class TooltipComponent;

// Told when an editor mode or the plug-in manager page is being closed.
class MainComponentObserver
{
public:
    virtual ~MainComponentObserver() = default;
    virtual void editorModeClosed(TNComponent* closing) {}
};

// The pages a main component offers, by page mode id, with their tab titles.
struct PageList
{
    struct Entry
    {
        int id;
        juce::String title;
    };
    std::vector<Entry> entries;

    // {2 "Essentials", 3 "Advanced", 9 "Plugins"}: what both deliverables show.
    static PageList standard();
};

// The one content component of the standalone window and of the plug-in editor: header with logos,
// version, page tabs, update toggle and help button; the page area; the tooltip line and CPU meter. It
// runs the start-up sequence (the agreement page until the agreement is accepted), switches pages and
// editor modes, and its 33 ms timer is the message-thread heartbeat that drives the controller and shows
// the controller's notices of failures.
//
// Threading: message thread only.
class MainComponent : public TNComponent, private juce::Timer, private juce::Button::Listener
{
public:
    // Page modes; the ids of a PageList are page modes.
    enum Mode
    {
        noneMode = 0,
        startupMode = 1,
        essentialMode = 2,
        advancedMode = 3,
        editorMode = 8,
        pluginsMode = 9
    };

    MainComponent(TonverraInterface* controller, const PageList& pages);
    ~MainComponent() override;

    void startup();
    // The agreement page calls it once the agreement was accepted.
    void continueStartup();
    void startFirstPage();
    void showPageMode(int id);
    void setPage(TNComponent* page);
    TNComponent* createPage(int id);

    void showEditorMode(TNComponent* mode);
    void closeEditorMode();

    // The pages call it when they are built; at most one automatic update check runs per main component.
    void startAutoUpdateCheck(juce::Component* dialogOwner);

    void addObserver(MainComponentObserver* observer) { observers.insert(observer); }
    void removeObserver(MainComponentObserver* observer) { observers.erase(observer); }

    TonverraInterface* getController() const { return controller; }
    int getPageMode() const { return pageMode; }
    int getPreviousPageMode() const { return previousPageMode; }
    TNComponent* getCurrentPage() const { return currentPage; }
    TNComponent* getParkedPage() const { return parkedPage; }
    bool isHeartbeatRunning() const { return isTimerRunning(); }
    juce::TextButton* getPageTab(int index) const { return pageTabs[(size_t)index].get(); }
    int getNumPageTabs() const { return (int)pageTabs.size(); }
    juce::TextButton* getEditorModeTab() const { return editorModeTab.get(); }
    TNSwitchButton* getUpdateToggle() const { return updateToggle.get(); }
    juce::TextButton* getHelpButton() const { return helpButton.get(); }
    TNUpdateChecker& getUpdateChecker() { return *updateChecker; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    // One heartbeat, as the timer gives it.
    void timerCallback() override;
    void buttonClicked(juce::Button* button) override;

private:
    void addPageButton(const juce::String& title, int id);
    // The controller's notices of failures, each in a dialog over the window.
    void showUserNotices();
    static juce::String modeName(int id);

    TonverraInterface* const controller;
    bool autoUpdateCheckPending = true;
    std::unique_ptr<TooltipComponent> tooltipLine;
    std::unique_ptr<juce::Label> versionLabel;
    std::unique_ptr<QVLogoComponent> makerLogo;
    std::unique_ptr<ScalableSVG> editionLogo;
    std::unique_ptr<TNCPUUsageCompoenent> cpuMeter;
    std::unique_ptr<juce::TextButton> editorModeTab, helpButton;
    std::unique_ptr<TNSwitchButton> updateToggle;
    std::vector<std::unique_ptr<juce::TextButton>> pageTabs;
    std::vector<int> pageIds;
    int defaultPageId = 0;
    TNComponent* currentPage = nullptr;
    TNComponent* parkedPage = nullptr;
    int pageMode = startupMode;
    int previousPageMode = noneMode;
    std::set<MainComponentObserver*> observers;
    std::unique_ptr<TNUpdateChecker> updateChecker;
};

// Opens the maker's page of this product in the default browser.
void openProductWebPage();
// Draws d stretched into (x, y, w, h) at the given opacity.
void drawDrawableStretched(juce::Graphics& g, juce::Drawable& d, float x, float y, float w, float h,
                           float opacity);
// "<< none >>": the entry for no device in the audio device lists.
juce::String makeNoneItemText();
