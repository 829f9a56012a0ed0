// The grouping configuration (VornInfo.cfg beside the program): rules that sort catalogue
// rows into folders, and the list of image file extensions.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

struct RunContext;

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

// Reads VornInfo.cfg from the program directory into ctx.groups, printing its messages to
// ctx.out. Returns at once when the file has already been read in this run; after a failed
// open every call tries again. romExtensionList is never empty afterwards.
void LoadGroupTable(RunContext& ctx);
// Index of the first rule that takes the row (matched on its display name), or -1. Matching
// stops at the first rule with an empty pattern.
int MatchGroup(const GroupTable& table, int row);
// The same for a display name given as text.
int MatchGroupName(const GroupTable& table, std::string_view name);

}  // namespace vorn
