/*
 * Holds the one process-wide layout id, starting at 0.
 */
#include "ui/toolkit/CurrentLayout.h"

int currentLayoutId = 0;
