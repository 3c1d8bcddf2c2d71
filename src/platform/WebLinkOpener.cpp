#include "platform/WebLinkOpener.h"

#include "platform/ProbeChildProcess.h"

void DefaultBrowserOpener::openLink(const juce::String& url)
{
    // As the framework hands an address to the desktop (an e-mail address without a scheme as mailto:), but
    // through a child started without copying this process, which may be a host's.
    auto address = juce::URL(url).toString(true);
    if (address.containsChar('@') && !address.containsChar(':'))
        address = "mailto:" + address;
    ProbeChildProcess::startDetached("xdg-open", {address});
}
