#pragma once

// Tells the shared pages how to make the standalone's audio device panels: the essential page's
// selector and the advanced page's "Audio Device" section. The plug-in never registers them.
//
// Threading: message thread, before the main component is made.
void registerStandaloneDeviceSections();
