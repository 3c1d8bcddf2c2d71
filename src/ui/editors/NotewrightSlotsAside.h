#pragma once

#include "app/TonverraInterfaceObserver.h"
#include "processing/MidiProcessor.h"

#include <array>

class TonverraInterface;

// The Notewright chain slots 1 to 3 as the user had them when the Notewright editor opened. They are
// taken aside, and the slots emptied, so that the edited script plays alone; giving them back puts
// them into the slots again. A slot that something else filled meanwhile, and every slot after a
// project load, is left as it is.
//
// Threading: message thread only.
class NotewrightSlotsAside : private TonverraInterfaceObserver
{
public:
    static constexpr int slots = 3;

    explicit NotewrightSlotsAside(TonverraInterface& controller);
    ~NotewrightSlotsAside() override;

    // Gives the slots back. editorsSlotOne is what the editor left in slot 1 (null for nothing); with
    // keepSlotOne it stays there as the user's choice.
    void giveBack(const MidiProcessor* editorsSlotOne, bool keepSlotOne);

private:
    void projectLoaded() override;

    TonverraInterface& controller;
    std::array<MidiProcessor::Ptr, slots> kept;
    bool given = false;
};
