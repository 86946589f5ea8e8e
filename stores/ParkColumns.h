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

} // namespace ParkStore
