/*
 * Opens well-formed link addresses through the program's own browser opener.
 */
#include "ui/toolkit/WebLinkButton.h"

#include "platform/WebLinkOpener.h"

void WebLinkButton::clicked()
{
    if (getURL().isWellFormed())
        DefaultBrowserOpener().openLink(getURL().toString(true));
}
