// The program's name, version and the fixed words its file and folder names are made of.
#pragma once

namespace vorn {

inline constexpr char kFamilyWord[] = "Vorn";
inline constexpr char kSystemTag[] = "N64";
inline constexpr char kProgramName[] = "VornN64";  // family word and system tag
inline constexpr char kVersionText[] = "0.999.9a BETA";
inline constexpr char kSystemLongName[] = "Nintendo 64";
inline constexpr char kRomsWord[] = "ROMS";
// The walk's second pass and the parked names of in-place clashes carry this marker.
inline constexpr char kParkMarker[] = "{Vorn}";

}  // namespace vorn
