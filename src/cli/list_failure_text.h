// The command line's words for a list file that could not be read or saved: why, and what is
// lost with it.
#pragma once

#include <string>

#include "engine/list_loss.h"

namespace lovidar {

// An errno value as the system words it, or one of the list files' refusals.
std::string listErrorText(int error);
const char* listLossText(ListLoss loss);

} // namespace lovidar
