#pragma once

#include "instruments/BuiltinPlugin.h"
#include "instruments/LoadSampleBankThread.h"

#include <memory>

// The built-in "Test Piano": a sampler instrument whose embedded piano bank is loaded on a worker thread
// the first time it is chosen, or taken from another Test Piano of the process that holds it already.
// It renders silence until the bank is installed.
//
// Threading: message thread only; the destructor stops a loader that is still running, which ends
// within one sound.
class TestPianoPlugin : public BuiltinPlugin
{
public:
    TestPianoPlugin();
    ~TestPianoPlugin() override;

    VSTHostProcessor::Ptr createProcessor() override;

    // Whether the bank is still being loaded.
    bool isLoading() const { return loader != nullptr && loader->isThreadRunning(); }

private:
    std::unique_ptr<LoadSampleBankThread> loader;
    VSTHostProcessor::Ptr processor;
};
