#pragma once
// `horserace soak`: many races in one process, judged for growth.
#include "session/Options.h"

namespace hr {

// Many races in one process, left and entered through the game's own buttons. Returns the exit
// code: 0 every check held, 1 a check failed or the run stalled, 2 bad arguments.
int runSoakCommand(const Options& options);

} // namespace hr
