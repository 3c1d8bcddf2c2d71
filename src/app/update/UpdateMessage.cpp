/*
 * Each message passes its stored result to the matching observer operation, or does nothing when
 * it has no observer.
 */
#include "app/update/UpdateMessage.h"

void UpdateCheckerFailedMessage::deliver()
{
    if (observer != nullptr)
        observer->updateCheckFailed(text);
}

void UpdateCheckerLatestMessage::deliver()
{
    if (observer != nullptr)
        observer->updateIsLatest();
}

void UpdateCheckerNewVersionMessage::deliver()
{
    if (observer != nullptr)
        observer->newVersionAvailable(version, windowsUrl, macUrl);
}
