#pragma once

// The window layout in use: 0 until a window sets it; the standalone main window sets 1 (and again on
// every resize), the plug-in editor 2; layouts 3, 4 and 5 are the small touch layouts, under which the
// choice lists step with arrows instead of dropping down. All plug-in editors of a process share it.
//
// Threading: message thread only.
extern int currentLayoutId;
