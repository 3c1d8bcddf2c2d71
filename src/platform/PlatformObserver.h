#pragma once

// Receives the platform's notifications. The platform sends none in the current builds; the
// engine and the application controller register anyway so that a platform can add them.
class PlatformObserver
{
public:
    virtual ~PlatformObserver() = default;

    virtual void platformNotice1() {}
    virtual void platformNotice2() {}
};
