/*
 * Maps errno values to the short clauses users read after a failed write, and picks advice by
 * matching those clauses back.
 */
#include "core/WriteFailureReason.h"

#include <cerrno>
#include <cstring>

juce::String writeFailureReason(int errorNumber)
{
    switch (errorNumber)
    {
    case ENOSPC:
        return "no space left on the disk";
    case EDQUOT:
        return "the disk quota is used up";
    case EROFS:
        return "the folder is read-only";
    case EACCES:
    case EPERM:
        return "permission to write there is denied";
    case EFBIG:
        return "the file would exceed the size limit set for the program";
    case EISDIR:
        return "a folder has that name";
    case ENOTDIR:
        return "a file stands where a folder should be";
    case ENAMETOOLONG:
        return "the name is too long";
    case EIO:
        return "the disk reported an input/output error";
    case ENOTCONN:
        return "the connection to the folder's server was lost";
    default:
        // Codes not listed above get the system's own text.
        return std::strerror(errorNumber);
    }
}

juce::String writeFailureAdvice(const juce::String& reason, const juce::String& folderAdvice)
{
    // The reason is compared as text, so special advice comes only when the caller passes
    // writeFailureReason's words unchanged; any other reason gets folderAdvice.
    if (reason == writeFailureReason(EIO))
        return "A disk that reports input/output errors may be failing, or be a network share whose server "
               "has gone: check that disk or share.";
    if (reason == writeFailureReason(ENOTCONN))
        return "The folder is on a network or remote file system that lost its connection: check the "
               "connection to its server, then mount the folder again.";
    return folderAdvice;
}
