#pragma once

#include "hosting/vst2/Vst2Abi.h"

class AudioEffect;

// The editor of an effect: the effect owns it and routes the host's editor requests to it.
//
// Threading: the host's user-interface thread.
class AEffEditor
{
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;

    /** Places the editor in the host's window (an X11 window id on Linux). */
    virtual bool open(void* parentWindow)
    {
        systemWindow = parentWindow;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    /** Points rect at the editor's rectangle, which stays valid while the editor lives. */
    virtual bool getRect(ERect** rect) { return false; }
    virtual void idle() {}
    virtual bool onKeyDown(VstKeyCode& keyCode) { return false; }
    virtual bool onKeyUp(VstKeyCode& keyCode) { return false; }
    virtual bool setKnobMode(VstInt32 mode) { return false; }

    AudioEffect* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};
