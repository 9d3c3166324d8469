#pragma once
// What `horserace soak` prints: every race with what it started with, the summary and the checks,
// as a table or as one JSON object.
#include <vector>

#include "app/SoakJudge.h"

namespace hr {

// `warmup` races were left out of the checks; `wallSeconds` is the run's real time (reporting
// only).
void printSoakReport(const SoakRun& run, const std::vector<SoakCheck>& checks, int warmup, double wallSeconds,
                     bool json);

} // namespace hr
