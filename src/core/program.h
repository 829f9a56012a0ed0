// The program's name, version and the fixed words its file and folder names are made of.
#pragma once

#include "vorn_version.h"

namespace vorn {

inline constexpr char kFamilyWord[] = "Vorn";
inline constexpr char kSystemTag[] = "N64";
inline constexpr char kProgramName[] = "VornN64";  // family word and system tag
inline constexpr char kVersionText[] = VORN_VERSION_TEXT;  // set in CMakeLists.txt
inline constexpr char kSystemLongName[] = "Nintendo 64";
inline constexpr char kRomsWord[] = "ROMS";
// The walk's second pass and the parked names of in-place clashes carry this marker.
inline constexpr char kParkMarker[] = "{Vorn}";

}  // namespace vorn
