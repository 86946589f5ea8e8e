#pragma once

#include "spotting/SpotBuilderPosting.h"

#include <memory>

// The program's posting services for the Spot Builder, each post made with the settings of
// the moment.
std::unique_ptr<SpotPostingServices> makeProgramSpotPostingServices();
