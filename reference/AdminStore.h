#pragma once

#include "stores/ProgramStore.h"

// The Parks Administration window's names for the program and region statements of
// ParkStore, where they live with the other statements on POTAPROG and TOLVARLINK.
namespace AdminStore {

using ParkStore::ProgramFilter;
using ParkStore::ProgramRow;
using ParkStore::RegionRow;

using ParkStore::deletePrefix;
using ParkStore::hasPrograms;
using ParkStore::programs;
using ParkStore::regions;
using ParkStore::resetGenTolvarId;
using ParkStore::selectProgram;

} // namespace AdminStore
