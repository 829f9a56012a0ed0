// The grouping rules read from VornInfo.cfg and the list of image file extensions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vorn {

inline constexpr int kMaxGroupRules = 64;
inline constexpr size_t kGroupFieldLength = 99;  // pattern and directory: 100-byte fields
inline constexpr size_t kGroupExtensionLength = 5;
inline constexpr size_t kExtensionListLength = 203;
inline constexpr char kDefaultRomExtensions[] = ".v64.z64.n64.rom.jap.usa.pal.bin.u64";
inline constexpr char kGroupConfigName[] = "VornInfo.cfg";

struct GroupRule {
  std::string pattern;    // empty marks a free entry
  std::string directory;  // relative to the rename folder; ends with a backslash once set
  std::string extension;  // without its dot; empty: none
  int32_t reportMissing = 1;
};

struct GroupTable {
  std::array<GroupRule, kMaxGroupRules> rules;
  std::string romExtensionList = kDefaultRomExtensions;
  bool loaded = false;  // GroupTableLoaded: the file was opened and read in this run
};

}  // namespace vorn
