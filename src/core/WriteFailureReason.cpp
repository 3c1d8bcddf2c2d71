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
        return "the disk reported an error";
    default:
        return std::strerror(errorNumber);
    }
}
