#pragma once
#include "session/Options.h"

namespace hr {

// `horserace race`: one headless race of the gameplay scene. Returns the process exit code.
int runRaceCommand(const Options& options);
// `horserace components`: the component reference.
int runComponentsCommand(const Options& options);
// `horserace run`: the whole app headless from the splash.
int runAppCommand(const Options& options);
// `horserace churn`: seeded progress written into a store as fast as it takes it.
int runChurnCommand(const Options& options);

} // namespace hr
