#pragma once

// Lets the user stop a plug-in scan: the scans ask it between steps and while they wait for a child.
//
// Threading: asked on the scan's worker thread; the implementation answers from a flag that the
// message thread sets.
class ScanControl
{
public:
    virtual ~ScanControl() {}
    virtual bool shouldCancel() = 0;
};
