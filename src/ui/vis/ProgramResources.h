#pragma once

class ResourceArchive;
class TonverraInterface;

// The resource archive that the panels over this controller draw from: the one the program's look and
// feel serves (every window installs a TNLookAndFeel as the framework default before it builds panels);
// null when no such look and feel is the default.
//
// Threading: message thread only.
ResourceArchive* resourcesOf(TonverraInterface& controller);
