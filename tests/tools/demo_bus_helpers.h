#pragma once

#include <string>
#include <vector>

#include "sim/bus.h"

// The demo bus (sim/demo-bus.json) in process: OKTAVIS level 4 with
// PROFIBUS at 1, OKTAVIS level 2 at 2, LEVANTIS level 3 at 3. Every request
// an instrument sees is recorded as "NN command". False (with a test
// failure) when the configuration does not load.
bool BuildDemoBus(trivalon::sim::TSimBus& bus, std::vector<std::string>& requests);
