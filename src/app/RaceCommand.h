#pragma once
#include "session/Options.h"

namespace hr {

class InputScript;
class Resources;
// `horserace race`: one headless race of the gameplay scene. Returns the process exit code.
// `readAhead`: content already read for this run (the option checks'), taken over by the race.
int runRaceCommand(const Options& options, Resources* readAhead = nullptr);
// `horserace replay FILE`: a recorded race played again headless, with the race's report.
int runReplayCommand(const Options& options);
// The same race ridden by a script already loaded (null: none, or the autopilot of the options).
int runRace(const Options& options, const InputScript* script, Resources* readAhead = nullptr);
// `horserace levels`: every level by four riders, in parallel processes; the difficulty curve.
int runLevelsCommand(const Options& options);
// `horserace components`: the component reference.
int runComponentsCommand(const Options& options);
// `horserace run`: the whole app headless from the splash.
int runAppCommand(const Options& options);
// `horserace churn`: seeded progress written into a store as fast as it takes it.
int runChurnCommand(const Options& options);

} // namespace hr
