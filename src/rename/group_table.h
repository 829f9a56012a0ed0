// The grouping configuration (VornInfo.cfg beside the program): rules that sort catalogue
// rows into folders, and the list of image file extensions.
#pragma once

#include <string_view>

#include "core/group_rules.h"

namespace vorn {

class Catalogue;
struct RunContext;

// Reads VornInfo.cfg from the program directory into ctx.groups, printing its messages to
// ctx.out. Returns at once when the file has already been read in this run; after a failed
// open every call tries again. romExtensionList is never empty afterwards.
void LoadGroupTable(RunContext& ctx);
// Index of the first rule that takes the row (matched on its display name), or -1. Matching
// stops at the first rule with an empty pattern.
int MatchGroup(const GroupTable& table, const Catalogue& catalogue, int row);
// The same for a display name given as text.
int MatchGroupName(const GroupTable& table, std::string_view name);

}  // namespace vorn
