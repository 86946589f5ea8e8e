#pragma once

// The park table's reference columns and the lengths of the columns the program writes.
namespace ParkStore {

enum class ReferenceColumn { Wwff, Pota };

// The longest reference the park table holds (WWFFID, POTAID).
constexpr int kReferenceChars = 10;
// The longest park name (PNAME), grid square (GRIDSQUARE) and region (REGION).
constexpr int kParkNameChars = 254;
constexpr int kGridSquareChars = 20;
constexpr int kRegionChars = 100;
// The entity columns (ENTITYID; ENTITYNAME, LOCATIONNAME) and a program's name and prefix
// (POTAPROG.PNAME, PREFIX, as TOLVARLINK.PREFIX).
constexpr int kEntityIdChars = 20;
constexpr int kEntityNameChars = 100;
constexpr int kProgramNameChars = 100;
constexpr int kPrefixChars = 10;

} // namespace ParkStore
