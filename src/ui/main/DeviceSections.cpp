/*
 * Holds the one process-wide DeviceSections registry, made on first use.
 */
#include "ui/main/DeviceSections.h"

DeviceSections& DeviceSections::get()
{
    static DeviceSections sections;
    return sections;
}
