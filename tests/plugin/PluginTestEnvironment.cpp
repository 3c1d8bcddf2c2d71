/*
 * Registers a GuiJuceEnvironment globally, set up before the tests run.
 */
#include "support/GuiJuceEnvironment.h"

namespace
{
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new GuiJuceEnvironment);
} // namespace
