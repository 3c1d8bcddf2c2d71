#include "support/GuiJuceEnvironment.h"

namespace
{
// The framework runs for the whole binary and is shut down before the process exits, so its timer
// thread (which the plug-in managers' timers start) has ended before static objects go away.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment);
} // namespace
