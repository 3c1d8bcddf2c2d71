/*
 * Keeps the user's chain slots 1 to 3 while the Notewright editor runs. The constructor moves each
 * slot into kept and empties it, and giveBack restores them at most once. A project load seen in
 * between sets given, so nothing is put back over the loaded project.
 */
#include "ui/editors/NotewrightSlotsAside.h"

#include "app/TonverraInterface.h"

NotewrightSlotsAside::NotewrightSlotsAside(TonverraInterface& c) : controller(c)
{
    for (int k = 1; k <= slots; ++k)
    {
        kept[(size_t)(k - 1)] = controller.getMidiProcessor(k);
        controller.setMidiProcessor(nullptr, k);
    }
    controller.addObserver(this);
}

NotewrightSlotsAside::~NotewrightSlotsAside()
{
    controller.removeObserver(this);
}

void NotewrightSlotsAside::projectLoaded()
{
    // The loaded project's slots are the user's now.
    given = true;
}

void NotewrightSlotsAside::giveBack(const MidiProcessor* editorsSlotOne, bool keepSlotOne)
{
    if (given)
        return;
    given = true;
    for (int k = 1; k <= slots; ++k)
    {
        if (k == 1 && keepSlotOne)
        {
            controller.forgetKeptNotewrightState(1); // the editor's script is the user's choice
            continue;
        }
        const auto current = controller.getMidiProcessor(k);
        // A slot is restored only if it still holds what the editor left there: slot 1 the
        // editor's script, slots 2 and 3 nothing.
        if (current.get() == (k == 1 ? editorsSlotOne : nullptr))
            controller.setMidiProcessor(kept[(size_t)(k - 1)].get(), k);
    }
}
