#pragma once

#include "engine/media/MediaInterfaces.h"

class TactusEngine;

// The engine's ready state as a medium asks for it. The engine is ready from the end of its
// construction on, and this adapter is made only from a constructed engine.
//
// Threading: any thread.
class EngineMediaState : public MediaEngine
{
public:
    explicit EngineMediaState(const TactusEngine&) {}

    bool isReady() override { return true; }
};
