/*
 * Fills a route list from the OutputRouteManager and sends the user's pick back to it. The
 * constructor shows a "Searching.." placeholder with id 1, and refresh returns early until the
 * manager has its first listing. The timer retries after 1 s until then and every 5 s afterwards.
 * Only after that first listing does it listen to the list, so the placeholder cannot be picked as
 * a route. Route items take ids from 2, because a combo box cannot use id 0 and id 1 is the
 * placeholder.
 */
#include "ui/sections/MIDIOutputListManager.h"

#include "app/TonverraInterface.h"
#include "app/midiout/OutputRouteManager.h"
#include "ui/toolkit/TNList.h"

MIDIOutputListManager::MIDIOutputListManager(MainComponent* m, TonverraInterface* controller, TNList* l)
    : main(m), routes(controller->getOutputRouteManager()), list(l)
{
    list->comboBox->clear(juce::dontSendNotification);
    list->selectionList->clear();
    list->comboBox->addItem("Searching..", 1);
    list->selectionList->addItem("Searching..", 1);
    list->setSelectedId(1, false);
    {
        const juce::ScopedLock sl(lock);
        refresh();
    }
    // If the first refresh already succeeded, firstRefresh is false and the timer restarts at 5 s.
    startTimer(firstRefresh ? 1000 : 5000);
    if (main != nullptr)
        main->addObserver(this);
}

MIDIOutputListManager::~MIDIOutputListManager()
{
    stopTimer();
    if (main != nullptr)
        main->removeObserver(this);
}

void MIDIOutputListManager::refresh()
{
    if (routes == nullptr)
        return;
    const juce::ScopedLock routeLock(routes->getLock());
    if (routes->isAwaitingFirstListing())
        return;
    if (firstRefresh)
    {
        list->addListener(this);
        firstRefresh = false;
        startTimer(5000);
    }
    const auto found = routes->getRoutes();
    list->comboBox->clear(juce::dontSendNotification);
    list->selectionList->clear();
    for (size_t i = 0; i < found.size(); ++i)
    {
        list->comboBox->addItem(found[i].name, (int)i + 2);
        list->selectionList->addItem(found[i].name, (int)i + 2);
    }
    list->setSelectedItemIndex(routes->getCurrentRouteIndex(), false);
}

void MIDIOutputListManager::listChanged(TNList*)
{
    const juce::ScopedLock sl(lock);
    bool selected = false;
    {
        const juce::ScopedLock routeLock(routes->getLock());
        selected = routes->selectRouteByName(list->getText());
    }
    // If no route matches the chosen name, the list is rebuilt from the current routes.
    if (!selected)
        refresh();
}

void MIDIOutputListManager::timerCallback()
{
    const juce::ScopedLock sl(lock);
    refresh();
}
